// IValidatorDeclaration.h — a check of page input ("validatorDeclaration"): the validator
// library, its source type, the exported function and its parameters.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>

namespace InstallModel {

class IValidatorDeclaration : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::ValidatorDeclaration; }
    /// The declaration's id; never null, not empty.
    virtual SeedText getId() const = 0;
    /// "block" or "warn"; never null.
    virtual SeedText getSeverity() const = 0;
    virtual SeedText getErrorMsg() const = 0;
    virtual SeedText getWaitMsg() const = 0;
    /// The validator library and its source type; never null.
    virtual SeedText getSourceName() const = 0;
    virtual SeedText getSourceType() const = 0;
    /// The exported validator function, or null.
    virtual SeedText getEntryPoint() const = 0;
    /// The declared parameters; never null.
    virtual std::shared_ptr<const ParamDataList> getParams() const = 0;
};

using ValidatorDeclarationMap = std::map<std::wstring, std::shared_ptr<IValidatorDeclaration>>;

}  // namespace InstallModel
