// DialogRef2.h — the implementation of `IDialogRef2`.
#pragma once

#include <zavrel/core/seed/IDialogRef2.h>

namespace InstallModel {

class DialogRef2 final : public IDialogRef2 {
public:
    /// What a page reference is made from, by name, so that its two texts cannot change places.
    struct Fields {
        SeedText id{};
        std::shared_ptr<const ArgDataList> args{};
        std::shared_ptr<const OutputDataList> outputs{};
        std::shared_ptr<const ValidatorRefList> validators{};
        SeedText validate{};
    };

    /// `id` must not be null (asserted). Null argument and validator lists are kept as empty
    /// ones; a null output list stays null (the page maps no outputs).
    explicit DialogRef2(Fields fields);
    SeedText getValidate() const override { return validate_; }
    SeedText getId() const override { return id_; }
    std::shared_ptr<const ArgDataList> getArgs() const override { return args_; }
    std::shared_ptr<const OutputDataList> getOutputs() const override { return outputs_; }
    std::shared_ptr<const ValidatorRefList> getValidators() const override { return validators_; }

private:
    SeedText validate_;
    SeedText id_;
    std::shared_ptr<const ArgDataList> args_;
    std::shared_ptr<const OutputDataList> outputs_;
    std::shared_ptr<const ValidatorRefList> validators_;
};

}  // namespace InstallModel
