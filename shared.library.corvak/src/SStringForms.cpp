// SStringForms.cpp — the string template's conversions to and from the other text forms, for
// the three instantiations: 7-bit ASCII <char,1>, locale multibyte <char,0>, UTF-16 <char16_t,1>.
#include <corvak/CodeSets.h>
#include <corvak/SString.h>
#include <corvak/SStringClasses.h>

#include "LibAssert.h"
#include "UtfEngine.h"

#include <cstring>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

// Largest unsigned value, returned by the to... functions when nothing usable was written.
// fromAscii takes the same value as a length to mean "measure the text", while fromUTF8 refuses
// it.
constexpr unsigned kFail = 0xFFFFFFFFu;

// The unit size alone marks UTF-16. For char strings, N separates ASCII (1) from locale multibyte
// (0), which is the remaining case in the if constexpr chains below.
template <class C, int N>
constexpr bool isWide = sizeof(C) == 2;
template <class C, int N>
constexpr bool isAscii = sizeof(C) == 1 && N == 1;

// Locale bytes as UTF-16.
std::u16string localeTo16(const char* bytes) {
    // The first call has no target and just counts the units; the second converts with room for
    // the terminator, which resize then removes from the string's length.
    const unsigned n = CodesetConverter::mbstoucs2(nullptr, bytes, 0);
    std::u16string out(n + 1, u'\0');
    CodesetConverter::mbstoucs2(out.data(), bytes, n + 1);
    out.resize(n);
    return out;
}

// Strict UTF-16 to UTF-8; false on an unpaired surrogate.
bool strictUtf8(const char16_t* text, size_t n, std::string& out) {
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units, so the buffer can't run short. The converter advances dst, and its end position gives
    // the real length.
    out.assign(n * 3 + 1, '\0');
    const char16_t* src = text;
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    if (utfengine::utf16ToUtf8(src, text + n, dst, dst + out.size(), false) != utfengine::Ok)
        return false;
    out.resize(static_cast<size_t>(dst - reinterpret_cast<uint8_t*>(out.data())));
    return true;
}

// Strict UTF-8 to UTF-16; false on an invalid sequence.
bool strictUtf16(const unsigned char* bytes, size_t n, std::u16string& out) {
    // A UTF-8 byte yields at most one UTF-16 unit: even a four-byte sequence makes just two.
    out.assign(n + 1, u'\0');
    const uint8_t* src = bytes;
    char16_t* dst = out.data();
    if (utfengine::utf8ToUtf16(src, bytes + n, dst, dst + out.size(), false) != utfengine::Ok)
        return false;
    out.resize(static_cast<size_t>(dst - out.data()));
    return true;
}

} // namespace

// One byte per unit holds for wide text too, because toAscii writes a single '?' for any unit
// outside ASCII.
template <class C, int N>
unsigned SString_t<C, N>::getNBytesForAscii() const { return unitLength() + 1; }

// Wide text has to be measured by a conversion without a target, since a character may take
// several bytes in the locale. The char forms are copied byte for byte.
template <class C, int N>
unsigned SString_t<C, N>::getNBytesForMBCS() const {
    if constexpr (isWide<C, N>)
        return CodesetConverter::ucs2tombs(nullptr, c_units(), 0) + 1;
    else
        return unitLength() + 1;
}

// The size is in bytes. A locale multibyte text can hold fewer characters than bytes, so its
// UTF-16 units are counted first; the other two forms map unit to unit.
template <class C, int N>
unsigned SString_t<C, N>::getNBytesForUmb() const {
    if constexpr (sizeof(C) == 1 && N == 0)
        return 2 * CodesetConverter::mbstoucs2(nullptr, c_units(), 0) + 2;
    else
        return 2 * unitLength() + 2;
}

template <class C, int N>
unsigned SString_t<C, N>::getNBytesForWChar() const { return getNBytesForUmb(); }

// Locale text is brought to UTF-16 first, because the length function measures UTF-16.
template <class C, int N>
unsigned SString_t<C, N>::getNBytesForUTF8() const {
    if constexpr (isWide<C, N>)
        return CUTFConverter::UTF16ToUTF8Length(c_units());
    else if constexpr (isAscii<C, N>)
        return unitLength() + 1;
    else
        return CUTFConverter::UTF16ToUTF8Length(localeTo16(c_units()).c_str());
}

