// Branch.cpp — alternatives between product sequences.
#include "seed/Branch.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

namespace {
// Called from the initializer list, so the assertion comes before the pointer is dereferenced for
// the copy.
const SeedElementList& requireList(const std::shared_ptr<SeedElementList>& productSequences) {
    INSTALL_ASSERT(productSequences.get() != nullptr);
    return *productSequences;
}
}  // namespace

Branch::Branch(const std::shared_ptr<SeedElementList>& productSequences)
    : productSequences_(requireList(productSequences)) {}

Branch::Branch(SeedElementList&& productSequences) : productSequences_(std::move(productSequences)) {}

// Each call builds a new list, so adding to or removing from the result leaves the branch's own
// list unchanged.
std::shared_ptr<SeedElementList> Branch::getChildElements() const {
    return std::make_shared<SeedElementList>(productSequences_);
}

}  // namespace InstallModel
