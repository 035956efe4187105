// BasicPropertyBank.h — the plain in-memory property bank on which the other banks rest.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

#include <string_view>
#include <unordered_map>

/// Holds properties in two hash maps keyed by the Unicode-lower-cased id: one for plain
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
    friend class ChainedPropertyBank;  // reads its layers with one lookup key per read

    // Keys are stored Unicode-lower-cased. Hash and equality fold A to Z on the fly, so an ASCII
    // id is looked up as it is written (no lower-cased copy per read): for ASCII text the
    // Unicode lower-casing is exactly that folding. Any other id is looked up by its
    // lower-cased copy (see makeKey), which the folding leaves as it is.
    /// What one read looks an id up by in every layer: the text, its hash and its map.
    struct LookupKey {
        std::wstring_view text;
        std::size_t hash = 0;
        bool qualified = false;
    };
    struct FoldedHash {
        using is_transparent = void;
        static std::size_t of(std::wstring_view text) noexcept;
        std::size_t operator()(const std::wstring& text) const noexcept { return of(text); }
        std::size_t operator()(const LookupKey& key) const noexcept { return key.hash; }
    };
    struct FoldedEqual {
        using is_transparent = void;
        static bool same(std::wstring_view a, std::wstring_view b) noexcept;
        bool operator()(const std::wstring& a, const std::wstring& b) const noexcept { return same(a, b); }
        bool operator()(const LookupKey& a, const std::wstring& b) const noexcept { return same(a.text, b); }
        bool operator()(const std::wstring& a, const LookupKey& b) const noexcept { return same(a, b.text); }
    };
    using PropertyMap = std::unordered_map<std::wstring, std::shared_ptr<Property>, FoldedHash, FoldedEqual>;

    PropertyMap& mapFor(const std::wstring& id);
    /// The key to look `id` up by: `id` itself when it is ASCII, else its lower-cased copy
    /// made in `lowered` (which must outlive the key).
    static LookupKey makeKey(const std::wstring& id, std::wstring& lowered);
    /// The stored property of a key (from makeKey); null when absent.
    const std::shared_ptr<Property>* find(const LookupKey& key) const;
    void reportUnusualId(const std::wstring& id, bool fromSetProperty) const;

    PropertyMap plainProperties_;
    PropertyMap qualifiedProperties_;
};
