// IProduct.h — a product as its product seed describes it.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IDialogDeclaration.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IPrerequisite.h>
#include <zavrel/core/model/IPropertyDeclaration.h>
#include <zavrel/core/model/InstallModelFwd.h>

#include <cstdint>

namespace InstallModel {

/// Declarations keyed by id, compared case-sensitively.
using DialogDeclarationMap = std::map<std::wstring, std::shared_ptr<IDialogDeclaration>>;
using DialogDeclaration2Map = std::map<std::wstring, std::shared_ptr<IDialogDeclaration2>>;
using ValidatorDeclarationMap = std::map<std::wstring, std::shared_ptr<IValidatorDeclaration>>;
using PropertyDeclarationRefList = std::vector<std::shared_ptr<IPropertyDeclarationRef>>;
using ProductSequenceList = std::vector<std::shared_ptr<IProductSequence>>;

// Gives read-only access to one product: its identity texts, the declarations its seed makes and
// the feature tree it installs. The containers come back as shared pointers to const, so a caller
// can walk them but not add or remove entries. From the root feature the path leads through child
// features to instances, whose references name the DUs.
class IProduct {
public:
    virtual ~IProduct() = default;
    virtual RevisionedID getId() const = 0;
    // The text "core" marks a language-neutral product; `LangPackUtil::IsCoreLocale` tests for it.
    virtual std::wstring getType() const = 0;
    virtual std::wstring getRevision() const = 0;
    virtual std::wstring getVariant() const = 0;
    virtual std::wstring getProductShortName() const = 0;
    virtual std::wstring getProductType() const = 0;
    virtual std::wstring getDefaultObjectModel() const = 0;
    virtual std::wstring getInstalliverseId() const = 0;
    virtual std::wstring getSchemaVersion() const = 0;
    virtual std::wstring getMinimumZavrelVersion() const = 0;
    /// The size in the install cache; -1 when the seed gives none.
    virtual std::int64_t getSizeInCache() const = 0;
    virtual bool getIsTrue64BitProduct() const = 0;
    virtual std::shared_ptr<const DialogDeclarationMap> getDialogDeclarations() const = 0;
    // Pages of the new kind, kept apart from the old kind. The element type is only
    // forward-declared here, so code that calls into an entry must include its definition.
    virtual std::shared_ptr<const DialogDeclaration2Map> getDialogDeclarations2() const = 0;
    virtual std::shared_ptr<const ValidatorDeclarationMap> getValidatorDeclarations() const = 0;
    virtual std::shared_ptr<const ActionDeclarationList> getActionDeclarations() const = 0;
    // A list and not a map, so finding a declaration by id means scanning it.
    virtual std::shared_ptr<const PropertyDeclarationList> getPropertyDeclarations() const = 0;
    virtual std::shared_ptr<const PropertyDeclarationRefList> getPropertyDeclarationRefs() const = 0;
    // An entry may be a mere reference, whose `getId` and `getCondition` are null; check `getRef`
    // before using the condition.
    virtual std::shared_ptr<const PrerequisiteList> getPrerequisites() const = 0;
    virtual std::shared_ptr<const ProductSequenceList> getRootProductSequences() const = 0;
    virtual std::shared_ptr<IFeature> getRootFeature() const = 0;
};

}  // namespace InstallModel
