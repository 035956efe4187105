// ExtraDataStore.cpp — copied and referenced extra-data buffers of cipher options.
#include "ExtraDataStore.h"

namespace Ryx400 {

ExtraDataStore::ExtraDataStore(const ExtraDataStore& other) : referenced_(other.referenced_) {
    for (const auto& [id, e] : other.copied_) {
        if (e.data == nullptr) {
            copied_.emplace(id, e);
            continue;
        }
        // A list keeps its elements in place as it grows, so the pointer stored in the entry
        // survives later insertions.
        auto& bytes = owned_.emplace_back(e.data, e.data + e.size);
        copied_.emplace(id, Entry{bytes.data(), e.size});
    }
}

// Matches by buffer address, the only link between a copied entry and its storage.
std::list<std::vector<unsigned char>>::iterator ExtraDataStore::ownedOf(const unsigned char* data) {
    for (auto it = owned_.begin(); it != owned_.end(); ++it)
        if (it->data() == data) return it;
    return owned_.end();
}

void ExtraDataStore::add(const unsigned char* data, std::uint16_t size, unsigned char id, bool copy) {
    // The old buffer of the id goes, whatever its kind; a copied one's storage is reused when
    // the new buffer is copied with bytes.
    auto reusable = owned_.end();
    referenced_.erase(id);
    if (auto old = copied_.find(id); old != copied_.end()) {
        // Looked up before the entry is erased, since its pointer is what identifies the storage.
        if (old->second.data != nullptr) reusable = ownedOf(old->second.data);
        copied_.erase(old);
    }
    const bool withBytes = size != 0 && data != nullptr;
    if (reusable != owned_.end() && !(copy && withBytes)) {
        owned_.erase(reusable);
        reusable = owned_.end();
    }
    if (!copy) {
        // The size is kept even without bytes: null data with size 16 is stored as a null pointer
        // and 16.
        referenced_[id] = Entry{withBytes ? data : nullptr, size};
        return;
    }
    if (!withBytes) {
        copied_[id] = Entry{nullptr, size};
        return;
    }
    if (reusable == owned_.end()) reusable = owned_.emplace(owned_.end());
    reusable->assign(data, data + size);
    // The pointer is read after the assign, which may reallocate when the new buffer is larger.
    copied_[id] = Entry{reusable->data(), size};
}

// The returned pointer is valid only until the id is added again, which erases its entry.
const ExtraDataStore::Entry* ExtraDataStore::find(unsigned char id) const {
    if (auto it = referenced_.find(id); it != referenced_.end()) return &it->second;
    if (auto it = copied_.find(id); it != copied_.end()) return &it->second;
    return nullptr;
}

// Ids are single bytes held in at most one map, so the sum cannot exceed 256.
std::uint16_t ExtraDataStore::count() const { return static_cast<std::uint16_t>(referenced_.size() + copied_.size()); }

}  // namespace Ryx400
