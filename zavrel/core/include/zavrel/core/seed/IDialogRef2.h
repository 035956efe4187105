// IDialogRef2.h — a page of the new UI layer shown from a product sequence ("dialogRef2").
#pragma once

#include <zavrel/core/seed/IValidatorRef.h>

namespace InstallModel {

class IDialogRef2 : public virtual ISeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::DialogRef2; }
    /// Text of "validate" as written ("false" turns validation off); null when absent.
    virtual SeedText getValidate() const = 0;
    /// The id of the page declaration; never null, may be empty.
    virtual SeedText getId() const = 0;
    /// Arguments for the declaration's parameters; never null.
    virtual std::shared_ptr<const ArgDataList> getArgs() const = 0;
    /// The mapped outputs, or null when the reference maps none.
    virtual std::shared_ptr<const OutputDataList> getOutputs() const = 0;
    /// The validators for this use of the page; never null.
    virtual std::shared_ptr<const ValidatorRefList> getValidators() const = 0;
};

}  // namespace InstallModel
