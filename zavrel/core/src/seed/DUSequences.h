// DUSequences.h — the implementations of the DU sequence elements. Each keeps its own copy
// of the child list it is given (the elements themselves are shared), or the list itself when
// nobody else holds it (the readers hand theirs over), and is immutable.
#pragma once

#include "model/impl/DUSeedElement.h"
#include <zavrel/core/model/IDUSequences.h>

namespace InstallModel {

/// A DU seed's root sequence, or one the sequencer computes: made empty and filled through the
/// mutable child list. Readers see the list through the interface, read-only.
class RootSequence final : public IRootSequence, public DUSeedElement {
public:
    /// Asserts that `childElems` is not null; the sequence keeps its own copy of the list.
    RootSequence(RootSequenceType type, const std::shared_ptr<const DUSeedElementList>& childElems,
                 std::shared_ptr<const RevisionedID> sourceDU);
    /// The same for a list handed over: kept as it is when nobody else holds it.
    RootSequence(RootSequenceType type, std::shared_ptr<DUSeedElementList>&& childElems,
                 std::shared_ptr<const RevisionedID> sourceDU);
    /// An empty sequence of the DU (asserted not null).
    RootSequence(std::shared_ptr<const RevisionedID> sourceDU, RootSequenceType type);
    RootSequenceType getRootSequenceType() const override { return type_; }
    std::shared_ptr<const DUSeedElementList> getChildElements() const override { return childElements_; }
    /// The child list itself (shared, not copied), for the sequencer to fill.
    std::shared_ptr<DUSeedElementList> GetChildElements() const { return childElements_; }

private:
    RootSequenceType type_;
    std::shared_ptr<DUSeedElementList> childElements_;
};

class SequenceDeclaration final : public ISequenceDeclaration, public DUSeedElement {
public:
    /// What a declaration is made from, by name, so that the three texts cannot change places.
    struct Fields {
        SeedText id{};
        SeedText before{};
        SeedText after{};
        std::shared_ptr<const DUSeedElementList> childElements{};
        std::shared_ptr<const RevisionedID> sourceDU{};
    };

    /// Asserts that `id` and `childElements` are not null; `before` and `after` may be. A
    /// child list that nobody else holds is kept as it is.
    explicit SequenceDeclaration(Fields fields);
    SeedText getId() const override { return id_; }
    SeedText getBefore() const override { return before_; }
    SeedText getAfter() const override { return after_; }
    std::shared_ptr<const DUSeedElementList> getChildElements() const override { return childElements_; }

private:
    SeedText id_;
    SeedText before_;
    SeedText after_;
    std::shared_ptr<const DUSeedElementList> childElements_;
};

class SequenceRef final : public ISequenceRef, public DUSeedElement {
public:
    /// Asserts that `refid` and `childElems` are not null.
    SequenceRef(SeedText refid, const std::shared_ptr<const DUSeedElementList>& childElems,
                std::shared_ptr<const RevisionedID> sourceDU);
    /// The same for a list handed over: kept as it is when nobody else holds it.
    SequenceRef(SeedText refid, std::shared_ptr<const DUSeedElementList>&& childElems,
                std::shared_ptr<const RevisionedID> sourceDU);
    SeedText getRefId() const override { return refId_; }
    std::shared_ptr<const DUSeedElementList> getChildElements() const override { return childElements_; }

private:
    SeedText refId_;
    std::shared_ptr<const DUSeedElementList> childElements_;
};

}  // namespace InstallModel
