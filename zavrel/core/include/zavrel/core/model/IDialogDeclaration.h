// IDialogDeclaration.h — a wizard page of the old kind ("dialogDeclaration" or a standalone
// "dialog" file): the properties it reads and writes, its validators and its layouts.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

/// A property a page writes. Always owned through a shared pointer made with the concrete
/// class, so the interface's destructor is protected and not virtual.
class IWritePropertyData {
public:
    /// The default value; never null, empty when the seed gives none.
    virtual SeedText getDefault() const = 0;
    virtual bool isOptional() const = 0;

protected:
    ~IWritePropertyData() = default;
};

/// A layout function of a page (owned like `IWritePropertyData`); all texts never null.
class ILayoutData {
public:
    virtual SeedText getFunction() const = 0;
    virtual SeedText getLibrary() const = 0;
    virtual SeedText getType() const = 0;

protected:
    ~ILayoutData() = default;
};

/// A validator of a page's input (owned like `IWritePropertyData`); all texts never null,
/// `getArguments` is empty when the seed gives none.
class IValidatorData {
public:
    virtual SeedText getFunction() const = 0;
    virtual SeedText getLibrary() const = 0;
    virtual SeedText getCheckingProperty() const = 0;
    virtual SeedText getArguments() const = 0;
    virtual SeedText getSeverity() const = 0;
    virtual SeedText getErrorMessage() const = 0;

protected:
    ~IValidatorData() = default;
};

/// Property id to the text of its "value" (the text may be null).
using ReadPropertyMap = std::map<std::wstring, SeedText>;
using WritePropertyMap = std::map<std::wstring, std::shared_ptr<IWritePropertyData>>;
using ValidatorDataList = std::vector<std::shared_ptr<IValidatorData>>;
/// Layout type to its layout function.
using LayoutMap = std::map<std::wstring, std::shared_ptr<ILayoutData>>;

class IDialogDeclaration : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::DialogDeclaration; }
    /// True when the page may read every property.
    virtual bool getAllReadProperties() const = 0;
    virtual std::shared_ptr<const ReadPropertyMap> getReadProperties() const = 0;
    virtual std::shared_ptr<const WritePropertyMap> getWriteProperties() const = 0;
    /// The page id; never null, not empty.
    virtual SeedText getId() const = 0;
    /// The validators in document order.
    virtual std::shared_ptr<const ValidatorDataList> getValidators() const = 0;
    /// The layouts by type; never null.
    virtual std::shared_ptr<const LayoutMap> getLayouts() const = 0;
};

}  // namespace InstallModel
