// SString.h — SString_t, the string template every string of the library is made from.
//
// A string object is one pointer to a shared, reference-counted, copy-on-write buffer. Copies
// share the buffer; the first change through a string whose buffer is shared gives that string
// a private copy. Empty strings share one static buffer per instantiation and allocate nothing.
//
// Invariants (every member keeps them):
//  1. The pointer is never null: it names an allocated buffer or the static empty buffer.
//  2. The empty buffer is the only one whose capacity is all bits set; it is never counted,
//     written or freed.
//  3. An allocated buffer has length < capacity, and the unit at index length is 0.
//  4. A buffer whose count is above 1 is never written: every changing member, getString
//     included, first reaches sole ownership (copyOnWrite or a copying branch of concat).
//  5. Lengths and capacities are 32-bit; a size that cannot be represented throws
//     std::bad_alloc, never wraps to a smaller buffer.
//
// Errors: allocation failure and unrepresentable sizes throw std::bad_alloc; the other misuses
// (a position outside the text, a character invalid in the current locale) are reported through
// SAssert and leave the string unchanged.
//
// C is the unit type, N the width flag: <char,0> multibyte text of the C library's current
// locale, where one character takes 1 to 6 bytes and a byte sequence mblen rejects counts as one
// character of one byte; <char,1> 7-bit ASCII; <char16_t,1> UTF-16, one unit one character.
#pragma once

#include <type_traits>

#include <corvak/CorvakBuild.h>
#include <corvak/SChar.h>
#include <corvak/SInterlocked.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace CORVAK_NAMESPACE {

class CUTFConverter;

template <class C, int N>
class CORVAK_API SString_t {
    // The UTF converter decodes straight into a string's own buffer.
    friend class CUTFConverter;

public:
    using unit_type = C;
    using char_type = SChar_t<C, N>;

    // The shared buffer: one heap block holding the header and then capacity units.
    struct SStringBuffer {
        SInterlockedInt32s m_refCount;  // string objects that point here; -1 on the empty buffer
        uint32_t m_length;              // units in use, the terminator not counted
        uint32_t m_capacity;            // unit slots after the header, the terminator's included

        constexpr SStringBuffer() noexcept : m_refCount(0), m_length(0), m_capacity(0) {}
        constexpr SStringBuffer(int32_t count, uint32_t length, uint32_t capacity) noexcept
            : m_refCount(count), m_length(length), m_capacity(capacity) {}
        SStringBuffer(const SStringBuffer& other) noexcept
            : m_refCount(other.m_refCount.read()), m_length(other.m_length), m_capacity(other.m_capacity) {}
        SStringBuffer& operator=(const SStringBuffer& other) noexcept {
            m_refCount.initialize(other.m_refCount.read());
            m_length = other.m_length;
            m_capacity = other.m_capacity;
            return *this;
        }
        void Initialize() noexcept {
            m_refCount.initialize(1);
            m_length = 0;
            m_capacity = 0;
        }
        C* getBuffer() noexcept { return reinterpret_cast<C*>(this + 1); }
        const C* getBuffer() const noexcept { return reinterpret_cast<const C*>(this + 1); }
    };
    static_assert(sizeof(SStringBuffer) == 12);

    // A position in a string: one pointer to a unit of its buffer. It holds no reference; any
    // change of the string invalidates it, except that the editing members re-point the iterator
    // they receive by reference.
    class iterator {
    public:
        iterator() noexcept = default;
        explicit iterator(const SString_t& s) noexcept : m_cursor(s.c_units()) {}
        explicit iterator(const C* cursor) noexcept : m_cursor(cursor) {}

        // To the next character (a whole multibyte character; a rejected byte is one).
        iterator& operator++() noexcept;
        // n characters forward, stopping at the terminator.
        iterator& operator+=(unsigned n) noexcept;
        // The character here (NUL at the end).
        char_type operator*() const noexcept;

        bool isAtEnd() const noexcept { return m_cursor == nullptr || *m_cursor == C(0); }
        bool operator!() const noexcept { return isAtEnd(); }
        explicit operator bool() const noexcept { return !isAtEnd(); }

