// SeedArena.h — the arenas of storage for the texts and element objects that the seed readers
// make: one per seed file, or one that a model manager shares between all the seeds it reads.
// Private to the readers.
//
// A model read from a seed is thousands of small objects: an element object per element and a
// shared wide text per attribute. Made one by one on the heap, allocating them costs more than
// parsing the file, and freeing a large model more than building it. While a `SeedArenaScope`
// is alive on a thread, the readers of that thread put them into the scope's arena instead:
//  - an element object is made with `makeSeedObject`, which places the object and its shared
//    count in the arena (no heap block of its own);
//  - an attribute text is a wide string kept by the arena and handed out as a `SeedText`
//    through the aliasing constructor of std::shared_ptr: it shares the arena's count and
//    points at the string. Texts of the same ASCII bytes share one string for as long as the
//    arena's text table lives: one file for a scope of its own, every seed of a package for a
//    model manager's `SeedStorage` (most texts of a package's DU seeds are the same few
//    names, libraries and values, so each DU model keeps only its own few texts). The table
//    lists a bounded number of texts, the first met; texts met after it is full are kept
//    without being shared.
// Interfaces do not change: a `SeedText` is still a shared pointer to a constant wide string,
// null when the attribute is absent and an empty string when it is written empty.
//
// Invariants:
//  1. Every object and text in an arena holds a reference to it, so the arena lives until
//     the last of them is released, on whatever thread that happens; nothing in it is ever
//     freed on its own (releasing an object runs its destructor and returns no memory).
//  2. Only the thread that holds a scope allocates from the arena, and only while the scope
//     is alive; a shared storage is used by one thread at a time (its model manager's).
//     Outside its scopes an arena is read-only storage.
//  3. Without a scope, `makeSeedObject` and the readers' texts use the heap as before, so a
//     reader called on its own (tests, single elements) behaves the same.
#pragma once

#include <zavrel/core/model/ISeedElement.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace seedreader {

/// Hands out memory from blocks that are only freed together, when it is destroyed. Blocks
/// start small and grow with what was handed out (to a quarter of it, within bounds), so the
/// unused end of the last block stays a small part of a small model, and a large file does not
/// need thousands of blocks.
class SeedBlocks final : public std::pmr::memory_resource {
public:
    SeedBlocks() = default;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t handedOut_ = 0;
};

/// The storage of the objects and texts of one seed file, or of every seed a model manager reads.
///
/// Lifetime: the arena is freed when nothing holds it any more. Its holders are the shared
/// pointers to it (the storage, and every text handed out, which aliases it) and each object
/// placed in it, which holds it from its allocation until its memory is handed back, the last
/// thing its shared count does (so the count never touches freed memory). The holds are one
/// atomic number: one for all the shared pointers together, two for each object.
class SeedArena {
public:
    /// A new arena, held by the returned pointer.
    static std::shared_ptr<SeedArena> create();

private:
    // Only `create` can make the key that the constructor asks for.
    struct CreateKey {
        explicit CreateKey() = default;
    };

public:
    explicit SeedArena(CreateKey) {}
    SeedArena(const SeedArena&) = delete;
    SeedArena& operator=(const SeedArena&) = delete;

    /// Memory for one object, which holds the arena until `releaseObject`.
    void* allocateObject(std::size_t bytes, std::size_t alignment) {
        void* memory = blocks_.allocate(bytes, alignment);
        holds_.fetch_add(2, std::memory_order_relaxed);
        return memory;
    }
    /// The object's memory is given back: its hold ends.
    void releaseObject() noexcept { release(2); }
    /// Keeps a new text and returns it (stable for the arena's lifetime).
    const std::wstring& keep(std::wstring&& text);
    /// The same for the text widened from ASCII bytes.
    const std::wstring& keepAscii(std::string_view ascii) { return keep(std::wstring(ascii.begin(), ascii.end())); }

private:
    friend struct std::default_delete<SeedArena>;
    ~SeedArena();
    /// Ends `count` holds; the last one frees the arena.
    void release(std::size_t count) noexcept;

    // The kept texts lie in runs of arena memory, each run after a small header, so that
    // destroying them walks memory in order instead of hopping between the objects.
    struct TextRun {
        TextRun* next = nullptr;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::wstring* texts() { return reinterpret_cast<std::wstring*>(this + 1); }
    };
    static_assert(sizeof(TextRun) % alignof(std::wstring) == 0, "the texts follow the header");

