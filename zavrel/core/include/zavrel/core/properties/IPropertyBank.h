// IPropertyBank.h — the two narrow interfaces through which the engine reads and writes
// properties: IPropertyProvider (read) and IPropertyBank (read and write).
//
// Every implementation hands out copies: changing a property that a provider returned never
// changes the provider. Reads of ids a provider does not hold give a null property or an
// empty value and log nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Property;

class IPropertyProvider {
public:
    virtual ~IPropertyProvider() = default;
    /// A copy of the property, or null when the provider does not hold the id.
    virtual std::shared_ptr<Property> getProperty(const std::wstring& id) = 0;
    /// The ids the provider holds; always a vector, possibly empty.
    virtual std::shared_ptr<std::vector<std::wstring>> getPropertyIds() = 0;
    /// The value, or an empty text when the provider does not hold the id.
    virtual std::wstring getValue(const std::wstring& id) = 0;
};

class IPropertyBank : public IPropertyProvider {
public:
    /// Stores a property; the bank keeps its own copy. `property` must not be null.
    virtual void setProperty(const std::shared_ptr<Property>& property) = 0;
    /// Creates or updates the property with this id.
    virtual void setValue(const std::wstring& id, const std::wstring& value) = 0;
};
