// DialogDeclaration.h — the implementations of `IWritePropertyData`, `ILayoutData`,
// `IValidatorData` and `IDialogDeclaration`.
#pragma once

#include <zavrel/core/model/IDialogDeclaration.h>
#include "model/impl/DUSeedElement.h"

namespace InstallModel {

class WritePropertyData final : public IWritePropertyData {
public:
    /// `value` (the default) must not be null (asserted); it may be empty.
    WritePropertyData(SeedText value, bool optional);
    SeedText getDefault() const override { return default_; }
    bool isOptional() const override { return optional_; }

private:
    SeedText default_;
    bool optional_;
};

class LayoutData final : public ILayoutData {
public:
    /// The three texts by name, so that none can take another's place.
    struct Fields {
        SeedText function{};
        SeedText library{};
        SeedText type{};
    };

    /// No text may be null (asserted).
    explicit LayoutData(const Fields& fields);
    SeedText getFunction() const override { return function_; }
    SeedText getLibrary() const override { return library_; }
    SeedText getType() const override { return type_; }

private:
    SeedText function_;
    SeedText library_;
    SeedText type_;
};

class ValidatorData final : public IValidatorData {
public:
    /// No text may be null (asserted); `arguments` is empty when the seed gives none. The six
    /// texts are given by name, so that none can take another's place.
    struct Fields {
        SeedText function{};
        SeedText library{};
        SeedText checkingProperty{};
        SeedText arguments{};
        SeedText severity{};
        SeedText errormsg{};
    };

    explicit ValidatorData(const Fields& fields);
    SeedText getFunction() const override { return function_; }
    SeedText getLibrary() const override { return library_; }
    SeedText getCheckingProperty() const override { return checkingProperty_; }
    SeedText getArguments() const override { return arguments_; }
    SeedText getSeverity() const override { return severity_; }
    SeedText getErrorMessage() const override { return errorMessage_; }

private:
    SeedText function_;
    SeedText library_;
    SeedText checkingProperty_;
    SeedText arguments_;
    SeedText severity_;
    SeedText errorMessage_;
};

class DialogDeclaration final : public IDialogDeclaration, public DUSeedElement {
public:
    /// `identifier` and `layoutData` must not be null (asserted). The declaration keeps its
    /// own copies of all four containers; a null read map, write map or validator list is
    /// kept as an empty one.
    DialogDeclaration(std::shared_ptr<const RevisionedID> sourceDU, SeedText identifier, bool allReadProperties,
                      const std::shared_ptr<const ReadPropertyMap>& readProperties,
                      const std::shared_ptr<const WritePropertyMap>& writeProperties,
                      const std::shared_ptr<const ValidatorDataList>& validators,
                      const std::shared_ptr<const LayoutMap>& layoutData);

    bool getAllReadProperties() const override { return allReadProperties_; }
    std::shared_ptr<const ReadPropertyMap> getReadProperties() const override { return readProperties_; }
    std::shared_ptr<const WritePropertyMap> getWriteProperties() const override { return writeProperties_; }
    SeedText getId() const override { return id_; }
    std::shared_ptr<const ValidatorDataList> getValidators() const override { return validators_; }
    std::shared_ptr<const LayoutMap> getLayouts() const override { return layouts_; }

private:
    SeedText id_;
    bool allReadProperties_;
    std::shared_ptr<const ReadPropertyMap> readProperties_;
    std::shared_ptr<const WritePropertyMap> writeProperties_;
    std::shared_ptr<const ValidatorDataList> validators_;
    std::shared_ptr<const LayoutMap> layouts_;
};

}  // namespace InstallModel