    // Declared first, destroyed last: the text runs live in these blocks.
    SeedBlocks blocks_;
    TextRun* firstRun_ = nullptr;
    TextRun* lastRun_ = nullptr;
    // 1 while any shared pointer to the arena lives, plus 2 for each live object.
    std::atomic<std::size_t> holds_{1};
};

/// An allocator that places objects in an arena, each holding the arena until its memory is
/// handed back (a no-op for the memory: the arena frees everything at once). Copies are plain
/// pointers: making and copying an allocator costs nothing.
template <typename T>
class SeedArenaAllocator {
public:
    using value_type = T;

    explicit SeedArenaAllocator(SeedArena& arena) : arena_(&arena) {}
    template <typename U>
    SeedArenaAllocator(const SeedArenaAllocator<U>& other) : arena_(&other.arena()) {}

    T* allocate(std::size_t count) { return static_cast<T*>(arena_->allocateObject(count * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) noexcept { arena_->releaseObject(); }

    SeedArena& arena() const { return *arena_; }
    template <typename U>
    bool operator==(const SeedArenaAllocator<U>& other) const {
        return arena_ == &other.arena();
    }

private:
    SeedArena* arena_;
};

/// An arena with the table of the ASCII texts made in it so far. A scope of its own has one;
/// a model manager keeps one for all the seeds it reads (see SeedArenaScope). The table is
/// dropped with the storage; the arena lives on while anything made in it does.
class SeedStorage {
public:
    SeedStorage();
    ~SeedStorage();
    SeedStorage(const SeedStorage&) = delete;
    SeedStorage& operator=(const SeedStorage&) = delete;

    const std::shared_ptr<SeedArena>& arena() const { return arena_; }
    /// The arena's text of these ASCII bytes, made on the first request.
    InstallModel::SeedText asciiText(std::string_view ascii);
    /// A new arena text.
    InstallModel::SeedText text(std::wstring&& value);

private:
    // The texts made so far by their ASCII bytes: open addressing over slots that hold part of
    // a text's hash and its place in `texts_` (eight bytes a slot: a model manager's table
    // lives as long as the manager, and most of its texts are a DU's own).
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t place = kEmpty;
    };
    static constexpr std::uint32_t kEmpty = 0xffffffffu;
    void grow();

    std::shared_ptr<SeedArena> arena_;
    std::vector<Slot> slots_;
    std::vector<const std::wstring*> texts_;
};

/// While alive, the readers of the calling thread put their objects and texts into an arena.
/// Scopes nest: an inner scope (a file read while another is being read) has an arena of its
/// own, and the outer one is active again when it ends; but every scope opened inside a scope
/// over a shared storage uses that storage too, so a model manager's reads share it whatever
/// reader they go through.
class SeedArenaScope {
public:
    /// A new arena of its own, or the shared storage of the enclosing scope when it has one.
    SeedArenaScope();
    /// The given storage, shared with the scopes opened inside this one.
    explicit SeedArenaScope(SeedStorage& shared);
    ~SeedArenaScope();
    SeedArenaScope(const SeedArenaScope&) = delete;
    SeedArenaScope& operator=(const SeedArenaScope&) = delete;

    /// The scope active on the calling thread; null when there is none.
    static SeedArenaScope* current() { return current_; }

    const std::shared_ptr<SeedArena>& arena() const { return storage_->arena(); }
    /// The arena's text of these ASCII bytes, made on the first request.
    InstallModel::SeedText asciiText(std::string_view ascii) { return storage_->asciiText(ascii); }
    /// A new arena text.
    InstallModel::SeedText text(std::wstring&& value) { return storage_->text(std::move(value)); }

private:
    std::optional<SeedStorage> own_;
    SeedStorage* storage_;
    bool shared_;
    SeedArenaScope* outer_;
    static inline thread_local SeedArenaScope* current_ = nullptr;
};

/// A new object of type T, in the active scope's arena or, without a scope, on the heap.
template <typename T, typename... Args>
std::shared_ptr<T> makeSeedObject(Args&&... args) {
    if (SeedArenaScope* scope = SeedArenaScope::current()) {
        return std::allocate_shared<T>(SeedArenaAllocator<std::remove_cv_t<T>>(*scope->arena()), std::forward<Args>(args)...);
    }
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace seedreader
