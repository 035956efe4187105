// Property.h — one property of an install run: an id and a text value.
//
// Invariant: the id is never empty (construction and SetId assert it). A property never
// shares its strings with another: copies are made with Clone, which copies both texts, so a
// bank's stored property cannot change through a copy it handed out.
#pragma once

#include <memory>
#include <string>

class Property {
public:
    /// A property with an id, spelled as given, and a value (may be empty). Asserts that the
    /// id is not empty.
    Property(const std::wstring& id, const std::wstring& value);
    /// A new property holding copies of the other's id and value. Asserts that `other` is set.
    explicit Property(const std::shared_ptr<const Property>& other);
    /// Shorthand for the copying constructor above.
    static std::shared_ptr<Property> Clone(const std::shared_ptr<const Property>& other);

    /// Writes "Destroy property: <id>" at Trace, then releases the value and the id.
    ~Property();

    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    /// Copies of the id and of the value.
    std::wstring GetId() const;
    std::wstring GetValue() const;

    /// Replaces the id with a new string. Asserts that it is not empty.
    void SetId(const std::wstring& newId);
    /// Replaces the value with a new string.
    void SetValue(const std::wstring& value);

    /// Writes "| Property: <id right-aligned in 25> = <value>" at Debug.
    void Dump() const;

private:
    // Destroyed in reverse order: the value first, then the id.
    std::shared_ptr<std::wstring> id_;
    std::shared_ptr<std::wstring> value_;
};
