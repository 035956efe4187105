// IPropertyDeclarationRef.h — product-level attributes for a property that a DU declares
// ("propertyDeclarationRef" under "properties" of product.seed.xml). Not a seed element.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

class IPropertyDeclarationRef {
public:
    virtual ~IPropertyDeclarationRef() = default;
    /// The property id in its DU-scoped form; never null, not empty.
    virtual SeedText getId() const = 0;
    /// The attribute texts as written; each null when absent.
    virtual SeedText getHidden() const = 0;
    virtual SeedText getIsMutable() const = 0;
    virtual SeedText getDescription() const = 0;
    virtual SeedText getDefaultValue() const = 0;
};

}  // namespace InstallModel