// Returns the bytes written, terminator included, or kFail for a null or too small buffer. Units
// outside ASCII don't fail the call: they become '?', and a surrogate pair therefore gives two.
template <class C, int N>
unsigned SString_t<C, N>::toAscii(char* out, unsigned size) const {
    const uint32_t length = unitLength();
    // The sum is done in 64 bits, where adding one to the largest 32-bit length can't wrap to 0
    // and let a tiny buffer pass.
    if (out == nullptr || uint64_t(size) < uint64_t(length) + 1)
        return kFail;
    const C* p = c_units();
    unsigned i = 0;
    bool reported = false;
    for (; i < length && i + 1 < size; ++i) {
        const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<C>>(p[i]));
        if (u < 128) {
            out[i] = static_cast<char>(u);
        } else {
            out[i] = '?';
            // One report per call is enough, however many units are replaced.
            if (!reported)
                CORVAK_REPORT_MSG("false", "Not a valid ASCII string in SString");
            reported = true;
        }
    }
    out[i] = 0;
    return i + 1;
}

// Success returns the bytes used with the terminator. A buffer that is too small is signalled
// differently by form: wide text returns size + 1, char text writes nothing and returns kFail.
// Comparing the result with size catches both.
template <class C, int N>
unsigned SString_t<C, N>::toMBCS(char* out, unsigned size) const {
    if constexpr (isWide<C, N>) {
        if (out == nullptr) {
            CORVAK_REPORT("outBuffer!=NULL");
            return kFail;
        }
        // Measured separately because the count from the second call doesn't tell whether the text
        // was cut.
        const unsigned needed = CodesetConverter::ucs2tombs(nullptr, c_units(), 0) + 1;
        const unsigned written = CodesetConverter::ucs2tombs(out, c_units(), size);
        // A cut output is signalled by a result above size.
        return needed <= size ? written + 1 : size + 1;
    } else {
        if (out == nullptr) {
            CORVAK_REPORT("outBuffer != 0");
            return kFail;
        }
        const uint32_t used = unitLength() + 1;
        if (size < used) {
            CORVAK_REPORT("nBytesInBuffer >= nBytesUsed");
            return kFail;
        }
        std::memcpy(out, c_units(), used);
        return used;
    }
}

// Takes the size in bytes but returns a count of UTF-16 units with the terminator. Seven bytes
// give room for three units, so at most two characters of one unit each fit. A text that doesn't
// fit writes nothing and returns kFail.
template <class C, int N>
unsigned SString_t<C, N>::toUmb(char16_t* out, unsigned size) const {
    if (out == nullptr) {
        CORVAK_REPORT("outBuffer!=NULL");
        return kFail;
    }
    const unsigned room = size / 2;
    if constexpr (isWide<C, N>) {
        // Equality fails as well, since one unit must remain for the terminator.
        if (unitLength() >= room)
            return kFail;
        return CodesetConverter::wcstoucs2(out, c_units(), room) + 1;
    } else if constexpr (isAscii<C, N>) {
        if (uint64_t(size) < 2 * uint64_t(unitLength()) + 2)
            return kFail;
        // The step through unsigned char keeps a byte such as 0xE9 at 0x00E9; a signed char would
        // widen to 0xFFE9.
        for (uint32_t i = 0; i < unitLength(); ++i)
            out[i] = static_cast<unsigned char>(c_units()[i]);
        out[unitLength()] = 0;
        return unitLength() + 1;
    } else {
        const unsigned needed = CodesetConverter::mbstoucs2(nullptr, c_units(), 0);
        if (needed >= room)
            return kFail;
        return CodesetConverter::mbstoucs2(out, c_units(), room) + 1;
    }
}

// The returned count includes the terminator for the ASCII form and leaves it out for the other
// two: "abc" gives 4 and 3. The terminator is written in each case and must fit.
template <class C, int N>
unsigned SString_t<C, N>::toUTF8(unsigned char* out, unsigned size) const {
    if (out == nullptr)
        return kFail;
    if constexpr (isAscii<C, N>) {
        if (size < unitLength() + 1)
            return kFail;
        std::memcpy(out, c_units(), unitLength() + 1);
        return unitLength() + 1;
    } else {
        // Converted into a temporary first, so an unpaired surrogate or a short buffer leaves out
        // untouched.
        std::string utf8;
        bool ok;
        if constexpr (isWide<C, N>) {
            ok = strictUtf8(c_units(), unitLength(), utf8);
        } else {
            const std::u16string units = localeTo16(c_units());
            ok = strictUtf8(units.data(), units.size(), utf8);
        }
        if (!ok || utf8.size() + 1 > size)
            return kFail;
        std::memcpy(out, utf8.c_str(), utf8.size() + 1);
        return static_cast<unsigned>(utf8.size());
    }
}

