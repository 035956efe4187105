// SString.cpp — the string template's buffer management, editing, comparison and search, and
// its three instantiations.
//
// Sizes are computed in 64 bits and checked against the 32-bit limit before any buffer is
// touched: a size that cannot be represented throws std::bad_alloc and the string keeps its
// value (new buffers are made before the old one is given up).
// This file holds the instantiations themselves, so it skips the header's declaration of them
// (which would otherwise keep the buffer's inline constructors from being emitted here).
#define CORVAK_INSTANTIATING_SSTRING
#include <corvak/SString.h>

#include "CharClass.h"
#include "LibAssert.h"
#include "Multibyte.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace CORVAK_NAMESPACE {

namespace {

// The largest capacity of an allocated buffer; all bits set marks the empty buffer.
constexpr uint64_t kMaxCapacity = 0xFFFFFFFEu;
// Spare units every new buffer carries beyond what was asked.
constexpr uint64_t kSpareUnits = 32;

// Counts units up to the terminator, not characters: a character of three bytes adds three.
template <class C>
uint64_t textLength(const C* text) noexcept {
    if constexpr (sizeof(C) == 1)
        return std::strlen(text);
    else
        return std::char_traits<char16_t>::length(text);
}

// The ranges must not overlap; callers that shift text within one buffer use memmove. The test for
// zero keeps memcpy from being handed a null pointer with an empty range.
template <class C>
void copyUnits(C* dst, const C* src, uint64_t n) noexcept {
    if (n != 0)
        std::memcpy(dst, src, n * sizeof(C));
}

} // namespace

// Each instantiation has one static buffer that empty strings point at, so they need no
// allocation. The trailing 0 is its terminator, which lets c_units() be read like any other text.
// It must never be written to or freed.
template <class C, int N>
typename SString_t<C, N>::EmptyBufferStorage SString_t<C, N>::s_emptyBuffer = {
    SStringBuffer(-1, 0, 0xFFFFFFFFu), 0};

namespace {

// A fresh buffer of exactly `capacity` unit slots: count 1, length 0, terminated.
template <class Buffer, class C>
Buffer* newBuffer(uint64_t capacity) {
    // Zero is refused because the terminator below needs slot 0. Anything above the limit would
    // lose bits in the 32-bit cast or be taken for the empty buffer's mark.
    if (capacity == 0 || capacity > kMaxCapacity)
        throw std::bad_alloc();
    // Header and units share one malloc block, so growBlock() can move both together. It is also
    // why ReleaseBuffer() runs the destructor by hand and then calls free.
    void* block = std::malloc(sizeof(Buffer) + capacity * sizeof(C));
    if (block == nullptr)
        throw std::bad_alloc();
    auto* buffer = new (block) Buffer(1, 0, static_cast<uint32_t>(capacity));
    buffer->getBuffer()[0] = C(0);
    return buffer;
}

// Moves a sole-owned buffer to a block of newBytes, keeping its first usedBytes. Small blocks
// are taken fresh and copied, which the allocator serves from its per-thread cache; large ones
// are reallocated, which can extend or remap them without a copy. Null when memory runs out
// (the old block is then untouched).
void* growBlock(void* old, std::size_t usedBytes, std::size_t newBytes) noexcept {
    constexpr std::size_t kCachedBlockBytes = 64 * 1024;
    if (newBytes > kCachedBlockBytes)
        return std::realloc(old, newBytes);
    void* fresh = std::malloc(newBytes);
    if (fresh == nullptr)
        return nullptr;
    // The header is copied along with the units, so the new block still carries the old capacity.
    // The caller has to store the new one.
    std::memcpy(fresh, old, usedBytes);
    std::free(old);
    return fresh;
}

} // namespace

// --- Buffer machinery ---------------------------------------------------------------------

template <class C, int N>
void SString_t<C, N>::allocBuffer(uint64_t n) {
    // Callers include the terminator in n: for "hello" they pass 6 and get 6 + 32 = 38 slots. The
    // old m_pBuffer is overwritten without being released, so the caller must hold it elsewhere or
    // know that it is the static empty buffer. When this throws, m_pBuffer has not changed.
    if (n + kSpareUnits > kMaxCapacity)
        throw std::bad_alloc();
    m_pBuffer = newBuffer<SStringBuffer, C>(n + kSpareUnits);
}

template <class C, int N>
void SString_t<C, N>::ReleaseBuffer(SStringBuffer* buffer) noexcept {
    // The address test is the same fact as the capacity test; it lets the compiler see that the
    // static empty buffer never reaches free.
    if (buffer == nullptr || buffer == GetEmptyBuffer() || IsEmptyBuffer(buffer))
        return;
    // exchangeDec() yields the count from before the decrement, so 1 means that this was the last
    // owner and the block can go.
    if (buffer->m_refCount.exchangeDec() == 1) {
        buffer->~SStringBuffer();
        std::free(buffer);
    }
}

template <class C, int N>
void SString_t<C, N>::releaseBuffer() noexcept {
    // Leaves the string without a buffer. A new one has to be set before any method that reads
    // m_pBuffer is called; a repeated release does nothing, as null is skipped.
    ReleaseBuffer(m_pBuffer);
    m_pBuffer = nullptr;
}

// Sets the end of the text in both places that record it, the terminator and the stored length.
// The buffer must be private and have at least n + 1 slots.
template <class C, int N>
void SString_t<C, N>::terminateBuffer(unsigned n) noexcept {
    m_pBuffer->getBuffer()[n] = C(0);
    m_pBuffer->m_length = n;
}

