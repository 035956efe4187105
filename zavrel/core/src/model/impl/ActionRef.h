// ActionRef.h — the implementations of `IArgData` and `IActionRef`.
#pragma once

#include <zavrel/core/model/IActionRef.h>
#include "model/impl/DUSeedElement.h"

namespace InstallModel {

class ArgData final : public IArgData {
public:
    /// `name` and `value` must not be null (asserted); the value may be empty.
    ArgData(SeedText name, SeedText value);
    SeedText getName() const override { return name_; }
    SeedText getValue() const override { return value_; }

private:
    SeedText name_;
    SeedText value_;
};

class ActionRef final : public IActionRef, public DUSeedElement {
public:
    /// `id` and `argDataList` must not be null (asserted). The reference keeps its own copy
    /// of the argument list, and of the output list when one is given; a list handed over
    /// that nobody else holds is kept as it is.
    ActionRef(std::shared_ptr<const RevisionedID> sourceDU, SeedText id, SeedText actionText,
              std::shared_ptr<const ArgDataList> argDataList, std::shared_ptr<const OutputDataList> outputDataList);

    SeedText getId() const override { return id_; }
    SeedText getActionText() const override { return actionText_; }
    std::shared_ptr<const ArgDataList> getArgs() const override { return args_; }
    std::shared_ptr<const OutputDataList> getOutputs() const override { return outputs_; }

private:
    SeedText id_;
    SeedText actionText_;
    std::shared_ptr<const ArgDataList> args_;
    std::shared_ptr<const OutputDataList> outputs_;
};

}  // namespace InstallModel
