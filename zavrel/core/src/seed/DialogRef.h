// DialogRef.h — the implementation of `IDialogRef`.
#pragma once

#include <zavrel/core/seed/IDialogRef.h>

namespace InstallModel {

class DialogRef final : public IDialogRef {
public:
    /// `id` must not be null (asserted); `argument` may be.
    DialogRef(SeedText id, SeedText argument);
    SeedText getId() const override { return id_; }
    SeedText getArgument() const override { return argument_; }

private:
    SeedText id_;
    SeedText argument_;
};

}  // namespace InstallModel