// Makes the buffer private with room for at least n units and a terminator, leaving the text and
// its length as they are. An n below the current length is raised to it, so copyOnWrite(0) only
// unshares. Every method that writes into existing text calls this first, and pointers taken from
// the old buffer must be worked out again afterwards.
template <class C, int N>
void SString_t<C, N>::copyOnWrite(uint64_t n) {
    SStringBuffer* old = m_pBuffer;
    if (IsEmptyBuffer(old)) {
        allocBuffer(n + 1);
        return;
    }
    const uint64_t m = std::max<uint64_t>(n, old->m_length);
    if (isShared()) {
        if (m + 1 + kSpareUnits > kMaxCapacity)
            throw std::bad_alloc();
        // The fresh buffer is complete before the shared one is released, so a failed allocation
        // leaves this string and the other owners untouched.
        SStringBuffer* fresh = newBuffer<SStringBuffer, C>(m + 1 + kSpareUnits);
        copyUnits(fresh->getBuffer(), old->getBuffer(), old->m_length);
        fresh->getBuffer()[old->m_length] = C(0);
        fresh->m_length = old->m_length;
        m_pBuffer = fresh;
        ReleaseBuffer(old);
        return;
    }
    // A sole owner moves only when the text does not fit. With capacity 43, asking for 50 units
    // needs 51 slots, so the block grows to 51 + 32 = 83; asking for 42 needs 43 and changes
    // nothing.
    if (m + 1 > old->m_capacity) {
        const uint64_t capacity = m + 1 + kSpareUnits;
        if (capacity > kMaxCapacity)
            throw std::bad_alloc();
        void* grown = growBlock(static_cast<void*>(old), sizeof(SStringBuffer) + (old->m_length + 1) * sizeof(C),
                                sizeof(SStringBuffer) + capacity * sizeof(C));
        if (grown == nullptr)
            throw std::bad_alloc();
        m_pBuffer = static_cast<SStringBuffer*>(grown);
        m_pBuffer->m_capacity = static_cast<uint32_t>(capacity);
    }
}

// Prepares a private buffer for n more units and returns the old length, the offset at which the
// caller writes them. The length is not advanced and a fresh buffer has no terminator after the
// copied text, so each caller must finish with terminateBuffer().
template <class C, int N>
uint32_t SString_t<C, N>::growForAppend(uint32_t n) {
    SStringBuffer* old = m_pBuffer;
    const uint64_t length = old->m_length;
    const uint64_t total = length + n;
    if (total + 1 > kMaxCapacity)
        throw std::bad_alloc();
    const bool shared = isShared();  // the empty buffer's count is never 1
    // Doubling keeps the total copying in proportion to the final length when text is appended
    // piece by piece. With length 100, capacity 101 and n = 5, 106 slots are needed and 206 are
    // taken. The check above ensures that the clamped capacity still holds the text and its
    // terminator.
    if (total + 1 > old->m_capacity && !shared) {
        // Sole owner: grow in place to twice the length plus what is appended.
        const uint64_t capacity = std::min(2 * length + n + 1, kMaxCapacity);
        void* grown = growBlock(static_cast<void*>(old), sizeof(SStringBuffer) + (length + 1) * sizeof(C),
                                sizeof(SStringBuffer) + capacity * sizeof(C));
        if (grown == nullptr)
            throw std::bad_alloc();
        m_pBuffer = static_cast<SStringBuffer*>(grown);
        m_pBuffer->m_capacity = static_cast<uint32_t>(capacity);
    } else if (shared) {
        // The empty buffer also comes this way. Its capacity has all bits set, so the text counts
        // as fitting and no doubling applies: appending 3 units takes 0 + 3 + 1 slots plus the 32
        // spare ones.
        const uint64_t wanted = total + 1 > old->m_capacity ? 2 * length + n + 1 : length + n + 1;
        SStringBuffer* fresh = newBuffer<SStringBuffer, C>(std::min(wanted + kSpareUnits, kMaxCapacity));
        copyUnits(fresh->getBuffer(), old->getBuffer(), length);
        fresh->m_length = static_cast<uint32_t>(length);
        m_pBuffer = fresh;
        ReleaseBuffer(old);
    }
    return static_cast<uint32_t>(length);
}

// Lengthens the text by n units and returns where they start. They already count in the length but
// hold no defined values, so the caller must fill all n before the string is read. For n = 0 the
// result is null.
template <class C, int N>
C* SString_t<C, N>::concatAllocHelper(unsigned n) {
    if (n == 0)
        return nullptr;
    const uint32_t length = growForAppend(n);
    terminateBuffer(length + n);
    return m_pBuffer->getBuffer() + length;
}

// Gives a writable pointer, unsharing first so that a write does not show up in other strings with
// the same buffer. An empty string returns its buffer as it is, so callers rule that case out
// before writing, as toUpper() and toLower() do.
template <class C, int N>
C* SString_t<C, N>::getString() {
    if (!IsEmptyBuffer(m_pBuffer) && isShared())
        copyOnWrite(0);
    return m_pBuffer->getBuffer();
}

// Replaces the whole text with one character; the zero character makes the string empty. In a
// multibyte string, a sequence that the locale rejects is kept as its first byte alone.
template <class C, int N>
void SString_t<C, N>::fromSChar(char_type c) {
    if (c.getChar() == C(0)) {
        empty();
        return;
    }
    unsigned size = 1;
    if constexpr (N == 0) {
        const int measured = detail::mbCharLength(c.getData().bytes);
        size = measured < 0 ? 1 : static_cast<unsigned>(measured);
    }
    // The old buffer is held here because allocBuffer() overwrites m_pBuffer. It is released last,
    // so the old text survives if the allocation throws.
    SStringBuffer* old = m_pBuffer;
    allocBuffer(N == 0 ? 7 : 2);
    if constexpr (N == 0)
        std::memcpy(m_pBuffer->getBuffer(), c.getData().bytes, size);
    else
        m_pBuffer->getBuffer()[0] = c.getChar();
    terminateBuffer(size);
    ReleaseBuffer(old);
}

// --- Construction and assignment ----------------------------------------------------------

