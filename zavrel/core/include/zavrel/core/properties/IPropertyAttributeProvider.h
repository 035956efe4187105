// IPropertyAttributeProvider.h — the interface through which banks and pages ask for the
// declared attributes of a property.
#pragma once

#include <zavrel/core/properties/IPropertyAttributes.h>

#include <memory>
#include <string>

class IPropertyAttributeProvider {
public:
    virtual ~IPropertyAttributeProvider() = default;
    /// The attributes declared for the property id; null when the property has no declaration.
    virtual std::shared_ptr<IPropertyAttributes> GetPropertyAttributes(const std::wstring& id) const = 0;
};