        bool operator==(const iterator& o) const noexcept { return m_cursor == o.m_cursor; }
        bool operator!=(const iterator& o) const noexcept { return m_cursor != o.m_cursor; }
        bool operator<(const iterator& o) const noexcept { return m_cursor < o.m_cursor; }
        bool operator<=(const iterator& o) const noexcept { return m_cursor <= o.m_cursor; }
        bool operator>(const iterator& o) const noexcept { return m_cursor > o.m_cursor; }
        bool operator>=(const iterator& o) const noexcept { return m_cursor >= o.m_cursor; }
        // Distance in units (bytes for the 8-bit forms).
        std::ptrdiff_t operator-(const iterator& o) const noexcept { return m_cursor - o.m_cursor; }

        // From here, the next position holding c, or the terminator.
        iterator find(char_type c) const noexcept;
        // From here, the next occurrence of s's text, or the terminator; a null position stays null.
        iterator find(const SString_t& s) const noexcept;

        const C* cursor() const noexcept { return m_cursor; }

    private:
        const C* m_cursor = nullptr;
    };

    // --- Construction, assignment, destruction --------------------------------------------
    SString_t() noexcept : m_pBuffer(GetEmptyBuffer()) {}
    // Null or "" gives the empty buffer; otherwise a copy in a new buffer (capacity length + 33).
    SString_t(const C* text);
    SString_t(const SString_t& other) noexcept : m_pBuffer(other.m_pBuffer) { addRef(m_pBuffer); }
    // A one-character string; NUL gives the empty string.
    SString_t(char_type c);
    ~SString_t() { releaseBuffer(); }

    SString_t& operator=(const SString_t& other) noexcept {
        setBuffer(other.m_pBuffer);
        return *this;
    }
    SString_t& operator=(const C* text);
    SString_t& operator=(char_type c);
    // As operator=; true.
    bool copyFrom(const C* text);
    // Back to the empty buffer.
    void empty() noexcept;

    // --- Appending ---------------------------------------------------------------------------
    // Appends n units; the caller guarantees n units without a NUL among them.
    void concat(const C* units, unsigned n);
    // Appends the units between two positions.
    void concat(const iterator& first, const iterator& last);
    SString_t& operator+=(const C* text);
    SString_t& operator+=(const SString_t& other) {
        if (!appendInPlace(other.c_units(), other.m_pBuffer->m_length))
            appendString(other);
        return *this;
    }
    // A NUL character appends nothing; so does a multibyte character mblen rejects.
    SString_t& operator+=(char_type c);
    SString_t operator+(const SString_t& other) const;
    // Appends n 7-bit bytes as n units.
    void concatFromAscii(const char* bytes, unsigned n);

    // --- Editing by position -----------------------------------------------------------------
    // The index forms advance from the start by the index, stopping at the end; the iterator
    // forms re-point `at` into the (possibly new) buffer at the same index.
    void insertChars(iterator& at, const SString_t& s);
    void insertChars(unsigned index, const SString_t& s);
    void insertChar(iterator& at, char_type c);
    void insertChar(unsigned index, char_type c);
    // Deletes count characters; a count reaching past the end deletes up to the end.
    void deleteChars(iterator& at, unsigned count);
    void deleteChars(unsigned index, unsigned count);
    void deleteChar(iterator& at);
    void deleteChar(unsigned index);
    // Replaces the character at a position inside the text (the end position is refused).
    void setAt(iterator& at, char_type c);
    void setAt(unsigned index, char_type c);

    // Makes the buffer private with room for at least n units besides the terminator.
    void setBufferSize(unsigned n);

    // --- Queries -------------------------------------------------------------------------------
    bool isEmpty() const noexcept { return m_pBuffer->m_length == 0; }
    // Characters: the length for N = 1, the characters of the current locale for N = 0.
    unsigned getNChars() const noexcept;
    operator const C*() const noexcept { return m_pBuffer->getBuffer(); }

    // Exact: lengths equal and every unit equal.
    bool operator==(const SString_t& other) const noexcept {
        const uint32_t length = m_pBuffer->m_length;
        return length == other.m_pBuffer->m_length &&
               (m_pBuffer == other.m_pBuffer ||
                std::memcmp(m_pBuffer->getBuffer(), other.m_pBuffer->getBuffer(), length * sizeof(C)) == 0);
    }
    bool operator!=(const SString_t& other) const noexcept { return !(*this == other); }
    // A null text equals the empty string; otherwise units compared up to the terminators.
    bool operator==(const C* text) const noexcept;
    bool operator!=(const C* text) const noexcept { return !(*this == text); }

