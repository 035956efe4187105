// DUSequences.cpp — the sequence elements of DU seeds.
#include "seed/DUSequences.h"

#include "model/ContainerCopy.h"

#include <zavrel/shared/InstallException.h>

namespace InstallModel {

namespace {

/// The element's own copy of a child list; the constructors assert the list first.
std::shared_ptr<const DUSeedElementList> copyOf(const std::shared_ptr<const DUSeedElementList>& list) {
    return std::make_shared<const DUSeedElementList>(*list);
}

}  // namespace

// The asserted expressions below are the texts of the fatal log lines; names stay as they are.

RootSequence::RootSequence(RootSequenceType type, const std::shared_ptr<const DUSeedElementList>& childElems,
                           std::shared_ptr<const RevisionedID> sourceDU)
    : DUSeedElement(std::move(sourceDU)), type_(type) {
    INSTALL_ASSERT(childElems.get() != NULL);
    // The new list can be altered through the non-const GetChildElements() without touching the
    // caller's list, though both point to the same elements.
    childElements_ = std::make_shared<DUSeedElementList>(*childElems);
}

RootSequence::RootSequence(RootSequenceType type, std::shared_ptr<DUSeedElementList>&& childElems,
                           std::shared_ptr<const RevisionedID> sourceDU)
    : DUSeedElement(std::move(sourceDU)), type_(type) {
    INSTALL_ASSERT(childElems.get() != NULL);
    // An rvalue reference adds no owner, so a sole holder shows a count of 1 and its list is moved
    // in, leaving the caller's pointer null. With a second holder the count is 2, and the list is
    // copied so that neither side sees the other's additions.
    childElements_ = childElems.use_count() == 1 ? std::move(childElems)
                                                 : std::make_shared<DUSeedElementList>(*childElems);
}

// The list exists from the start, so both child getters return a non-null, empty list before
// anything is added.
RootSequence::RootSequence(std::shared_ptr<const RevisionedID> sourceDU, RootSequenceType type)
    : DUSeedElement(std::move(sourceDU)), type_(type), childElements_(std::make_shared<DUSeedElementList>()) {}

SequenceDeclaration::SequenceDeclaration(Fields fields)
    : DUSeedElement(std::move(fields.sourceDU)),
      id_(std::move(fields.id)),
      before_(std::move(fields.before)),
      after_(std::move(fields.after)) {
    auto& childElems = fields.childElements;
    // The check reads the member, because the initializer list has already moved the text out of
    // `fields.id`.
    INSTALL_ASSERT(id_.get() != NULL);
    INSTALL_ASSERT(childElems.get() != NULL);
    // A caller that keeps its own pointer to the list makes a second holder, so only a list moved
    // into `fields` can be adopted.
    childElements_ = AdoptOrCopy(std::move(childElems));
}

SequenceRef::SequenceRef(SeedText refid, const std::shared_ptr<const DUSeedElementList>& childElems,
                         std::shared_ptr<const RevisionedID> sourceDU)
    : DUSeedElement(std::move(sourceDU)), refId_(std::move(refid)) {
    INSTALL_ASSERT(refId_.get() != NULL);
    INSTALL_ASSERT(childElems.get() != NULL);
    childElements_ = copyOf(childElems);
}

SequenceRef::SequenceRef(SeedText refid, std::shared_ptr<const DUSeedElementList>&& childElems,
                         std::shared_ptr<const RevisionedID> sourceDU)
    : DUSeedElement(std::move(sourceDU)), refId_(std::move(refid)) {
    INSTALL_ASSERT(refId_.get() != NULL);
    INSTALL_ASSERT(childElems.get() != NULL);
    // Inside the body the named parameter is an lvalue; std::move is what passes it on as handed
    // over.
    childElements_ = AdoptOrCopy(std::move(childElems));
}

}  // namespace InstallModel
