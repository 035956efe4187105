// ValidatorRef.h — the implementation of `IValidatorRef`.
#pragma once

#include <zavrel/core/seed/IValidatorRef.h>

namespace InstallModel {

class ValidatorRef final : public IValidatorRef {
public:
    /// `id` must not be null (asserted); a null argument list is kept as an empty one.
    ValidatorRef(SeedText id, SeedText severity, SeedText errorMsg, SeedText waitMsg,
                 std::shared_ptr<ArgDataList> args);
    SeedText getId() const override { return id_; }
    std::shared_ptr<ArgDataList> getArgs() const override { return args_; }
    SeedText getSeverity() const override { return severity_; }
    SeedText getErrorMsg() const override { return errorMsg_; }
    SeedText getWaitMsg() const override { return waitMsg_; }

private:
    SeedText id_;
    SeedText severity_;
    SeedText errorMsg_;
    SeedText waitMsg_;
    std::shared_ptr<ArgDataList> args_;
};

}  // namespace InstallModel
