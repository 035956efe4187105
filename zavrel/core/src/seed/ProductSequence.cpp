// ProductSequence.cpp — a product sequence: its children and its condition.
#include "seed/ProductSequence.h"

namespace InstallModel {

// Copying the list copies the shared pointers, so later changes to the caller's list do not reach
// this sequence, while the elements stay shared.
ProductSequence::ProductSequence(const std::shared_ptr<SeedElementList>& childElements,
                                 std::shared_ptr<ICondition> condition)
    : childElements_(childElements ? *childElements : SeedElementList{}), condition_(std::move(condition)) {}

ProductSequence::ProductSequence(SeedElementList&& childElements, std::shared_ptr<ICondition> condition)
    : childElements_(std::move(childElements)), condition_(std::move(condition)) {}

// Returns a fresh list, so a caller may edit it without altering this sequence.
std::shared_ptr<SeedElementList> ProductSequence::getChildElements() const {
    return std::make_shared<SeedElementList>(childElements_);
}

}  // namespace InstallModel