    // The fast order: the shorter string first, equal lengths unit by unit as unsigned numbers.
    // Not alphabetical ("b" < "aa") and independent of the locale; the order of every ordered
    // container keyed by these strings.
    int compareFast(const SString_t& other) const noexcept;
    bool operator<(const SString_t& other) const noexcept { return compareFast(other) < 0; }
    bool operator<=(const SString_t& other) const noexcept { return compareFast(other) <= 0; }
    bool operator>(const SString_t& other) const noexcept { return compareFast(other) > 0; }
    bool operator>=(const SString_t& other) const noexcept { return compareFast(other) >= 0; }

    // Collation in the current locale (binary when collation fails); ASCII: binary, -1/0/1.
    int compare(const SString_t& other) const;
    // Collation without regard to case, -1/0/1 (ASCII: byte difference after folding).
    int compareNoCase(const SString_t& other) const;
    // Unit by unit as unsigned numbers up to the first difference or terminator: -1, 0 or 1.
    int compareBinary(const SString_t& other) const noexcept;

    iterator begin() const noexcept { return iterator(c_units()); }
    iterator end() const noexcept { return iterator(c_units() + m_pBuffer->m_length); }
    // The first or last character equal to c, or the end iterator.
    iterator findFirst(char_type c) const noexcept;
    iterator findLast(char_type c) const noexcept;
    // The first occurrence of s's text, or the end iterator; an empty s is found at the start.
    iterator find(const SString_t& s) const noexcept;

    // The character at a character index; at or beyond the end the NUL character.
    char_type getAt(unsigned index) const noexcept;
    char_type getAt(const iterator& at) const noexcept { return *at; }
    // Characters before the position; a foreign position asserts and gives getNChars().
    unsigned getCharIndex(const iterator& at) const noexcept;

    // Substrings; counts and indexes are characters, clamped to the end of the text.
    SString_t left(const iterator& at) const;
    SString_t left(unsigned n) const;
    SString_t right(const iterator& at) const;
    // The last n characters; the whole string (sharing its buffer) when n covers it.
    SString_t right(unsigned n) const;
    SString_t mid(const iterator& at) const;
    SString_t mid(unsigned index) const;
    SString_t mid(unsigned index, unsigned count) const;
    SString_t mid(const iterator& at, unsigned count) const;
    SString_t mid(const iterator& first, const iterator& last) const;

    // Remove leading / trailing white space; unchanged text keeps its buffer.
    void trimLeft();
    void trimRight();
    void trim();

    // Case of the whole text in place, by the C library's rules for the current locale.
    void toUpper();
    void toLower();

    // The text in other forms. Byte forms: char; 16-bit forms (Umb, UChar, WChar): char16_t;
    // UTF8: unsigned char. getNBytesFor*: bytes of a copy, terminator included. to*: writes the
    // form and its terminator into size bytes, returns what was written with the terminator
    // (bytes, or 16-bit units), all bits set on failure; toUTF8 of the 16-bit and multibyte
    // texts counts without the terminator. from*: replaces the content; false on failure.
    unsigned getNBytesForAscii() const;
    unsigned getNBytesForMBCS() const;
    unsigned getNBytesForUmb() const;
    unsigned getNBytesForUChar() const { return getNBytesForUmb(); }
    unsigned getNBytesForWChar() const;
    unsigned getNBytesForUTF8() const;
    unsigned toAscii(char* out, unsigned size) const;
    unsigned toMBCS(char* out, unsigned size) const;
    unsigned toUmb(char16_t* out, unsigned size) const;
    unsigned toUChar(char16_t* out, unsigned size) const { return toUmb(out, size); }
    unsigned toWChar(char16_t* out, unsigned size) const { return toUmb(out, size); }
    unsigned toUTF8(unsigned char* out, unsigned size) const;
    bool fromAscii(const char* bytes, unsigned n = 0xFFFFFFFFu);
    bool fromMBCS(const char* text);
    bool fromUmb(const char16_t* text);
    bool fromUChar(const char16_t* units, unsigned sizeInBytes);
    bool fromWChar(const char16_t* text);
    bool fromUTF8(const unsigned char* bytes, unsigned n);
    bool fromUTF8(const unsigned char* text);
    // Text of the other unit width: null (or "" for 8-bit text) empties the string; otherwise
    // fromMBCS (8-bit text into a 16-bit string) or fromUmb (16-bit text into an 8-bit one).
    using other_unit_type = std::conditional_t<sizeof(C) == 1, char16_t, char>;
    bool copyFrom(const other_unit_type* text);

protected:
    // A new buffer holding the first n units; the caller guarantees no NUL among them.
    SString_t(const C* units, unsigned n);

