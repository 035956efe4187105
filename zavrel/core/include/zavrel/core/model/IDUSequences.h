// IDUSequences.h — the sequence elements of DU seeds: the two root sequences ("install",
// "uninstall"), declared sequences ("actionSequenceDeclaration") and sequence references
// ("actionSequence"). Each holds a list of child elements (action references, property
// settings and further sequences) in document order.
//
// Where each kind may stand is the DU sequencer's rule, not the reader's: a sequence reference
// only directly under a root sequence, and a declaration directly under one only with a
// "before" or "after".
#pragma once

#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/model/ISeedElement.h>

#include <cstdint>
#include <string>

namespace InstallModel {

/// Which of a DU's two root sequences.
enum class RootSequenceType : std::int32_t { Install = 0, Uninstall = 1 };

/// "Install" for `Install`, "Uninstall" for every other value.
std::wstring RootSequenceTypeToString(RootSequenceType type);

/// "install" or "uninstall"; the sequence executors also build merged root sequences.
class IRootSequence : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::RootSequence; }
    virtual RootSequenceType getRootSequenceType() const = 0;
    /// The child elements in document order; never null.
    virtual std::shared_ptr<const DUSeedElementList> getChildElements() const = 0;
};

/// "actionSequenceDeclaration": a named sequence, placed before or after another one.
class ISequenceDeclaration : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::SequenceDeclaration; }
    /// The sequence id; never null.
    virtual SeedText getId() const = 0;
    /// Text of "before"; null when absent.
    virtual SeedText getBefore() const = 0;
    /// Text of "after"; null when absent.
    virtual SeedText getAfter() const = 0;
    /// The child elements in document order; never null.
    virtual std::shared_ptr<const DUSeedElementList> getChildElements() const = 0;
};

/// "actionSequence": elements added to a sequence declared elsewhere.
class ISequenceRef : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::SequenceRef; }
    /// The id of the referenced sequence; never null.
    virtual SeedText getRefId() const = 0;
    /// The child elements in document order; never null.
    virtual std::shared_ptr<const DUSeedElementList> getChildElements() const = 0;
};

/// An action reference of a computed sequence, bound to its declaration. Its source DU is the
/// reference's.
class IResultAction : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::ResultAction; }
    virtual std::shared_ptr<IActionDeclaration> GetActionDeclaration() const = 0;
    virtual std::shared_ptr<IActionRef> GetActionRef() const = 0;
};

/// A declared sequence of a computed sequence tree, with what is scheduled before and after it.
class IResultSequence : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::ResultSequence; }
    /// The id of the sequence declaration it stands for; never null.
    virtual std::shared_ptr<const std::wstring> GetId() const = 0;
    /// A new list: the before elements, then the own elements, then the after elements. Later
    /// changes of the three lists do not reach a list returned earlier.
    virtual std::shared_ptr<DUSeedElementList> GetChildElements() const = 0;
    /// The three lists themselves (shared), for the sequencer to fill.
    virtual std::shared_ptr<DUSeedElementList> GetOwnElements() const = 0;
    virtual std::shared_ptr<DUSeedElementList> GetBeforeElements() const = 0;
    virtual std::shared_ptr<DUSeedElementList> GetAfterElements() const = 0;
};

}  // namespace InstallModel
