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
    friend class ChainedPropertyBank;  // reads its layers with the id lower-cased once per read
    /// An ASCII id seen lower-cased, without making the lower-cased copy.
    struct AsciiLowered {
        const std::wstring& id;
    };
    /// Orders keys exactly as std::less does, and compares a key with an ASCII id as with
    /// that id lower-cased, so a read needs no lower-cased copy of an ASCII id.
    struct KeyOrder {
        using is_transparent = void;
        bool operator()(const std::wstring& a, const std::wstring& b) const { return a < b; }
        bool operator()(const std::wstring& key, AsciiLowered id) const { return compare(key, id.id) < 0; }
        bool operator()(AsciiLowered id, const std::wstring& key) const { return compare(key, id.id) > 0; }
        /// <0, 0 or >0 as `key` orders before, with or after the lower-cased `id`.
        static int compare(const std::wstring& key, const std::wstring& id);
    };
    using PropertyMap = std::map<std::wstring, std::shared_ptr<Property>, KeyOrder>;
    PropertyMap& mapFor(const std::wstring& id);
    /// The stored property of `id`, looked up by its lower-cased form `lowerId`; null when absent.
    const std::shared_ptr<Property>* find(const std::wstring& id, const std::wstring& lowerId) const;
    /// The same, lower-casing `id` itself (without a copy when it is ASCII).
    const std::shared_ptr<Property>* find(const std::wstring& id) const;
    void reportUnusualId(const std::wstring& id, bool fromSetProperty) const;

    PropertyMap plainProperties_;
    PropertyMap qualifiedProperties_;
};
