// IPrerequisite.h — a named check with a condition ("prerequisite"), or a reference to one.
//
// Invariants (checked when the element is built): exactly one of id and ref is present; a
// prerequisite with an id has a condition; one with a ref has neither children nor condition.
#pragma once

#include <zavrel/core/model/ICondition.h>

namespace InstallModel {

class IPrerequisite : public virtual ISeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::Prerequisite; }
    /// Text of "id"; null for a reference.
    virtual SeedText getId() const = 0;
    /// Text of "ref"; null for a declared prerequisite.
    virtual SeedText getRef() const = 0;
    /// Text of "type", lower-cased ("warn" or "error"), or null.
    virtual SeedText getPrerequisiteType() const = 0;
    virtual SeedText getReason() const = 0;
    virtual SeedText getDescription() const = 0;
    /// The action references and property settings that run before the condition is tested,
    /// in document order; never null.
    virtual std::shared_ptr<const DUSeedElementList> getChildElements() const = 0;
    /// The condition, or null for a reference.
    virtual std::shared_ptr<ICondition> getCondition() const = 0;
};

using PrerequisiteList = std::vector<std::shared_ptr<IPrerequisite>>;

}  // namespace InstallModel
