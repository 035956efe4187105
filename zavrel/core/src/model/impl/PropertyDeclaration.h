// PropertyDeclaration.h — the implementation of `IPropertyDeclaration`.
#pragma once

#include <zavrel/core/model/IPropertyDeclaration.h>

namespace InstallModel {

class PropertyDeclaration final : public IPropertyDeclaration {
public:
    /// The declaration's texts by name, so that no two can change places; one left out is
    /// null (absent).
    struct Fields {
        SeedText id{};
        SeedText hidden{};
        SeedText isMutable{};
        SeedText local{};
        SeedText description{};
        SeedText defaultValue{};
    };

    /// `id` must not be null (asserted); every other text may be null.
    explicit PropertyDeclaration(Fields fields);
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
