// BasicPropertyBank.h — the plain in-memory property bank on which the other banks rest.
#pragma once

#include <zavrel/core/properties/IPropertyBank.h>

#include <cstdint>
#include <string_view>
#include <vector>

/// Holds properties keyed by the Unicode-lower-cased id, plain (and invalid) ids apart from
/// qualified (scoped and special) ids. Ids differing only in case name one property; the
/// stored property keeps the spelling it was first created with by setValue or last stored
/// with by setProperty. An empty id or a null property is a programming error (assertion).
class BasicPropertyBank : public IPropertyBank {
public:
    BasicPropertyBank() = default;

    std::shared_ptr<Property> getProperty(const std::wstring& id) override;
    /// Every plain key, then every qualified key, each group in key order (lower-cased).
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

    // Keys are stored Unicode-lower-cased. Hashing and comparing fold A to Z on the fly, so an
    // ASCII id is looked up as it is written (no lower-cased copy per read): for ASCII text the
    // Unicode lower-casing is exactly that folding. Any other id is looked up by its
    // lower-cased copy (see makeKey), which the folding leaves as it is.
    //
    // A plain id and a qualified id never share a key (the kind follows from where the '$'
    // signs are, which lower-casing never moves), so one table holds both groups and a read
    // need not classify the id; each entry remembers its group for getPropertyIds.

    /// What one read looks an id up by in every layer: the text and its hash.
    struct LookupKey {
        std::wstring_view text;
        std::uint64_t hash = 0;
    };
    struct Entry {
        std::wstring key;  // lower-cased id
        std::shared_ptr<Property> property;
        std::uint64_t hash = 0;
        bool qualified = false;
    };
    // Open addressing with linear probing over a power-of-two number of slots, at most half
    // full. A slot holds the top half of its entry's hash (to skip most foreign entries
    // without reading them) and the entry's index + 1; 0 is an empty slot. Entries are never
    // removed one by one (only Clear empties the bank), so no slot ever needs a tombstone.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };

    /// The key to look `id` up by: `id` itself when it is ASCII, else its lower-cased copy
    /// made in `lowered` (which must outlive the key).
    static LookupKey makeKey(const std::wstring& id, std::wstring& lowered);
    /// The stored property of a key (from makeKey); null when absent.
    const std::shared_ptr<Property>* find(const LookupKey& key) const;
    /// The index + 1 of the entry of a key; 0 when absent.
    std::size_t findEntry(const LookupKey& key) const;
    /// Stores a new entry for `id` (whose key is absent) with its key's hash, its lower-cased
    /// form when makeKey made one (else empty) and its property.
    void insert(const std::wstring& id, std::uint64_t hash, std::wstring lowered, std::shared_ptr<Property> property);
    static void placeInSlot(std::vector<Slot>& slots, std::uint64_t hash, std::size_t entry);
    void reportUnusualId(const std::wstring& id, bool fromSetProperty) const;

    std::vector<Entry> entries_;  // in the order they were made
    std::vector<Slot> slots_;     // empty, or a power of two at least twice entries_.size()
};
