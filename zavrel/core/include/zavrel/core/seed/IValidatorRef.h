// IValidatorRef.h — a validator attached to a page of the new UI layer ("validatorRef").
#pragma once

#include <zavrel/core/model/IActionRef.h>

namespace InstallModel {

class IValidatorRef : public virtual ISeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::ValidatorRef; }
    /// The id of the validator declaration to run; never null, not empty.
    virtual SeedText getId() const = 0;
    /// The arguments for the declaration's parameters; never null.
    virtual std::shared_ptr<const ArgDataList> getArgs() const = 0;
    /// "block" or "warn", or null when the reference gives none.
    virtual SeedText getSeverity() const = 0;
    virtual SeedText getErrorMsg() const = 0;
    virtual SeedText getWaitMsg() const = 0;
};

using ValidatorRefList = std::vector<std::shared_ptr<IValidatorRef>>;

}  // namespace InstallModel
