// ValidatorDeclaration.cpp — a validator declaration of a product.
#include "seed/ValidatorDeclaration.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

// Takes the fields over by move and replaces a null parameter list with a new empty one, so
// getParams never gives null.
ValidatorDeclaration::ValidatorDeclaration(Fields fields)
    : DUSeedElement(std::move(fields.sourceDU)),
      id_(std::move(fields.id)),
      severity_(std::move(fields.severity)),
      errorMsg_(std::move(fields.errorMsg)),
      waitMsg_(std::move(fields.waitMsg)),
      sourceName_(std::move(fields.sourceName)),
      sourceType_(std::move(fields.sourceType)),
      entryPoint_(std::move(fields.entryPoint)),
      params_(fields.params ? std::move(fields.params) : std::make_shared<const ParamDataList>()) {
    // Tests the member and not fields.id, which has already been moved from when the body runs.
    INSTALL_ASSERT(id_.get() != nullptr);
}

}  // namespace InstallModel
