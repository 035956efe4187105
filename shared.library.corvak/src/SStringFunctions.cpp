// SStringFunctions.cpp — bounded copy and concatenation into caller arrays, multibyte case
// change in place, and SplitString.
#include <corvak/SStringFunctions.h>

#include "CharClass.h"
#include "LibAssert.h"
#include "Multibyte.h"

#include <climits>
#include <cstring>
#include <cwctype>
#include <vector>

namespace CORVAK_NAMESPACE {

namespace {

// Copies until a NUL, n units or size - 1 units, whichever comes first, and terminates;
// size 0 writes nothing.
template <class C>
void boundedCopy(C* dst, unsigned size, const C* src, unsigned n) noexcept {
    // This test has to come before size - 1 is formed, because with size 0 the unsigned
    // subtraction would wrap to a huge limit.
    if (size == 0 || dst == nullptr)
        return;
    unsigned i = 0;
    // One unit is held back for the terminator: size 4, n 10 and "abcdef" give limit 3, so "abc"
    // is copied and the NUL lands in dst[3].
    const unsigned limit = std::min(n, size - 1);
    if (src != nullptr)
        for (; i < limit && src[i] != C(0); ++i)
            dst[i] = src[i];
    dst[i] = C(0);
}

template <class C>
std::size_t unitsOf(const C* text) noexcept {
    return std::char_traits<C>::length(text);
}

// Finds the end of the text already in dst and appends up to n units there, then a NUL. The caller
// must supply a terminated dst with room for the addition: "ab" plus "cdef" with n 3 becomes
// "abcde".
template <class C>
void concatBounded(C* dst, const C* src, unsigned n) noexcept {
    if (dst == nullptr || src == nullptr)
        return;
    C* end = dst + unitsOf(dst);
    unsigned i = 0;
    for (; i < n && src[i] != C(0); ++i)
        end[i] = src[i];
    end[i] = C(0);
}

// Goes from multibyte to wchar_t, changes case there and encodes back over c without adding a
// terminator. The new form can be longer than the old one, so c needs room for it; mapCaseText
// passes a scratch array of MB_LEN_MAX bytes for this reason.
bool mapCaseChar(char* c, unsigned* newSize, bool upper) noexcept {
    wchar_t wc = 0;
    if (c == nullptr || !detail::mbDecode(c, wc)) {
        CORVAK_REPORT_MSG("false", upper ? "MakeUpperCaseChar: Fail to convert to wchar_t"
                                         : "MakeLowerCaseChar: Fail to convert to wchar_t");
        return false;
    }
    const wint_t mapped = upper ? std::towupper(static_cast<wint_t>(wc)) : std::towlower(static_cast<wint_t>(wc));
    char encoded[MB_LEN_MAX];
    const int n = detail::mbEncode(static_cast<wchar_t>(mapped), encoded);
    // Stored before the failure test, so after a failed encoding it holds a negative number cast
    // to unsigned. Callers must look at the return value first.
    if (newSize != nullptr)
        *newSize = static_cast<unsigned>(n);
    if (n < 0) {
        CORVAK_REPORT_MSG("false", upper ? "MakeUpperCaseChar: Fail to convert back to MBCS"
                                         : "MakeLowerCaseChar: Fail to convert back to MBCS");
        return false;
    }
    std::memcpy(c, encoded, static_cast<std::size_t>(n));
    return true;
}

// Converts text in place within limit bytes, character by character; stops (and cuts the text)
// at a sequence the locale rejects or a character that would pass the limit. A character whose
// mapped form is longer than its original is kept unmapped, so the output never overtakes the
// input or passes the limit.
void mapCaseText(char* text, unsigned size, bool upper) noexcept {
    const std::size_t n = std::strlen(text);
    if (n == 0)
        return;
    // The largest unsigned value as size means the whole text. Since limit never exceeds n, the
    // final NUL stays within the bytes of the original string.
    const std::size_t limit = size == static_cast<unsigned>(-1) ? n : std::min<std::size_t>(size, n);
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < n) {
        const int length = detail::mbCharLength(text + in);
        if (length <= 0 || out + static_cast<std::size_t>(length) > limit)
            break;
        // Mapping happens in a copy so that a longer result cannot overwrite the next character,
        // which has not been read yet.
        char character[MB_LEN_MAX] = {};
        std::memcpy(character, text + in, static_cast<std::size_t>(length));
        unsigned mappedSize = 0;
        const bool mapped = mapCaseChar(character, &mappedSize, upper);
        if (!mapped) {
            CORVAK_REPORT(upper ? "MakeUpperCaseChar(dest, strSize - (dest - s), &charSize)"
                                : "MakeLowerCaseChar(dest, strSize - (dest - s), &charSize)");
        }
        // The original bytes are still at text + in, and may overlap the target once out lags
        // behind in, hence memmove. The mapped form comes from the separate array, so memcpy will
        // do.
        if (!mapped || mappedSize > static_cast<unsigned>(length))
            std::memmove(text + out, text + in, static_cast<std::size_t>(length));
        else
            std::memcpy(text + out, character, mappedSize);
        // The two positions advance separately: a two-byte character mapped to one byte moves in
        // by 2 and out by 1, and later characters close the gap.
        out += (!mapped || mappedSize > static_cast<unsigned>(length)) ? static_cast<std::size_t>(length) : mappedSize;
        in += static_cast<std::size_t>(length);
    }
    text[out] = '\0';
}

} // namespace