template <class C, int N>
SString_t<C, N>::SString_t(const C* text) : m_pBuffer(GetEmptyBuffer()) {
    // Null and "" both stay on the static empty buffer. For "abc" the code below asks for 4 slots
    // and gets 36 with the spare ones.
    if (text == nullptr || *text == C(0))
        return;
    const uint64_t length = textLength(text);
    allocBuffer(length + 1);
    copyUnits(m_pBuffer->getBuffer(), text, length);
    terminateBuffer(static_cast<unsigned>(length));
}

// Copies exactly n units without looking for a terminator, so units may be a slice from the middle
// of another text. That is how mid() and the trim methods use it.
template <class C, int N>
SString_t<C, N>::SString_t(const C* units, unsigned n) : m_pBuffer(GetEmptyBuffer()) {
    if (n == 0)
        return;
    allocBuffer(uint64_t(n) + 1);
    copyUnits(m_pBuffer->getBuffer(), units, n);
    terminateBuffer(n);
}

template <class C, int N>
SString_t<C, N>::SString_t(char_type c) : m_pBuffer(GetEmptyBuffer()) {
    fromSChar(c);
}

template <class C, int N>
SString_t<C, N>& SString_t<C, N>::operator=(const C* text) {
    if (text == c_units())
        return *this;
    if (text == nullptr || *text == C(0)) {
        empty();
        return *this;
    }
    const uint64_t length = textLength(text);
    // A text inside this string's own buffer stays valid: a shared buffer is kept alive by its
    // other owners, and a sole-owned one does not move since the text is shorter than it.
    copyOnWrite(length);
    // The source may be the tail of this same buffer, so the ranges can overlap: assigning the
    // text at offset 2 of "abcdef" slides "cdef" to the front and sets the length to 4.
    std::memmove(m_pBuffer->getBuffer(), text, length * sizeof(C));
    terminateBuffer(static_cast<unsigned>(length));
    return *this;
}

template <class C, int N>
SString_t<C, N>& SString_t<C, N>::operator=(char_type c) {
    fromSChar(c);
    return *this;
}

// The result is true whenever the call returns, since running out of memory leaves through the
// exception thrown by the assignment.
template <class C, int N>
bool SString_t<C, N>::copyFrom(const C* text) {
    *this = text;
    return true;
}

// Lets go of the buffer instead of cutting the text to length 0, so other owners keep their text.
// Room reserved with setBufferSize() is lost with it.
template <class C, int N>
void SString_t<C, N>::empty() noexcept {
    if (IsEmptyBuffer(m_pBuffer))
        return;
    ReleaseBuffer(m_pBuffer);
    m_pBuffer = GetEmptyBuffer();
}

// --- Appending ----------------------------------------------------------------------------

template <class C, int N>
void SString_t<C, N>::concat(const C* units, unsigned n) {
    // appendInPlace() gets the first try and ends the call when it returns true. The code below
    // deals with the appends that it turns down.
    if (n == 0 || units == nullptr || appendInPlace(units, n))
        return;
    const C* begin = c_units();
    if (units >= begin && units <= begin + m_pBuffer->m_length) {
        // The units lie in this buffer: sharing it makes growth copy it instead of moving it.
        const SString_t keep(*this);
        // growForAppend() switches to a fresh buffer while keep still holds the old one, so units
        // can be read until the copy is done.
        appendUnits(units, n);
        return;
    }
    appendUnits(units, n);
}

// The buffer may move before units is read, so units must not depend on this string being its only
// owner. concat() sees to that.
template <class C, int N>
void SString_t<C, N>::appendUnits(const C* units, unsigned n) {
    const uint32_t length = growForAppend(n);
    C* dst = m_pBuffer->getBuffer() + length;
    if (n == 1)
        *dst = *units;
    else
        copyUnits(dst, units, n);
    terminateBuffer(length + n);
}

template <class C, int N>
void SString_t<C, N>::concat(const iterator& first, const iterator& last) {
    // A null, empty or reversed range appends nothing. Past this test the difference is positive,
    // so the cast to an unsigned type keeps its value.
    if (first.cursor() == nullptr || last.cursor() <= first.cursor())
        return;
    const std::ptrdiff_t n = last - first;
    if (static_cast<uint64_t>(n) > kMaxCapacity)
        throw std::bad_alloc();
    concat(first.cursor(), static_cast<unsigned>(n));
}

template <class C, int N>
SString_t<C, N>& SString_t<C, N>::operator+=(const C* text) {
    if (text == nullptr || *text == C(0))
        return *this;
    const uint64_t n = textLength(text);
    // Tested before the cast below, which would silently drop the high bits of a longer text and
    // append only part of it.
    if (n > kMaxCapacity)
        throw std::bad_alloc();
    concat(text, static_cast<unsigned>(n));
    return *this;
}

// other may be this string itself, since concat() copes with units from its own buffer. Passing
// the stored length saves measuring the text again.
template <class C, int N>
void SString_t<C, N>::appendString(const SString_t& other) {
    concat(other.c_units(), other.unitLength());
}

