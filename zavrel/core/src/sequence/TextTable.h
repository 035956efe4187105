// TextTable.h — texts to numbers over open addressing, for the DU sequencer's large tables
// (one entry per DU or per declaration id): a slot holds a text's hash, a view of the text
// and its number, so a look-up reads one run of slots and compares a text only where the
// hashes agree, and adding an entry allocates nothing but the occasional larger slot array.
//
// The keys are views: the texts must stay where they are, unchanged, while the table lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace DUSequencing {

class TextTable {
public:
    /// Room for about `expected` texts before the slots grow.
    explicit TextTable(std::size_t expected = 0) { Reserve(expected); }

    /// Makes room for about `expected` texts in all.
    void Reserve(std::size_t expected) {
        std::size_t size = 16;
        while (size < expected * 2) size *= 2;
        if (size > slots_.size()) Rehash(size);
    }

    /// The number of `text`; `number` is stored for it first when the table does not hold it.
    std::uint32_t& FindOrInsert(std::wstring_view text, std::uint32_t number) {
        if (text.data() == nullptr) text = std::wstring_view(L"", 0);  // null data marks a free slot
        if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const std::size_t hash = Hash(text);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.text.data() == nullptr) {
                slot = Slot{hash, text, number};
                ++count_;
                return slot.number;
            }
            if (slot.hash == hash && slot.text == text) return slot.number;
        }
    }

    /// The number of `text`, or null when the table does not hold it.
    const std::uint32_t* Find(std::wstring_view text) const {
        if (slots_.empty()) return nullptr;
        const std::size_t hash = Hash(text);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.text.data() == nullptr) return nullptr;
            if (slot.hash == hash && slot.text == text) return &slot.number;
        }
    }

    /// The number of texts held.
    std::size_t Size() const { return count_; }

private:
    struct Slot {
        std::size_t hash = 0;
        std::wstring_view text;  // null data: a free slot (an empty text is stored with data)
        std::uint32_t number = 0;
    };

    static std::size_t Hash(std::wstring_view text) { return std::hash<std::wstring_view>()(text); }

    void Rehash(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        const std::size_t mask = size - 1;
        for (const Slot& slot : old) {
            if (slot.text.data() == nullptr) continue;
            std::size_t at = slot.hash & mask;
            while (slots_[at].text.data() != nullptr) at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace DUSequencing