// A null source empties dst. Passing size as n as well leaves size - 1 as the only limit on
// length.
void CopyString(char* dst, unsigned size, const char* src) noexcept {
    boundedCopy(dst, size, src == nullptr ? "" : src, size);
}

void CopyString(char16_t* dst, unsigned size, const char16_t* src) noexcept {
    boundedCopy(dst, size, src == nullptr ? u"" : src, size);
}

void CopyStringN(char* dst, unsigned size, const char* src, unsigned n) noexcept {
    if (src == nullptr || dst == nullptr)
        return;
    std::strncpy(dst, src, n);
}

// A null source leaves dst untouched here, whereas CopyString would empty it.
void CopyStringN(char16_t* dst, unsigned size, const char16_t* src, unsigned n) noexcept {
    if (src == nullptr)
        return;
    boundedCopy(dst, size, src, n);
}

void ConcatString(char* dst, unsigned size, const char* src) noexcept {
    concatBounded(dst, src, static_cast<unsigned>(-1));
}

void ConcatString(char16_t* dst, unsigned size, const char16_t* src) noexcept {
    concatBounded(dst, src, static_cast<unsigned>(-1));
}

void ConcatStringN(char* dst, unsigned size, const char* src, unsigned n) noexcept {
    concatBounded(dst, src, n);
}

void ConcatStringN(char16_t* dst, unsigned size, const char16_t* src, unsigned n) noexcept {
    concatBounded(dst, src, n);
}

bool MakeUpperCaseChar(char* c, unsigned size, unsigned* newSize) noexcept {
    return mapCaseChar(c, newSize, true);
}

bool MakeLowerCaseChar(char* c, unsigned size, unsigned* newSize) noexcept {
    return mapCaseChar(c, newSize, false);
}

void MakeUpperCase(char* text, unsigned size) noexcept {
    if (text != nullptr)
        mapCaseText(text, size, true);
}

void MakeLowerCase(char* text, unsigned size) noexcept {
    if (text != nullptr)
        mapCaseText(text, size, false);
}

// Each unit is replaced by exactly one unit, so the length stays the same; a null text ends the
// loop at once.
void MakeLowerCase(char16_t* text, unsigned size) noexcept {
    for (char16_t* p = text; p != nullptr && *p != 0; ++p)
        *p = detail::unitToLower(*p);
}

// Empty parts are kept, so the result has one part more than there are separators: "a,,b" gives
// "a", "" and "b", and an empty text gives one empty part.
unsigned SplitString(SLibString text, SIArray<SLibString>& parts, SLibChar separator) {
    parts.RemoveAll();
    SLibString::iterator from = text.begin();
    for (SLibString::iterator at = from.find(separator); !at.isAtEnd(); at = from.find(separator)) {
        parts.Add(text.mid(from, at));
        // Stepping past the separator is what makes progress; otherwise the next find would stop
        // at the same place again.
        from = at;
        ++from;
    }
    parts.Add(text.mid(from, text.end()));
    return parts.GetSize();
}

} // namespace CORVAK_NAMESPACE
