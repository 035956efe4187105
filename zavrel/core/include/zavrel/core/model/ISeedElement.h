// ISeedElement.h — the common base interfaces of seed elements and the numbering of their kinds.
//
// Every element of a product or DU seed is held in memory as an immutable object behind an
// interface that derives virtually from `ISeedElement`, so an object reached through several
// interfaces has one `ISeedElement` part. Each element interface fixes its own kind: it
// implements `GetType` with its `SeedElementType` constant, and implementation classes never
// override it. Consumers switch on `GetType` and downcast the shared pointer to the interface
// that the kind names.
//
// A text value of a seed (an attribute) is a `SeedText`: a shared pointer to a constant wide
// string. A null pointer means the attribute was absent; an empty string is a value.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <zavrel/core/model/RevisionedID.h>

namespace InstallModel {

/// An attribute text of a seed: null when absent, possibly empty when present.
using SeedText = std::shared_ptr<const std::wstring>;

/// The kind of a seed element, as `ISeedElement::GetType` reports it. The codes are stored
/// and compared as integers; code 2 is assigned to no kind.
enum class SeedElementType : std::int32_t {
    ActionRef = 0,
    PropertyElement = 1,
    RootSequence = 3,
    SequenceDeclaration = 4,
    SequenceRef = 5,
    ResultAction = 6,
    ResultSequence = 7,
    ActionDeclaration = 8,
    Branch = 9,
    DialogDeclaration = 10,
    DialogRef = 11,
    Prerequisite = 12,
    ProductSequence = 13,
    Condition = 14,
    ConditionOperator = 15,
    DialogDeclaration2 = 16,
    ValidatorDeclaration = 17,
    ValidatorRef = 18,
    DialogRef2 = 19,
};

/// Any element of a seed, or of a sequence computed from seeds.
class ISeedElement {
public:
    virtual ~ISeedElement() = default;
    /// The element's kind; fixed by the element interface, never by an implementation.
    virtual SeedElementType GetType() const = 0;
};

/// An element that a DU seed can declare; it knows the DU whose seed holds it.
class IDUSeedElement : public virtual ISeedElement {
public:
    /// The id of the DU whose seed holds the element; never null. Elements of the product
    /// seeds share one empty id, which marks them as belonging to the product.
    virtual std::shared_ptr<const RevisionedID> getSourceDU() const = 0;
};

using SeedElementList = std::vector<std::shared_ptr<ISeedElement>>;
using DUSeedElementList = std::vector<std::shared_ptr<IDUSeedElement>>;

}  // namespace InstallModel
