// IProductSequence.h — an ordered list of property settings, actions, pages and branches
// ("productSequence"), optionally guarded by a condition.
#pragma once

#include <zavrel/core/model/ICondition.h>

namespace InstallModel {

class IProductSequence : public virtual ISeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::ProductSequence; }
    /// The sequence's condition, or null when it has none.
    virtual std::shared_ptr<ICondition> GetCondition() const = 0;
    /// The child elements in document order: a new list on every call, so a caller may keep
    /// and change it without touching the sequence.
    virtual std::shared_ptr<SeedElementList> getChildElements() const = 0;
};

using ProductSequenceList = std::vector<std::shared_ptr<IProductSequence>>;

}  // namespace InstallModel
