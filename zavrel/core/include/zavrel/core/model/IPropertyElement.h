// IPropertyElement.h — a seed's assignment of a value to a property ("property" element).
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

/// Assigns a value to a property when the sequence or prerequisite that holds it runs.
class IPropertyElement : public virtual IDUSeedElement {
public:
    SeedElementType GetType() const final { return SeedElementType::PropertyElement; }
    /// The property id; never null.
    virtual SeedText getId() const = 0;
    /// The value to assign; never null, possibly empty.
    virtual SeedText getValue() const = 0;
};

}  // namespace InstallModel
