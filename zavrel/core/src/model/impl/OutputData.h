// OutputData.h — the implementation of `IOutputData`.
#pragma once

#include <zavrel/core/model/IActionDeclaration.h>

namespace InstallModel {

class OutputData final : public IOutputData {
public:
    /// `id` must not be null (asserted). The reader passes the id as property when the seed
    /// names none.
    OutputData(SeedText id, SeedText property);
    SeedText getId() const override { return id_; }
    SeedText getProperty() const override { return property_; }

private:
    SeedText id_;
    SeedText property_;
};

}  // namespace InstallModel