template <class C, int N>
SString_t<C, N>& SString_t<C, N>::operator+=(char_type c) {
    if (c.getChar() == C(0))
        return *this;
    if constexpr (N == 0) {
        const int size = detail::mbCharLength(c.getData().bytes);
        // A character that the locale rejects is dropped here, whereas fromSChar() keeps its first
        // byte.
        if (size <= 0)
            return *this;
        concat(c.getData().bytes, static_cast<unsigned>(size));
    } else {
        const C unit = c.getChar();
        concat(&unit, 1);
    }
    return *this;
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::operator+(const SString_t& other) const {
    SString_t result(*this);
    result += other;
    return result;
}

template <class C, int N>
void SString_t<C, N>::concatFromAscii(const char* bytes, unsigned n) {
    if (bytes == nullptr || n == 0)
        return;
    // bytes must not point into this string, because the buffer can move here before the loop
    // reads them.
    C* dst = concatAllocHelper(n);
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
    // the unit 0x00E9, not 0xFFE9.
    for (unsigned i = 0; i < n; ++i)
        dst[i] = static_cast<C>(static_cast<unsigned char>(bytes[i]));
}

// --- Positions ----------------------------------------------------------------------------

template <class C, int N>
uint32_t SString_t<C, N>::unitOffsetOf(unsigned charIndex) const noexcept {
    // Turns a character index into a unit offset, with an index past the end giving the length.
    // When N is 1 the two are the same. Otherwise the text is walked from the start: in UTF-8
    // "aéb", index 2 steps over 1 and then 2 bytes and gives 3.
    const uint32_t length = m_pBuffer->m_length;
    if constexpr (N == 1) {
        return std::min<uint32_t>(charIndex, length);
    } else {
        const char* text = c_units();
        uint32_t offset = 0;
        for (unsigned i = 0; i < charIndex && offset < length; ++i)
            offset += static_cast<uint32_t>(detail::mbStep(text + offset));
        return std::min(offset, length);
    }
}

// Differs from the stored length only in multibyte strings: UTF-8 "aéb" has 3 characters in 4
// units. There each call walks the whole text, so keep the result instead of asking again in a
// loop.
template <class C, int N>
unsigned SString_t<C, N>::getNChars() const noexcept {
    if constexpr (N == 1) {
        return m_pBuffer->m_length;
    } else {
        const char* text = c_units();
        const uint32_t length = m_pBuffer->m_length;
        unsigned count = 0;
        for (uint32_t offset = 0; offset < length; ++count)
            offset += static_cast<uint32_t>(detail::mbStep(text + offset));
        return count;
    }
}

// --- Editing by position ------------------------------------------------------------------

namespace {
// The condition text reported when an iterator does not fit the string. insertChars(),
// deleteChars() and setAt() then return without changing anything.
constexpr const char* kForeignPosition = "begin() <= at && at <= end()";
}

template <class C, int N>
void SString_t<C, N>::insertChars(iterator& at, const SString_t& s) {
    const uint32_t k = s.unitLength();
    if (k == 0)
        return;
    if (at.cursor() < c_units() || at.cursor() > c_units() + unitLength()) {
        CORVAK_REPORT(kForeignPosition);
        return;
    }
    // The position is kept as an offset because copyOnWrite() can move the units, after which the
    // iterator's pointer no longer belongs to this string.
    const uint32_t index = static_cast<uint32_t>(at.cursor() - c_units());
    const SString_t keep(s);  // s may be this string; keeping it makes the copy below private
    const uint32_t length = unitLength();
    copyOnWrite(uint64_t(length) + k);
    C* units = m_pBuffer->getBuffer();
    // The tail has to move before the new units are written over its old place. Inserting "XY" at
    // 1 in "abc" moves "bc" from 1 to 3, and the result is "aXYbc" with length 5.
    if (index < length)
        std::memmove(units + index + k, units + index, (length - index) * sizeof(C));
    copyUnits(units + index, keep.c_units(), k);
    terminateBuffer(length + k);
    // Points the caller's iterator into the current buffer, at the first inserted character.
    at = positionAt(index);
}

// unitOffsetOf() stops at the end of the text, so an index that is too large appends instead of
// being reported.
template <class C, int N>
void SString_t<C, N>::insertChars(unsigned index, const SString_t& s) {
    iterator at = positionAt(unitOffsetOf(index));
    insertChars(at, s);
}

// The zero character turns into an empty string here and so inserts nothing.
template <class C, int N>
void SString_t<C, N>::insertChar(iterator& at, char_type c) {
    insertChars(at, SString_t(c));
}

template <class C, int N>
void SString_t<C, N>::insertChar(unsigned index, char_type c) {
    insertChars(index, SString_t(c));
}

template <class C, int N>
void SString_t<C, N>::deleteChars(iterator& at, unsigned count) {
    if (at.cursor() < c_units() || at.cursor() > c_units() + unitLength()) {
        CORVAK_REPORT(kForeignPosition);
        return;
    }
    iterator last(at);
    // The step counts characters and stops at the terminator, so a count that is too large deletes
    // just the rest of the text. The difference below is in units and may be larger than count in
    // a multibyte string.
    last += count;
    const uint64_t k = static_cast<uint64_t>(last - at);
    if (k == 0)
        return;
    const uint32_t index = static_cast<uint32_t>(at.cursor() - c_units());
    const uint32_t length = unitLength();
    if (index + k > length) {
        CORVAK_REPORT("byteN + nBytesToDelete <= nBytesInString");
        return;
    }
    // Unshares without asking for more room. The units pointer is taken only afterwards, as the
    // buffer may be a new one.
    copyOnWrite(0);
    C* units = m_pBuffer->getBuffer();
    // Deleting 2 characters at 1 from "abcdef" moves the 3 units "def" to offset 1 and leaves
    // "adef" with length 4. The iterator then stands on "d", the first character after the gap.
    std::memmove(units + index, units + index + k, (length - index - k) * sizeof(C));
    terminateBuffer(static_cast<unsigned>(length - k));
    at = positionAt(index);
}

template <class C, int N>
void SString_t<C, N>::deleteChars(unsigned index, unsigned count) {
    iterator at = positionAt(unitOffsetOf(index));
    deleteChars(at, count);
}

template <class C, int N>
void SString_t<C, N>::deleteChar(iterator& at) {
    deleteChars(at, 1);
}

template <class C, int N>
void SString_t<C, N>::deleteChar(unsigned index) {
    deleteChars(index, 1);
}

template <class C, int N>
void SString_t<C, N>::setAt(iterator& at, char_type c) {
    const uint32_t length = unitLength();
    if (at.cursor() < c_units() || at.cursor() >= c_units() + length) {
        // The end position (or one outside the text) holds no character to replace.
        CORVAK_REPORT(kForeignPosition);
        return;
    }
    const uint32_t index = static_cast<uint32_t>(at.cursor() - c_units());
    if constexpr (N == 1) {
        // Writing the character that is already there returns early, so a shared buffer is not
        // copied for nothing.
        if (*at.cursor() == c.getChar())
            return;
        copyOnWrite(length);
        m_pBuffer->getBuffer()[index] = c.getChar();
        at = positionAt(index);
    } else {
        if (*at == c)
            return;
        const int newSize = detail::mbCharLength(c.getData().bytes);
        const int oldSize = detail::mbCharLength(at.cursor());
        if (newSize <= 0 || oldSize <= 0) {
            CORVAK_REPORT_MSG("false", "SString::setAt: Cannot set because c is not a valid character in this locale");
            return;
        }
        // The new character may take a different number of bytes. Putting UTF-8 "é" in place of
        // "e" in "hey" gives 3 - 1 + 2 = 4, and "y" moves from offset 2 to 3.
        const uint64_t newLength = uint64_t(length) - oldSize + newSize;
        // Makes room for the longer of the old and new texts, so the move and the copy below both
        // stay inside the buffer. The tail is moved first, since a longer character would
        // overwrite its start.
        copyOnWrite(newLength);
        char* units = m_pBuffer->getBuffer();
        if (oldSize != newSize) {
            std::memmove(units + index + newSize, units + index + oldSize, length - index - oldSize);
            terminateBuffer(static_cast<unsigned>(newLength));
        }
        std::memcpy(units + index, c.getData().bytes, static_cast<std::size_t>(newSize));
        at = positionAt(index);
    }
}

// An index at or past the end becomes the end position, which the iterator form reports and
// refuses. Unlike insertChars(), this never lengthens the string by an index past the end.
template <class C, int N>
void SString_t<C, N>::setAt(unsigned index, char_type c) {
    iterator at = positionAt(unitOffsetOf(index));
    setAt(at, c);
}

// Reserves room ahead of later appends. The text stays the same, and a size below the current
// length neither cuts it nor shrinks the buffer.
template <class C, int N>
void SString_t<C, N>::setBufferSize(unsigned n) {
    copyOnWrite(uint64_t(n) + 1);
}

// --- Comparison ---------------------------------------------------------------------------

template <class C, int N>
bool SString_t<C, N>::operator==(const C* text) const noexcept {
    // Null counts as an empty text. The loop below ends at the first difference or at this
    // string's terminator, so the final comparison decides: "ab" against "abc" compares 0 with "c"
    // and gives false.
    if (text == nullptr)
        return isEmpty();
    const C* own = c_units();
    std::size_t i = 0;
    for (; own[i] != C(0) && own[i] == text[i]; ++i) {
    }
    return own[i] == text[i];
}

// Orders by length first and by content only for equal lengths, so "b" comes before "aa". That
// suits equality tests and lookups, not lists shown to people. Strings that share a buffer are
// equal without a look at their units.
template <class C, int N>
int SString_t<C, N>::compareFast(const SString_t& other) const noexcept {
    const uint32_t length = unitLength();
    const uint32_t otherLength = other.unitLength();
    if (length != otherLength)
        return length < otherLength ? -1 : 1;
    if (m_pBuffer == other.m_pBuffer)
        return 0;
    if constexpr (sizeof(C) == 2) {
        return ucscmp_fast(c_units(), other.c_units(), length);
    } else {
        const int r = std::memcmp(c_units(), other.c_units(), length);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
}

// Plain order by unit value up to the first difference. The units are compared as unsigned, so
// bytes from 0x80 up sort after ASCII, and a prefix sorts before the longer text because its
// terminator is 0.
template <class C, int N>
int SString_t<C, N>::compareBinary(const SString_t& other) const noexcept {
    using U = std::make_unsigned_t<C>;
    const C* a = c_units();
    const C* b = other.c_units();
    for (;; ++a, ++b) {
        const U x = static_cast<U>(*a);
        const U y = static_cast<U>(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

namespace {

int sign(int v) noexcept { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Bytes compared after ASCII case folding, as the classic case-blind byte comparison does.
int asciiCompareNoCase(const char* a, const char* b) noexcept {
    // Stops at the first difference or at the common terminator. The result is a difference, not
    // just a sign: "B" against "d" gives 98 - 100 = -2. The casts are needed because tolower()
    // does not accept negative values other than EOF.
    for (;; ++a, ++b) {
        const int x = std::tolower(static_cast<unsigned char>(*a));
        const int y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

// Takes its texts by value because it folds them in place before collating.
int wideCollateNoCase(std::wstring a, std::wstring b) {
    for (auto& c : a)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    for (auto& c : b)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    // wcscoll() has no return value that stands for an error, so errno is cleared before the call
    // and tested after it. On failure the folded texts are compared by character value instead.
    errno = 0;
    const int r = std::wcscoll(a.c_str(), b.c_str());
    if (errno != 0)
        return sign(a.compare(b));
    return sign(r);
}

} // namespace

// Uses the order of the current locale for wide and multibyte strings, so results can change with
// it, and falls back to compareBinary() when collation sets errno. Strings of single bytes go
// straight to compareBinary(). Only the sign of the result has a meaning common to these paths.
template <class C, int N>
int SString_t<C, N>::compare(const SString_t& other) const {
    if constexpr (sizeof(C) == 2) {
        const std::wstring a = detail::toWideText(c_units(), unitLength());
        const std::wstring b = detail::toWideText(other.c_units(), other.unitLength());
        errno = 0;
        const int r = std::wcscoll(a.c_str(), b.c_str());
        return errno != 0 ? compareBinary(other) : r;
    } else if constexpr (N == 0) {
        errno = 0;
        const int r = std::strcoll(c_units(), other.c_units());
        return errno != 0 ? compareBinary(other) : r;
    } else {
        return compareBinary(other);
    }
}

template <class C, int N>
int SString_t<C, N>::compareNoCase(const SString_t& other) const {
    if constexpr (sizeof(C) == 2) {
        return wideCollateNoCase(detail::toWideText(c_units(), unitLength()),
                                 detail::toWideText(other.c_units(), other.unitLength()));
    } else if constexpr (N == 0) {
        std::wstring a;
        std::wstring b;
        // Both texts must convert, otherwise both are compared as bytes. One side is never wide
        // while the other is not.
        if (!detail::mbToWideText(c_units(), unitLength(), a) ||
            !detail::mbToWideText(other.c_units(), other.unitLength(), b))
            return sign(asciiCompareNoCase(c_units(), other.c_units()));
        return wideCollateNoCase(std::move(a), std::move(b));
    } else {
        return asciiCompareNoCase(c_units(), other.c_units());
    }
}

// --- Search -------------------------------------------------------------------------------

namespace {

// First occurrence of key (keyLength units) in text (textLength units), or null.
template <class C>
const C* searchUnits(const C* text, std::size_t textLength, const C* key, std::size_t keyLength) noexcept {
    if constexpr (sizeof(C) == 1) {
        return static_cast<const C*>(memmem(text, textLength, key, keyLength));
    } else {
        // Look for the key's first unit, then compare the rest there.
        using Traits = std::char_traits<C>;
        // Reads the key without a length test, so keyLength must be at least 1; findFrom() deals
        // with empty keys before it gets here.
        const C first = key[0];
        // The last place where the key still fits: with 5 units of text and a key of 2, offset 3.
        // The loop condition tests the lengths first, so a key longer than the text is never
        // looked for.
        const C* last = text + textLength - keyLength;
        for (const C* p = text; keyLength <= textLength && p <= last; ++p) {
            // Jumps straight to the next candidate. The count covers the starts from p to last
            // inclusive, so the comparison below cannot run past the text.
            p = Traits::find(p, static_cast<std::size_t>(last - p) + 1, first);
            if (p == nullptr)
                return nullptr;
            if (Traits::compare(p + 1, key + 1, keyLength - 1) == 0)
                return p;
        }
        return nullptr;
    }
}

// A multibyte key matches only as whole characters of the locale: a key holding a sequence
// the locale rejects is never found. A valid key's bytes, matched anywhere, are such a match.
bool isWholeMultibyteText(const char* key) noexcept {
    for (const char* p = key; *p != '\0';) {
        const int n = detail::mbCharLength(p);
        if (n < 0)
            return false;
        p += n;
    }
    return true;
}

// The first occurrence of key in the fromLength units at from, or null; an empty key is found
// at once.
template <class C, int N>
const C* findFrom(const C* from, std::size_t fromLength, const C* key, std::size_t keyLength) noexcept {
    if (keyLength == 0)
        return from;
    if constexpr (N == 0) {
        if (!isWholeMultibyteText(key))
            return nullptr;
    }
    return searchUnits(from, fromLength, key, keyLength);
}

} // namespace

// Returns end() when s does not occur and begin() when s is empty. The iterator points into this
// string's buffer, so an edit can leave it stale.
template <class C, int N>
typename SString_t<C, N>::iterator SString_t<C, N>::find(const SString_t& s) const noexcept {
    const C* found = findFrom<C, N>(c_units(), unitLength(), s.c_units(), s.unitLength());
    return found == nullptr ? end() : iterator(found);
}

template <class C, int N>
typename SString_t<C, N>::iterator SString_t<C, N>::findFirst(char_type c) const noexcept {
    return begin().find(c);
}

template <class C, int N>
typename SString_t<C, N>::iterator SString_t<C, N>::findLast(char_type c) const noexcept {
    const C* text = c_units();
    const uint32_t length = unitLength();
    if constexpr (N == 1) {
        const C unit = c.getChar();
        // The test comes before the decrement, so offset 0 is still examined and an empty text
        // skips the loop.
        for (uint32_t i = length; i-- > 0;)
            if (text[i] == unit)
                return iterator(text + i);
        return end();
    } else {
        const C* last = nullptr;
        // Character starts cannot be told reliably from the back of a multibyte text, so it is
        // walked forward and the latest match is remembered.
        for (iterator it = begin(); !it.isAtEnd(); ++it)
            if (*it == c)
                last = it.cursor();
        return last == nullptr ? end() : iterator(last);
    }
}

// An index past the end gives the zero character. In multibyte strings this follows from
// unitOffsetOf(), which stops at the terminator.
template <class C, int N>
typename SString_t<C, N>::char_type SString_t<C, N>::getAt(unsigned index) const noexcept {
    if constexpr (N == 1) {
        return index < unitLength() ? char_type(c_units()[index]) : char_type();
    } else {
        return *positionAt(unitOffsetOf(index));
    }
}

template <class C, int N>
unsigned SString_t<C, N>::getCharIndex(const iterator& at) const noexcept {
    const C* text = c_units();
    const uint32_t length = unitLength();
    if (at.cursor() >= text && at.cursor() <= text + length) {
        if constexpr (N == 1)
            return static_cast<unsigned>(at.cursor() - text);
        unsigned count = 0;
        iterator walk = begin();
        while (walk.cursor() < at.cursor() && !walk.isAtEnd()) {
            ++walk;
            ++count;
        }
        // The walk meets the iterator only if that stands at the start of a character. One
        // pointing into the middle of a character is stepped over, reported, and answered with the
        // number of characters, as is one from outside the text.
        if (walk == at)
            return count;
    }
    CORVAK_REPORT("iter2 == iter");
    return getNChars();
}

// --- Substrings ---------------------------------------------------------------------------

template <class C, int N>
SString_t<C, N> SString_t<C, N>::mid(const iterator& first, const iterator& last) const {
    const C* text = c_units();
    const C* endUnit = text + unitLength();
    // Both ends are pulled into the text, so the other substring methods can pass positions on
    // unchecked. If the end does not lie after the start, the result is empty.
    const C* from = std::clamp(first.cursor(), text, endUnit);
    const C* to = std::clamp(last.cursor(), text, endUnit);
    if (to <= from)
        return SString_t();
    // The whole text is returned as a copy of the string, which shares the buffer instead of
    // duplicating the units.
    if (from == text && to == endUnit)
        return *this;
    return SString_t(from, static_cast<unsigned>(to - from));
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::left(const iterator& at) const {
    return mid(begin(), at);
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::left(unsigned n) const {
    return mid(begin(), positionAt(unitOffsetOf(n)));
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::right(const iterator& at) const {
    return mid(at, end());
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::right(unsigned n) const {
    // Counted in characters to match mid(): for "hello" and n = 2 this is 5 - 2 = 3, which gives
    // "lo".
    const unsigned total = getNChars();
    if (n >= total)
        return *this;
    return mid(total - n);
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::mid(const iterator& at) const {
    return mid(at, end());
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::mid(unsigned index) const {
    return mid(positionAt(unitOffsetOf(index)), end());
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::mid(unsigned index, unsigned count) const {
    iterator first = positionAt(unitOffsetOf(index));
    return mid(first, count);
}

template <class C, int N>
SString_t<C, N> SString_t<C, N>::mid(const iterator& at, unsigned count) const {
    iterator last(at);
    // Stops at the terminator, so any count larger than what remains means the rest of the text.
    last += count;
    return mid(at, last);
}

// --- Trimming and case --------------------------------------------------------------------

namespace {

template <class C, int N>
bool isWhiteSpaceAt(const C* p) noexcept {
    if constexpr (sizeof(C) == 2) {
        return detail::is_space(static_cast<wchar_t>(*p));
    } else if constexpr (N == 1) {
        return std::isspace(static_cast<unsigned char>(*p)) != 0;
    } else {
        // A sequence that cannot be decoded is not white space, so trimming stops there and keeps
        // it.
        wchar_t wc = 0;
        return detail::mbDecode(p, wc) && detail::is_space(wc);
    }
}

// With one unit per character the step is 0 at the terminator, so a position at the end stays
// there.
template <class C, int N>
std::size_t stepAt(const C* p) noexcept {
    if constexpr (N == 0)
        return static_cast<std::size_t>(detail::mbStep(p));
    else
        return *p == C(0) ? 0 : 1;
}

} // namespace

template <class C, int N>
void SString_t<C, N>::trimLeft() {
    const C* text = c_units();
    const C* p = text;
    while (*p != C(0) && isWhiteSpaceAt<C, N>(p))
        p += stepAt<C, N>(p);
    // With nothing to trim the string keeps its buffer, shared or not. Otherwise a new string is
    // built from the remaining units before the old buffer is given up, as p points into it.
    if (p == text)
        return;
    if (*p == C(0)) {
        empty();
        return;
    }
    *this = SString_t(p, static_cast<unsigned>(text + unitLength() - p));
}

template <class C, int N>
void SString_t<C, N>::trimRight() {
    const C* text = c_units();
    const uint32_t length = unitLength();
    const C* keepEnd = text;
    if constexpr (N == 1) {
        keepEnd = text + length;
        while (keepEnd > text && isWhiteSpaceAt<C, N>(keepEnd - 1))
            --keepEnd;
    } else {
        // The multibyte text is scanned forward because its last bytes do not show where a
        // character begins. keepEnd follows the end of the last character that is not white space:
        // in "a b  " it goes to 1, then 3, and stays there.
        for (const C* p = text; *p != C(0);) {
            const std::size_t step = stepAt<C, N>(p);
            if (!isWhiteSpaceAt<C, N>(p))
                keepEnd = p + step;
            p += step;
        }
    }
    if (keepEnd == text + length)
        return;
    if (keepEnd == text) {
        empty();
        return;
    }
    *this = SString_t(text, static_cast<unsigned>(keepEnd - text));
}

template <class C, int N>
void SString_t<C, N>::trim() {
    trimLeft();
    trimRight();
}

namespace {

// Multibyte case change, character by character. A character whose mapped form has another
// byte length takes that length; a sequence the locale rejects, or a mapped form the locale
// cannot encode, stays as it was, so the text and its length always agree.
std::string mapMultibyteCase(const char* text, std::size_t length, bool upper) {
    std::string out;
    out.reserve(length);
    char encoded[MB_LEN_MAX];
    for (std::size_t i = 0; i < length;) {
        const int n = detail::mbCharLength(text + i);
        wchar_t wc = 0;
        // Only one byte is copied here, so scanning resumes at the very next byte and a valid
        // character after a bad one is still mapped.
        if (n <= 0 || !detail::mbDecode(text + i, wc)) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        const wint_t mapped = upper ? std::towupper(static_cast<wint_t>(wc)) : std::towlower(static_cast<wint_t>(wc));
        const int k = detail::mbEncode(static_cast<wchar_t>(mapped), encoded);
        if (k > 0)
            out.append(encoded, static_cast<std::size_t>(k));
        else
            out.append(text + i, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(n);
    }
    return out;
}

} // namespace

template <class C, int N>
void SString_t<C, N>::toUpper() {
    if (isEmpty())
        return;
    if constexpr (N == 0) {
        const std::string mapped = mapMultibyteCase(c_units(), unitLength(), true);
        // If the case change altered nothing, the string keeps its buffer, so one that is shared
        // stays shared.
        if (mapped.size() == unitLength() && std::memcmp(mapped.data(), c_units(), mapped.size()) == 0)
            return;
        *this = SString_t(mapped.data(), static_cast<unsigned>(mapped.size()));
    } else {
        // getString() unshares the buffer before the units are changed in place. The test for an
        // empty string above keeps the loop away from the static empty buffer. Units map one to
        // one here, so the length stays valid.
        C* units = getString();
        const uint32_t length = unitLength();
        for (uint32_t i = 0; i < length; ++i) {
            if constexpr (sizeof(C) == 2)
                units[i] = detail::unitToUpper(units[i]);
            else
                units[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(units[i])));
        }
    }
}

// Takes the same two ways as toUpper(): a multibyte text is rebuilt because its length may change,
// and the others are changed in place after unsharing.
template <class C, int N>
void SString_t<C, N>::toLower() {
    if (isEmpty())
        return;
    if constexpr (N == 0) {
        const std::string mapped = mapMultibyteCase(c_units(), unitLength(), false);
        if (mapped.size() == unitLength() && std::memcmp(mapped.data(), c_units(), mapped.size()) == 0)
            return;
        *this = SString_t(mapped.data(), static_cast<unsigned>(mapped.size()));
    } else {
        C* units = getString();
        const uint32_t length = unitLength();
        for (uint32_t i = 0; i < length; ++i) {
            if constexpr (sizeof(C) == 2)
                units[i] = detail::unitToLower(units[i]);
            else
                units[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(units[i])));
        }
    }
}

// --- Iterators ----------------------------------------------------------------------------

template <class C, int N>
typename SString_t<C, N>::iterator& SString_t<C, N>::iterator::operator++() noexcept {
    if (m_cursor != nullptr)
        m_cursor += stepAt<C, N>(m_cursor);
    return *this;
}

// Moves by characters and stops at the terminator, so n is an upper limit. mid() and deleteChars()
// depend on this for counts that reach past the end.
template <class C, int N>
typename SString_t<C, N>::iterator& SString_t<C, N>::iterator::operator+=(unsigned n) noexcept {
    if (m_cursor == nullptr)
        return *this;
    if constexpr (N == 1) {
        const C* p = m_cursor;
        for (unsigned i = 0; i < n && *p != C(0); ++i)
            ++p;
        m_cursor = p;
    } else {
        for (unsigned i = 0; i < n && *m_cursor != C(0); ++i)
            m_cursor += stepAt<C, N>(m_cursor);
    }
    return *this;
}

template <class C, int N>
typename SString_t<C, N>::char_type SString_t<C, N>::iterator::operator*() const noexcept {
    if (m_cursor == nullptr)
        return char_type();
    if constexpr (N == 1) {
        return char_type(*m_cursor);
    } else {
        const int n = detail::mbCharLength(m_cursor);
        // A single byte, the terminator and a sequence that the locale rejects all come back as
        // the one unit under the cursor.
        if (n <= 1)
            return char_type(*m_cursor);
        // Zeroed first, so the bytes after a short character have a defined value.
        CharData data{};
        std::memcpy(data.bytes, m_cursor, static_cast<std::size_t>(n));
        return char_type(data);
    }
}

template <class C, int N>
typename SString_t<C, N>::iterator SString_t<C, N>::iterator::find(char_type c) const noexcept {
    if (m_cursor == nullptr)
        return *this;
    if constexpr (N == 1) {
        const C unit = c.getChar();
        const C* p = m_cursor;
        if constexpr (sizeof(C) == 1) {
            // strchr() would find the terminator for unit 0, so that case goes straight to the
            // end. A failed search also returns the terminator's position, never a null iterator.
            const C* found = unit == 0 ? nullptr : std::strchr(p, unit);
            return iterator(found != nullptr ? found : p + std::strlen(p));
        } else {
            while (*p != C(0) && *p != unit)
                ++p;
            return iterator(p);
        }
    } else {
        iterator it(*this);
        while (!it.isAtEnd() && !(*it == c))
            ++it;
        return it;
    }
}

template <class C, int N>
typename SString_t<C, N>::iterator SString_t<C, N>::iterator::find(const SString_t& s) const noexcept {
    if (m_cursor == nullptr)
        return *this;
    // An iterator carries no length, so the rest of the text is measured from the cursor. The same
    // number gives the end position to return when s is not found.
    const std::size_t remaining = textLength(m_cursor);
    const C* found = findFrom<C, N>(m_cursor, remaining, s.c_units(), s.unitLength());
    return iterator(found != nullptr ? found : m_cursor + remaining);
}

// The member definitions are in this source file, so code elsewhere can link only against the
// combinations listed here. Using another one takes a further line.
template class SString_t<char, 0>;
template class SString_t<char, 1>;
template class SString_t<char16_t, 1>;

} // namespace CORVAK_NAMESPACE

// When both texts start at a multiple of 4, units are compared in pairs, which halves the number
// of steps for long equal texts.
int ucscmp_fast(const char16_t* a, const char16_t* b, unsigned n) noexcept {
    const bool aligned = (reinterpret_cast<std::uintptr_t>(a) % 4 == 0) && (reinterpret_cast<std::uintptr_t>(b) % 4 == 0);
    if (aligned) {
        // An odd n is rounded up, so n = 3 reads 2 pairs and thus a fourth unit. Both texts must
        // have that unit; in a string it is the terminator.
        const unsigned words = (n + 1) / 2;
        for (unsigned w = 0; w < words; ++w) {
            uint32_t x;
            uint32_t y;
            std::memcpy(&x, a + 2 * w, sizeof x);
            std::memcpy(&y, b + 2 * w, sizeof y);
            if (x == y)
                continue;
            // The pairs are only tested for equality. The order is decided unit by unit, because
            // on a little-endian machine the second unit would weigh more in the 32-bit value.
            const char16_t a0 = a[2 * w];
            const char16_t b0 = b[2 * w];
            if (a0 != b0)
                return a0 < b0 ? -1 : 1;
            // With n = 3 and w = 1 the first units of the pair are equal and 2 * 1 + 1 = 3, so the
            // difference lies in the extra unit and the texts are equal.
            if (2 * w + 1 == n)
                return 0;  // the unit after the n-th does not count
            return a[2 * w + 1] < b[2 * w + 1] ? -1 : 1;
        }
        return 0;
    }
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}
