// PropertyDeclarationRef.h — the product-level property reference that the product seed
// reader builds.
#pragma once

#include <zavrel/core/seed/IPropertyDeclarationRef.h>

namespace InstallModel {

/// The implementation the product seed reader builds.
class PropertyDeclarationRef final : public IPropertyDeclarationRef {
public:
    /// The reference's texts by name, so that no two can change places; one left out is
    /// null (absent).
    struct Fields {
        SeedText id{};
        SeedText hidden{};
        SeedText isMutable{};
        SeedText description{};
        SeedText defaultValue{};
    };

    /// Asserts that `id` is not null.
    explicit PropertyDeclarationRef(Fields fields);
    SeedText getId() const override { return id_; }
    SeedText getHidden() const override { return hidden_; }
    SeedText getIsMutable() const override { return isMutable_; }
    SeedText getDescription() const override { return description_; }
    SeedText getDefaultValue() const override { return defaultValue_; }

private:
    SeedText id_;
    SeedText hidden_;
    SeedText isMutable_;
    SeedText description_;
    SeedText defaultValue_;
};

}  // namespace InstallModel
