// IBranch.h — alternatives between product sequences ("branch"): the executor enters the
// first one whose condition is absent or holds.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

class IBranch : public virtual ISeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::Branch; }
    /// The product sequences (as seed elements) in document order; a new list on every call.
    virtual std::shared_ptr<SeedElementList> getChildElements() const = 0;
};

}  // namespace InstallModel
