// IAFData.h — a DU's action-framework data: what its seed declares beyond its identity.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/InstallModelFwd.h>

#include <memory>
#include <utility>

namespace InstallModel {

/// A plain record, read only once made: the DU's property declarations, prerequisites and
/// action declarations (each a copy of the list it was made from, in document order) and
/// its install and uninstall root sequences. The DU seed reader always sets both root
/// sequences.
struct IAFData {
    IAFData(PropertyDeclarationList declarations, PrerequisiteList prereqs, ActionDeclarationList actions,
            std::shared_ptr<IRootSequence> install, std::shared_ptr<IRootSequence> uninstall)
        : propertyDeclarations(std::move(declarations)),
          prerequisites(std::move(prereqs)),
          actionDeclarations(std::move(actions)),
          installRootSequence(std::move(install)),
          uninstallRootSequence(std::move(uninstall)) {}

    PropertyDeclarationList propertyDeclarations;
    PrerequisiteList prerequisites;
    ActionDeclarationList actionDeclarations;
    std::shared_ptr<IRootSequence> installRootSequence;
    std::shared_ptr<IRootSequence> uninstallRootSequence;
};

}  // namespace InstallModel
