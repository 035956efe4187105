// SeedArena.cpp — the arenas of the seed readers, their text tables and the scope that
// activates them.
#include "seed/SeedArena.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace seedreader {

namespace {

// Block sizes: a DU seed's model fits in a few of the smallest; the largest bounds a block of
// a large file. The smallest stays below 1 KiB with the heap's own header: a request of 1 KiB
// or more makes glibc consolidate the small blocks freed since the last one, and a DU load asks
// for several blocks (measured: 2% less memory per DU than with 1 KiB blocks, and no slower).
constexpr std::size_t kSmallestBlock = 992;
constexpr std::size_t kLargestBlock = 64 * 1024;
// The most slots of a text table (at most half of them used): the texts that repeat in a seed
// or a package (names, libraries, common values) are met early, so a larger table would only
// list texts met once, at the price of look-ups that miss the processor's caches.
constexpr std::size_t kMostSlots = 16384;
// Texts per run of kept texts: the first run, and the bound of the doubling after it.
constexpr std::size_t kFirstTextRun = 8;
constexpr std::size_t kLargestTextRun = 256;

// A 32-bit hash of a short text, inline: eight bytes at a time, each mixed in by a multiply,
// and the rest (fewer than eight) as one more word.
std::uint32_t textHash(std::string_view text) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ull ^ text.size();
    const char* at = text.data();
    std::size_t left = text.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
        hash ^= hash >> 31;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left);
        hash = (hash ^ word) * 0x94d049bb133111ebull;
        hash ^= hash >> 29;
    }
    hash *= 0xbf58476d1ce4e5b9ull;
    return static_cast<std::uint32_t>(hash >> 32);
}

bool sameAscii(const std::wstring& text, std::string_view ascii) {
    if (text.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (text[i] != static_cast<wchar_t>(static_cast<unsigned char>(ascii[i]))) return false;
    }
    return true;
}

}  // namespace

void* SeedBlocks::do_allocate(std::size_t bytes, std::size_t alignment) {
    void* at = next_;
    if (next_ == nullptr || std::align(alignment, bytes, at, left_) == nullptr) {
        const std::size_t size =
            std::max(std::clamp(handedOut_ / 4, kSmallestBlock, kLargestBlock), bytes + alignment);
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        at = blocks_.back().get();
        left_ = size;
        std::align(alignment, bytes, at, left_);  // fits: the block has room for any alignment
    }
    next_ = static_cast<std::byte*>(at) + bytes;
    left_ -= bytes;
    handedOut_ += bytes;
    return at;
}

std::shared_ptr<SeedArena> SeedArena::create() {
    // The shared pointers together hold the arena once; their deleter ends that hold.
    // Owned by its holds from here on (should the shared pointer fail, its deleter runs).
    SeedArena* arena = std::make_unique<SeedArena>(CreateKey{}).release();
    return std::shared_ptr<SeedArena>(arena, [](SeedArena* held) { held->release(1); });
}

void SeedArena::release(std::size_t count) noexcept {
    if (holds_.fetch_sub(count, std::memory_order_acq_rel) == count) std::unique_ptr<SeedArena>{this}.reset();
}

SeedArena::~SeedArena() {
    for (TextRun* run = firstRun_; run != nullptr; run = run->next) {
        for (std::size_t i = 0; i < run->used; ++i) std::destroy_at(std::launder(run->texts() + i));
    }
}

const std::wstring& SeedArena::keep(std::wstring&& text) {
    if (lastRun_ == nullptr || lastRun_->used == lastRun_->capacity) {
        // Runs double from a few texts (a small seed) to a bound (a large file or a package).
        const std::size_t capacity = lastRun_ == nullptr ? kFirstTextRun : std::min(lastRun_->capacity * 2, kLargestTextRun);
        void* at = blocks_.allocate(sizeof(TextRun) + capacity * sizeof(std::wstring), alignof(TextRun));
        TextRun* run = std::construct_at(static_cast<TextRun*>(at));
        run->capacity = capacity;
        (lastRun_ != nullptr ? lastRun_->next : firstRun_) = run;
        lastRun_ = run;
    }
    std::wstring* kept = std::construct_at(lastRun_->texts() + lastRun_->used, std::move(text));
    ++lastRun_->used;
    return *kept;
}

SeedStorage::SeedStorage() : arena_(SeedArena::create()), slots_(64) {
    texts_.reserve(slots_.size() / 2);  // as many as the first table lists
}

SeedStorage::~SeedStorage() = default;

InstallModel::SeedText SeedStorage::text(std::wstring&& value) {
    return InstallModel::SeedText(arena_, &arena_->keep(std::move(value)));
}

InstallModel::SeedText SeedStorage::asciiText(std::string_view ascii) {
    const std::uint32_t hash = textHash(ascii);
    const std::size_t mask = slots_.size() - 1;  // the size is a power of two
    std::size_t at = hash & mask;
    for (; slots_[at].place != kEmpty; at = (at + 1) & mask) {
        if (slots_[at].hash == hash && sameAscii(*texts_[slots_[at].place], ascii)) {
            return InstallModel::SeedText(arena_, texts_[slots_[at].place]);
        }
    }
    const std::wstring& made = arena_->keepAscii(ascii);
    // A full table lists no more texts: later ones are kept all the same, only not shared.
    if ((texts_.size() + 1) * 2 <= kMostSlots) {
        slots_[at] = Slot{hash, static_cast<std::uint32_t>(texts_.size())};
        texts_.push_back(&made);
        if (texts_.size() * 2 > slots_.size()) grow();
    }
    return InstallModel::SeedText(arena_, &made);
}

void SeedStorage::grow() {
    std::vector<Slot> larger(slots_.size() * 2);
    const std::size_t mask = larger.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.place == kEmpty) continue;
        std::size_t at = slot.hash & mask;
        while (larger[at].place != kEmpty) at = (at + 1) & mask;
        larger[at] = slot;
    }
    slots_.swap(larger);
}

SeedArenaScope::SeedArenaScope() : outer_(current_) {
    if (outer_ != nullptr && outer_->shared_) {
        storage_ = outer_->storage_;
        shared_ = true;
    } else {
        storage_ = &own_.emplace();
        shared_ = false;
    }
    current_ = this;
}

SeedArenaScope::SeedArenaScope(SeedStorage& shared) : storage_(&shared), shared_(true), outer_(current_) {
    current_ = this;
}

SeedArenaScope::~SeedArenaScope() { current_ = outer_; }

}  // namespace seedreader