// Reads up to n bytes or the first NUL, so with an explicit n the bytes need no terminator. Null
// gives an empty string. Bytes of 128 and up are taken over without a check, and the function
// returns true in all cases.
template <class C, int N>
bool SString_t<C, N>::fromAscii(const char* bytes, unsigned n) {
    if (n == kFail)
        n = bytes ? static_cast<unsigned>(std::strlen(bytes)) : 0;
    // Collected apart and assigned at the end, so the source may lie in this string's own buffer.
    std::basic_string<C> units;
    for (unsigned i = 0; bytes != nullptr && i < n && bytes[i] != 0; ++i)
        units += static_cast<C>(static_cast<unsigned char>(bytes[i]));
    *this = SString_t(units.c_str());
    return true;
}

// Null is reported and treated as empty text. The ASCII form checks all bytes before it assigns,
// so a refused text leaves the old contents in place; the locale form takes the bytes as they are.
template <class C, int N>
bool SString_t<C, N>::fromMBCS(const char* text) {
    if (text == nullptr) {
        CORVAK_REPORT("inBuffer != 0");
        text = "";
    }
    if constexpr (isWide<C, N>) {
        *this = SString_t(localeTo16(text).c_str());
        return true;
    } else if constexpr (isAscii<C, N>) {
        for (const char* p = text; *p; ++p)
            if (static_cast<unsigned char>(*p) >= 128) {
                CORVAK_REPORT_MSG("false", "Not a valid ASCII string in MBCS");
                return false;
            }
        *this = SString_t(text);
        return true;
    } else {
        *this = SString_t(text);
        return true;
    }
}

// Mirrors fromMBCS for UTF-16 input. The ASCII form refuses any unit above 127 and keeps its old
// contents then.
template <class C, int N>
bool SString_t<C, N>::fromUmb(const char16_t* text) {
    if (text == nullptr) {
        CORVAK_REPORT("inBuffer != 0");
        text = u"";
    }
    if constexpr (isWide<C, N>) {
        *this = SString_t(text);
        return true;
    } else if constexpr (isAscii<C, N>) {
        std::string bytes;
        for (const char16_t* p = text; *p; ++p) {
            if (*p > 127) {
                CORVAK_REPORT_MSG("false", "Not a valid ASCII string in Umb");
                return false;
            }
            bytes += static_cast<char>(*p);
        }
        *this = SString_t(bytes.c_str());
        return true;
    } else {
        // Counts the bytes first, then converts with one more for the terminator, as localeTo16
        // does in the other direction.
        const unsigned n = CodesetConverter::ucs2tombs(nullptr, text, 0);
        std::string bytes(n + 1, '\0');
        CodesetConverter::ucs2tombs(bytes.data(), text, n + 1);
        bytes.resize(n);
        *this = SString_t(bytes.c_str());
        return true;
    }
}

template <class C, int N>
bool SString_t<C, N>::fromUChar(const char16_t* units, unsigned sizeInBytes) {
    // The units up to size / 2 or a NUL unit: the string's own terminator marks its end.
    std::u16string text;
    // The size is in bytes, and an odd last byte is ignored. Null units give an empty string
    // without a report, because fromUmb receives a valid empty text.
    for (unsigned i = 0; units != nullptr && i < sizeInBytes / 2 && units[i] != 0; ++i)
        text += units[i];
    return fromUmb(text.c_str());
}

template <class C, int N>
bool SString_t<C, N>::fromWChar(const char16_t* text) {
    // The ASCII form checks here so that the report names the WChar source; fromUmb would
    // otherwise refuse the same text under its own name. Replacing null here also avoids a second
    // report there.
    if constexpr (isAscii<C, N>) {
        if (text == nullptr) {
            CORVAK_REPORT("inBuffer != 0");
            text = u"";
        }
        for (const char16_t* p = text; *p; ++p)
            if (*p > 127) {
                CORVAK_REPORT_MSG("false", "Not a valid ASCII string in WChar");
                return false;
            }
    }
    return fromUmb(text);
}

// Validates n bytes as strict UTF-8, goes through UTF-16 and stores by fromUmb, which ends at the
// first NUL. A length of 0 empties the string, even with null bytes. After invalid UTF-8 the wide
// form is empty, while the char forms keep their old contents.
template <class C, int N>
bool SString_t<C, N>::fromUTF8(const unsigned char* bytes, unsigned n) {
    if constexpr (isWide<C, N>)
        empty();  // a failing conversion leaves the string empty
    if (n == kFail) {
        CORVAK_REPORT("0");
        return false;
    }
    std::u16string units;
    if (n > 0 && (bytes == nullptr || !strictUtf16(bytes, n, units)))
        return false;
    return fromUmb(units.c_str());
}

