// ValidatorRef.h — the implementation of `IValidatorRef`.
#pragma once

#include <zavrel/core/seed/IValidatorRef.h>

namespace InstallModel {

class ValidatorRef final : public IValidatorRef {
public:
    /// What a reference is made from, by name, so that no two texts can change places.
    struct Fields {
        SeedText id{};
        SeedText severity{};
        SeedText errorMsg{};
        SeedText waitMsg{};
        std::shared_ptr<const ArgDataList> args{};
    };

    /// `id` must not be null (asserted); a null argument list is kept as an empty one.
    explicit ValidatorRef(Fields fields);
    SeedText getId() const override { return id_; }
    std::shared_ptr<const ArgDataList> getArgs() const override { return args_; }
    SeedText getSeverity() const override { return severity_; }
    SeedText getErrorMsg() const override { return errorMsg_; }
    SeedText getWaitMsg() const override { return waitMsg_; }

private:
    SeedText id_;
    SeedText severity_;
    SeedText errorMsg_;
    SeedText waitMsg_;
    std::shared_ptr<const ArgDataList> args_;
};

}  // namespace InstallModel
