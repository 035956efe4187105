// ProductSequence.h — the implementation of `IProductSequence`.
#pragma once

#include <zavrel/core/seed/IProductSequence.h>

namespace InstallModel {

class ProductSequence final : public IProductSequence {
public:
    /// Keeps its own copy of the child list (a null list counts as empty); `condition` may be null.
    ProductSequence(const std::shared_ptr<SeedElementList>& childElements, std::shared_ptr<ICondition> condition);
    /// Takes over a child list that nobody else holds (the readers' own list).
    ProductSequence(SeedElementList&& childElements, std::shared_ptr<ICondition> condition);

    std::shared_ptr<ICondition> GetCondition() const override { return condition_; }
    std::shared_ptr<SeedElementList> getChildElements() const override;

private:
    SeedElementList childElements_;
    std::shared_ptr<ICondition> condition_;
};

}  // namespace InstallModel