// A null text counts as length 0, so it empties the string and returns true.
template <class C, int N>
bool SString_t<C, N>::fromUTF8(const unsigned char* text) {
    return fromUTF8(text, text ? static_cast<unsigned>(std::strlen(reinterpret_cast<const char*>(text))) : 0u);
}

// Takes text of the opposite width: char for the wide string, char16_t for the two char strings.
// Null is handled here because fromMBCS and fromUmb would report it, while this function treats it
// as an ordinary empty text.
template <class C, int N>
bool SString_t<C, N>::copyFrom(const other_unit_type* text) {
    if (text == nullptr || (sizeof(other_unit_type) == 1 && *text == 0)) {
        empty();
        return true;
    }
    if constexpr (sizeof(C) == 2)
        return fromMBCS(text);
    else
        return fromUmb(text);
}

// With copy false the source is ignored and the string stays empty; the two constructors below
// follow the same rule.
SAsciiString::SAsciiString(const SAnsiString& text, bool copy) {
    if (copy)
        concatFromAsciiCharacters(static_cast<const char*>(text), text.getNChars());
}

SAsciiString::SAsciiString(const SWCharString& text, bool copy) {
    if (copy)
        concatFromAsciiCharacters(static_cast<const char16_t*>(text), text.getNChars());
}

SAsciiString::SAsciiString(const SUmbString& text, bool copy) {
    if (copy)
        concatFromAsciiCharacters(static_cast<const char16_t*>(text), text.getNChars());
}

// Appends up to n bytes or the first NUL, whichever comes first, so the source needs no terminator
// within n. Values are not checked to be ASCII.
void SAsciiString::concatFromAsciiCharacters(const char* bytes, unsigned n) {
    if (bytes != nullptr && n > 0)
        concat(bytes, static_cast<unsigned>(::strnlen(bytes, n)));
}

void SAsciiString::concatFromAsciiCharacters(const char16_t* units, unsigned n) {
    std::string bytes;
    // Keeps the low byte of each unit, so the caller must pass ASCII: U+0141 would arrive as 'A',
    // where fromUmb refuses it.
    for (unsigned i = 0; units != nullptr && i < n && units[i] != 0; ++i)
        bytes += static_cast<char>(units[i] & 0xFF);
    if (!bytes.empty())
        concat(bytes.c_str(), static_cast<unsigned>(bytes.size()));
}

// The template members are defined in a source file, so other sources can link only to the ones
// instantiated here. A new conversion member has to be added to this list.
#define CORVAK_FORMS_INSTANTIATE(C, N)                                                   \
    template unsigned SString_t<C, N>::getNBytesForAscii() const;                         \
    template unsigned SString_t<C, N>::getNBytesForMBCS() const;                          \
    template unsigned SString_t<C, N>::getNBytesForUmb() const;                           \
    template unsigned SString_t<C, N>::getNBytesForWChar() const;                         \
    template unsigned SString_t<C, N>::getNBytesForUTF8() const;                          \
    template unsigned SString_t<C, N>::toAscii(char*, unsigned) const;                    \
    template unsigned SString_t<C, N>::toMBCS(char*, unsigned) const;                     \
    template unsigned SString_t<C, N>::toUmb(char16_t*, unsigned) const;                  \
    template unsigned SString_t<C, N>::toUTF8(unsigned char*, unsigned) const;            \
    template bool SString_t<C, N>::fromAscii(const char*, unsigned);                      \
    template bool SString_t<C, N>::fromMBCS(const char*);                                 \
    template bool SString_t<C, N>::fromUmb(const char16_t*);                              \
    template bool SString_t<C, N>::fromUChar(const char16_t*, unsigned);                  \
    template bool SString_t<C, N>::fromWChar(const char16_t*);                            \
    template bool SString_t<C, N>::fromUTF8(const unsigned char*, unsigned);              \
    template bool SString_t<C, N>::fromUTF8(const unsigned char*);                        \
    template bool SString_t<C, N>::copyFrom(const SString_t<C, N>::other_unit_type*);

// One line per string form; a further combination of unit and N needs its own.
CORVAK_FORMS_INSTANTIATE(char, 0)
CORVAK_FORMS_INSTANTIATE(char, 1)
CORVAK_FORMS_INSTANTIATE(char16_t, 1)

} // namespace CORVAK_NAMESPACE
