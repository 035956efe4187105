// DUSequences.cpp — the sequence elements of DU seeds.
#include <zavrel/core/seed/DUSequences.h>

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

namespace {

/// The element's own copy of a child list; the constructors assert the list first.
std::shared_ptr<DUSeedElementList> copyOf(const std::shared_ptr<DUSeedElementList>& list) {
    return std::make_shared<DUSeedElementList>(*list);
}

}  // namespace

// The asserted expressions below are the texts of the fatal log lines; names stay as they are.

RootSequence::RootSequence(RootSequenceType type, const std::shared_ptr<DUSeedElementList>& childElems,
                           std::shared_ptr<const RevisionedID> sourceDU)
    : DUSeedElement(std::move(sourceDU)), type_(type) {
    INSTALL_ASSERT(childElems.get() != NULL);
    childElements_ = copyOf(childElems);
}

SequenceDeclaration::SequenceDeclaration(SeedText id, SeedText before, SeedText after,
                                         const std::shared_ptr<DUSeedElementList>& childElems,
                                         std::shared_ptr<const RevisionedID> sourceDU)
    : DUSeedElement(std::move(sourceDU)), id_(std::move(id)), before_(std::move(before)), after_(std::move(after)) {
    INSTALL_ASSERT(id_.get() != NULL);
    INSTALL_ASSERT(childElems.get() != NULL);
    childElements_ = copyOf(childElems);
}

SequenceRef::SequenceRef(SeedText refid, const std::shared_ptr<DUSeedElementList>& childElems,
                         std::shared_ptr<const RevisionedID> sourceDU)
    : DUSeedElement(std::move(sourceDU)), refId_(std::move(refid)) {
    INSTALL_ASSERT(refId_.get() != NULL);
    INSTALL_ASSERT(childElems.get() != NULL);
    childElements_ = copyOf(childElems);
}

}  // namespace InstallModel
