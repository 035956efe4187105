// DialogRef2.h — the implementation of `IDialogRef2`.
#pragma once

#include <zavrel/core/seed/IDialogRef2.h>

namespace InstallModel {

class DialogRef2 final : public IDialogRef2 {
public:
    /// `id` must not be null (asserted). Null argument and validator lists are kept as empty
    /// ones; a null output list stays null (the page maps no outputs).
    DialogRef2(SeedText id, std::shared_ptr<ArgDataList> args, std::shared_ptr<OutputDataList> outputs,
               std::shared_ptr<ValidatorRefList> validators, SeedText validate);
    SeedText getValidate() const override { return validate_; }
    SeedText getId() const override { return id_; }
    std::shared_ptr<ArgDataList> getArgs() const override { return args_; }
    std::shared_ptr<OutputDataList> getOutputs() const override { return outputs_; }
    std::shared_ptr<ValidatorRefList> getValidators() const override { return validators_; }

private:
    SeedText validate_;
    SeedText id_;
    std::shared_ptr<ArgDataList> args_;
    std::shared_ptr<OutputDataList> outputs_;
    std::shared_ptr<ValidatorRefList> validators_;
};

}  // namespace InstallModel
