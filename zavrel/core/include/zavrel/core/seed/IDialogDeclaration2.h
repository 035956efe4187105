// IDialogDeclaration2.h — a page of the new UI layer ("dialogDeclaration2"): the page library,
// its source type, the exported function that creates the page, its parameters, validators
// and outputs.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/seed/IValidatorRef.h>

namespace InstallModel {

class IDialogDeclaration2 : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::DialogDeclaration2; }
    /// The declaration's id; never null, not empty.
    virtual SeedText getId() const = 0;
    /// The page library; never null.
    virtual SeedText getSourceName() const = 0;
    /// The library's source type; never null.
    virtual SeedText getSourceType() const = 0;
    /// The exported function that creates the page, or null.
    virtual SeedText getEntryPoint() const = 0;
    /// The validators in document order: a new list on every call.
    virtual std::shared_ptr<ValidatorRefList> getValidators() const = 0;
    /// The declared parameters; never null.
    virtual std::shared_ptr<const ParamDataList> getParams() const = 0;
    /// The outputs: a new list on every call, or null when the page declares none.
    virtual std::shared_ptr<OutputDataList> getOutputs() const = 0;
};

using DialogDeclaration2Map = std::map<std::wstring, std::shared_ptr<IDialogDeclaration2>>;

}  // namespace InstallModel
