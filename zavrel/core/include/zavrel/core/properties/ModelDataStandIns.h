// ModelDataStandIns.h — the DU seed's data records that the property world reads and that the
// install model only forward-declares: a DU's action-framework data (IAFData), one required-DU
// reference (IRequiredDUData) and a product's restatement of a DU property declaration
// (IPropertyDeclarationRef). The DU and product seed readers own these types; this header
// holds them, with their contracts, until the readers' definitions land, and then gives way.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/InstallModelFwd.h>
#include <zavrel/core/model/RefID.h>

#include <memory>
#include <utility>

namespace InstallModel {

/// A DU's prerequisites, property declarations, action declarations and its install and
/// uninstall root sequences. A plain record: the three lists are copied in when it is made.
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

/// One DU that a DU requires.
class IRequiredDUData {
public:
    virtual ~IRequiredDUData() = default;
    virtual RefID getRefId() const = 0;
    virtual bool isTrigger() const = 0;
};

/// Product-level attributes for a property that a DU declares; the id is in the DU-scoped
/// form (or a plain name the resolver qualifies). Every text but the id may be null.
class IPropertyDeclarationRef {
public:
    virtual ~IPropertyDeclarationRef() = default;
    virtual SeedText getId() const = 0;
    virtual SeedText getHidden() const = 0;
    virtual SeedText getIsMutable() const = 0;
    virtual SeedText getDescription() const = 0;
    virtual SeedText getDefaultValue() const = 0;
};

}  // namespace InstallModel
