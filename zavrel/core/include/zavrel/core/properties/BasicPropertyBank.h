// BasicPropertyBank.h — the plain in-memory property bank on which the other banks rest.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

#include <map>

/// Holds properties in two ordered maps keyed by the Unicode-lower-cased id: one for plain
/// (and invalid) ids, one for qualified (scoped and special) ids. Ids differing only in case
/// name one property; the stored property keeps the spelling it was first created with by
/// setValue or last stored with by setProperty. An empty id or a null property is a
/// programming error (assertion).
class BasicPropertyBank : public IPropertyBank {
public:
    BasicPropertyBank() = default;

    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    /// Every key of the plain map, then every key of the qualified map, each in key order
    /// (lower-cased).
    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override;
    std::wstring getValue(const std::wstring& id) override;
    void setProperty(const std::shared_ptr<Property>& property) override;
    /// Changes a stored property's value in place (keeping its id spelling) or stores a new
    /// property with the id as passed.
    void setValue(const std::wstring& id, const std::wstring& value) override;

    /// Removes every property.
    void Clear();

private:
    friend class ChainedPropertyBank;  // reads its layers with the id lower-cased once
    using PropertyMap = std::map<std::wstring, std::shared_ptr<Property>>;
    PropertyMap& mapFor(const std::wstring& id);
    /// The stored property of `id`, looked up by its lower-cased form `lowerId`; null when absent.
    const std::shared_ptr<Property>* find(const std::wstring& id, const std::wstring& lowerId) const;
    void reportUnusualId(const std::wstring& id, bool fromSetProperty) const;

    PropertyMap plainProperties_;
    PropertyMap qualifiedProperties_;
};
