// IPropertyDeclaration.h — the declaration of a property in a seed ("propertyDeclaration").
//
// Not a seed element: declarations are looked up by id, never run in a sequence. The flags
// stay texts as written; the property model interprets them.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

namespace InstallModel {

class IPropertyDeclaration {
public:
    virtual ~IPropertyDeclaration() = default;
    /// The property id; never null.
    virtual SeedText getId() const = 0;
    /// Text of "hidden", null when absent.
    virtual SeedText getHidden() const = 0;
    /// Text of "isMutable", null when absent.
    virtual SeedText getIsMutable() const = 0;
    /// Text of "local", null when absent.
    virtual SeedText getLocal() const = 0;
    /// Text of "description", null when absent.
    virtual SeedText getDescription() const = 0;
    /// Text of "defaultValue", null when absent.
    virtual SeedText getDefaultValue() const = 0;
};

using PropertyDeclarationList = std::vector<std::shared_ptr<IPropertyDeclaration>>;

}  // namespace InstallModel
