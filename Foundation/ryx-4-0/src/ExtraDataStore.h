// ExtraDataStore.h — the extra-data buffers of one CipherOptions object.
//
// Invariants: an id is in at most one of the two maps; a copied entry with bytes points into
// exactly one owned sequence of `owned_`, which the store frees when the entry goes; a
// referenced entry points at caller bytes the store never frees.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace Ryx400 {

class ExtraDataStore {
public:
    struct Entry {
        const unsigned char* data;  // null: a buffer with a size but no bytes
        std::uint16_t size;
    };

    ExtraDataStore() = default;
    /// Deep copy: copied entries get their own bytes, referenced ones keep the caller's.
    ExtraDataStore(const ExtraDataStore& other);
    ExtraDataStore& operator=(const ExtraDataStore&) = delete;

    void add(const unsigned char* data, std::uint16_t size, unsigned char id, bool copy);
    const Entry* find(unsigned char id) const;
    std::uint16_t count() const;
    template <class F>
    void forEachId(F f) const {
        for (const auto& [id, e] : referenced_) f(id);
        for (const auto& [id, e] : copied_) f(id);
    }

private:
    std::list<std::vector<unsigned char>>::iterator ownedOf(const unsigned char* data);

    std::map<unsigned char, Entry> referenced_;
    std::map<unsigned char, Entry> copied_;
    std::list<std::vector<unsigned char>> owned_;
};

}  // namespace Ryx400
