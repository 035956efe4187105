// PropertyDeclaration.h — the implementation of `IPropertyDeclaration`.
#pragma once

#include <zavrel/core/model/IPropertyDeclaration.h>

namespace InstallModel {

class PropertyDeclaration final : public IPropertyDeclaration {
public:
    /// `id` must not be null (asserted); every other text may be null.
    PropertyDeclaration(SeedText id, SeedText hidden, SeedText isMutable, SeedText local, SeedText description,
                        SeedText defaultValue);
    SeedText getId() const override { return id_; }
    SeedText getHidden() const override { return hidden_; }
    SeedText getIsMutable() const override { return isMutable_; }
    SeedText getLocal() const override { return local_; }
    SeedText getDescription() const override { return description_; }
    SeedText getDefaultValue() const override { return defaultValue_; }

private:
    SeedText id_;
    SeedText hidden_;
    SeedText isMutable_;
    SeedText local_;
    SeedText description_;
    SeedText defaultValue_;
};

}  // namespace InstallModel