    // The writable units; the buffer is made private first (the empty string stays on the
    // empty buffer, whose single terminator must not be written).
    C* getString();
    const C* c_units() const noexcept { return m_pBuffer->getBuffer(); }
    uint32_t unitLength() const noexcept { return m_pBuffer->m_length; }
    const SStringBuffer* bufferHeader() const noexcept { return m_pBuffer; }

    // Unit n = 0 and length = n, no checks; the caller owns a private buffer.
    void terminateBuffer(unsigned n) noexcept;
    // Points to a new buffer of capacity n + 32 (n already counts the terminator).
    void allocBuffer(uint64_t n);
    void releaseBuffer() noexcept;
    static void ReleaseBuffer(SStringBuffer* buffer) noexcept;
    void setBuffer(SStringBuffer* buffer) noexcept {
        if (buffer == m_pBuffer)
            return;
        addRef(buffer);
        ReleaseBuffer(m_pBuffer);
        m_pBuffer = buffer;
    }
    // Makes the buffer private and large enough for max(n, length) units besides the terminator.
    void copyOnWrite(uint64_t n);
    // Grows like concat and sets the length to length + n; the caller writes exactly n units
    // at the returned position. n = 0 gives null.
    C* concatAllocHelper(unsigned n);
    void fromSChar(char_type c);
    static SStringBuffer* GetEmptyBuffer() noexcept { return &s_emptyBuffer.header; }
    static bool IsEmptyBuffer(const SStringBuffer* buffer) noexcept { return buffer->m_capacity == kEmptyCapacity; }
    static const C* getCursor(const iterator& it) noexcept { return it.cursor(); }

private:
    static constexpr uint32_t kEmptyCapacity = 0xFFFFFFFFu;

    struct EmptyBufferStorage {
        SStringBuffer header;
        uint32_t terminator;  // serves as the terminator for either unit width
    };
    static EmptyBufferStorage s_emptyBuffer;

    static void addRef(SStringBuffer* buffer) noexcept {
        if (!IsEmptyBuffer(buffer))
            buffer->m_refCount.exchangeInc();
    }
    bool isShared() const noexcept { return m_pBuffer->m_refCount.readAcquire() != 1; }
    // The buffer after `at` moved to `index` of the current buffer.
    iterator positionAt(unsigned index) const noexcept { return iterator(c_units() + index); }
    // Units from the start to the character index (clamped to the end).
    uint32_t unitOffsetOf(unsigned charIndex) const noexcept;
    // Grows or unshares for n more units; returns the old length.
    uint32_t growForAppend(uint32_t n);
    // Appends n units that do not lie in this string's buffer.
    void appendUnits(const C* units, unsigned n);
    void appendString(const SString_t& other);
    // The common append: a sole owner with room copies the units straight in. False when the
    // general path must decide (sharing, growth, nothing to append, units in this buffer).
    bool appendInPlace(const C* units, uint32_t n) noexcept {
        SStringBuffer* buffer = m_pBuffer;
        const uint64_t length = buffer->m_length;
        C* own = buffer->getBuffer();
        if (n == 0 || length + n + 1 > buffer->m_capacity || buffer->m_capacity == kEmptyCapacity ||
            (units >= own && units <= own + length) || buffer->m_refCount.readAcquire() != 1)
            return false;
        std::memcpy(own + length, units, n * sizeof(C));
        own[length + n] = C(0);
        buffer->m_length = static_cast<uint32_t>(length + n);
        return true;
    }

    SStringBuffer* m_pBuffer;
};

#if !defined(CORVAK_INSTANTIATING_SSTRING)
extern template class SString_t<char, 0>;
extern template class SString_t<char, 1>;
extern template class SString_t<char16_t, 1>;
#endif

} // namespace CORVAK_NAMESPACE

// Unit comparison: -1, 0 or 1 by the first differing unit as unsigned 16-bit numbers. On
// pointers aligned to 4 bytes the n units are compared whatever they hold, NUL units included;
// otherwise units are compared one by one up to a difference or a common NUL and n is not used.
CORVAK_API int ucscmp_fast(const char16_t* a, const char16_t* b, unsigned n) noexcept;
