// IAFData.h — a DU's action-framework data: what its seed declares beyond its identity.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/InstallModelFwd.h>

#include <memory>
#include <utility>

namespace InstallModel {

/// A plain record, read only once made (the DU hands it out as a constant): the DU's
/// property declarations, prerequisites and action declarations (each in document order) and
/// its install and uninstall root sequences. The DU seed reader always sets both root
/// sequences. Made with designated initializers, so the two root sequences cannot change
/// places; a field left out is empty or null.
struct IAFData {
    PropertyDeclarationList propertyDeclarations{};
    PrerequisiteList prerequisites{};
    ActionDeclarationList actionDeclarations{};
    std::shared_ptr<IRootSequence> installRootSequence{};
    std::shared_ptr<IRootSequence> uninstallRootSequence{};
};

}  // namespace InstallModel
