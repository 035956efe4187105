// RenameDeploymentUnitTransform.h — the transform that only renames DU references.
#pragma once

#include <zavrel/tools/oemparser/Transformer.h>

namespace OemParser {

class RenameDeploymentUnitTransform : public Transformer {};

}  // namespace OemParser
