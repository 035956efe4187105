// Prerequisite.h — the implementation of `IPrerequisite`.
#pragma once

#include <zavrel/core/model/IPrerequisite.h>

namespace InstallModel {

class Prerequisite final : public IPrerequisite {
public:
    /// What a prerequisite is made from, by name, so that no two texts can change places.
    /// A field left out is null.
    struct Fields {
        SeedText id{};
        SeedText ref{};
        /// Text of "type".
        SeedText type{};
        SeedText reason{};
        SeedText description{};
        std::shared_ptr<const DUSeedElementList> childElements{};
        std::shared_ptr<ICondition> condition{};
    };

    /// Asserts that exactly one of `id` and `ref` is present; with an id, that `condition` is
    /// present; with a ref, that there are no child elements and no condition. A null child
    /// list is kept as an empty one, so `getChildElements` never yields null.
    explicit Prerequisite(Fields fields);

    SeedText getId() const override { return id_; }
    SeedText getRef() const override { return ref_; }
    SeedText getPrerequisiteType() const override { return type_; }
    SeedText getReason() const override { return reason_; }
    SeedText getDescription() const override { return description_; }
    std::shared_ptr<const DUSeedElementList> getChildElements() const override { return childElements_; }
    std::shared_ptr<ICondition> getCondition() const override { return condition_; }

private:
    SeedText id_;
    SeedText ref_;
    SeedText type_;
    SeedText reason_;
    SeedText description_;
    std::shared_ptr<const DUSeedElementList> childElements_;
    std::shared_ptr<ICondition> condition_;
};

}  // namespace InstallModel
