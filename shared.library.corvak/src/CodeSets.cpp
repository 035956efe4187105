// CodeSets.cpp — locale multibyte conversion, explicit code sets (ICU converters for the code
// pages), the UTF converter object and static conversions, character classes.
#include <corvak/CodeSets.h>
#include <corvak/STrace.h>

#include "LibAssert.h"
#include "UtfEngine.h"

#include <unicode/ucnv.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>
#include <memory>
#include <string>
#include <type_traits>

namespace CORVAK_NAMESPACE {
namespace {

using U16 = std::u16string;

size_t units16(const char16_t* p) { return p ? std::char_traits<char16_t>::length(p) : 0; }

// One code point of 16-bit text (pairs joined, any other unit as itself).
char32_t nextCodePoint(const char16_t*& p) {
    const char32_t u = *p++;
    // Looking at *p after a high half stays inside the text, because the NUL fails the range test
    // and the half is then returned alone. Worked pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
        return 0x10000 + ((u - 0xD800) << 10) + (static_cast<char32_t>(*p++) - 0xDC00);
    return u;
}

// The locale bytes of one code point, or -1 (surrogates have none).
int localeBytes(char32_t c, char* out) {
    if (c < 0x80) {  // 7-bit characters are themselves in every locale the C library offers
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c >= 0xD800 && c <= 0xDFFF)
        return -1;
    // The state is fresh for each character, so nothing carries over from the one before. The
    // caller's array has to hold MB_LEN_MAX bytes, the most wcrtomb writes.
    std::mbstate_t state{};
    const size_t n = std::wcrtomb(out, static_cast<wchar_t>(c), &state);
    return n == static_cast<size_t>(-1) ? -1 : static_cast<int>(n);
}

// Whether the calling thread's locale encodes text as UTF-8.
bool localeIsUtf8() {
    // The spelling must match exactly. A locale that names the set differently still converts, but
    // through the C library calls in mbstoucs2.
    const char* set = nl_langinfo(CODESET);
    return set != nullptr && std::strcmp(set, "UTF-8") == 0;
}

// One well-formed UTF-8 sequence of two to four bytes at p: its length, with its code point in
// c; 0 for anything else (overlong, surrogate, beyond U+10FFFF, cut short by the NUL). A
// continuation byte is read only after the one before it proved not to be the NUL.
int wellFormedUtf8(const unsigned char* p, char32_t& c) {
    const auto tail = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    const unsigned b0 = p[0];
    // Bytes 0x80 to 0xC1 match none of the three ranges and end in 0: they are continuation bytes,
    // or leads that could start only overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (!tail(p[1]))
            return 0;
        c = ((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!tail(p[1]) || !tail(p[2]))
            return 0;
        c = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        // The lead byte alone can't rule out overlong forms or surrogates, so the value is checked
        // after decoding. E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC and length 3, while E0 80
        // 80 gives 0 and is refused.
        return c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) ? 0 : 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!tail(p[1]) || !tail(p[2]) || !tail(p[3]))
            return 0;
        c = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        // F0 can still lead to a value below 0x10000 and F4 to one above 0x10FFFF. By now c holds
        // the refused value, so a caller may use c only when the length is positive.
        return c < 0x10000 || c > 0x10FFFF ? 0 : 4;
    }
    return 0;
}

// Saves errno on construction and puts it back on scope exit. The C library sets EILSEQ for a
// character it can't convert, and the public conversions replace or report that themselves without
// disturbing the caller's errno.
struct ErrnoKeeper {
    int saved = errno;
    ~ErrnoKeeper() { errno = saved; }
};

// The single-unit branch doesn't look at end, so the caller must have room for one unit. A pair
// that doesn't fit is dropped whole and dst moves to end, which marks the output as full.
void putUnit(char16_t*& dst, char32_t c, char16_t* end) {
    if (c > 0xFFFF) {
        if (end - dst < 2) {
            dst = end;
            return;
        }
        // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D make D83D and its lower ten
        // bits 0x200 make DE00, the reverse of nextCodePoint.
        c -= 0x10000;
        *dst++ = static_cast<char16_t>((c >> 10) + 0xD800);
        *dst++ = static_cast<char16_t>((c & 0x3FF) + 0xDC00);
    } else {
        *dst++ = static_cast<char16_t>(c);
    }
}

// Null is returned for LocaleMBCS and UTF8. ucnv_open takes a null name as a request for ICU's
// default converter, so openConverter must be reached only with the code pages listed here, as the
// switches in MBCSCodesetConverter ensure.
const char* icuName(MBCSCodesetConverter::ExplicitCodeset cs) {
    switch (cs) {
    case MBCSCodesetConverter::CP1252:
    case MBCSCodesetConverter::CP1252Alt:
        return "windows-1252";
    case MBCSCodesetConverter::CP932:
        return "windows-932";
    case MBCSCodesetConverter::CP28605:
        return "windows-28605";
    default:
        return nullptr;
    }
}

// Ties ucnv_close to unique_ptr, so the early returns in the functions below close their
// converters too.
struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(MBCSCodesetConverter::ExplicitCodeset cs) {
    UErrorCode error = U_ZERO_ERROR;
    Converter c(ucnv_open(icuName(cs), &error));
    if (U_FAILURE(error))
        return nullptr;
    error = U_ZERO_ERROR;
    // Characters the code page lacks become '?', the same mark the locale conversions use, instead
    // of the converter's own substitution character.
    ucnv_setSubstChars(c.get(), "?", 1, &error);
    return c;
}

// Code-page bytes to UTF-16; false when the platform conversion fails.
bool codePageTo16(const char* bytes, MBCSCodesetConverter::ExplicitCodeset cs, U16& out) {
    Converter c = openConverter(cs);
    if (!c)
        return false;
    const int32_t n = static_cast<int32_t>(std::strlen(bytes));
    // Reserves two units per byte and one for the NUL, so three bytes get seven units. Should ICU
    // need more, it reports an overflow, which counts as a failure below.
    out.assign(static_cast<size_t>(n) * 2 + 1, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    const int32_t written = ucnv_toUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), bytes, n, &error);
    if (U_FAILURE(error))
        return false;
    // Cuts off the unused zero units; left in, they would count as part of the text in out.size().
    out.resize(static_cast<size_t>(written));
    return true;
}

// UTF-16 to code-page bytes with their NUL, counted; false when the platform conversion fails.
bool codePageFrom16(const char16_t* text, size_t length, MBCSCodesetConverter::ExplicitCodeset cs,
                    SSimpleBuffer& out) {
    Converter c = openConverter(cs);
    // The limit keeps length * 4 + 1 within int32_t: the largest length let through, 536870911,
    // gives 2147483645.
    if (!c || length > INT32_MAX / 4)
        return false;
    const int32_t capacity = static_cast<int32_t>(length) * 4 + 1;
    SSimpleBuffer buffer;
    unsigned char* p = buffer.getBuffer(static_cast<unsigned>(capacity));
    if (p == nullptr)
        return false;
    UErrorCode error = U_ZERO_ERROR;
    const int32_t written = ucnv_fromUChars(c.get(), reinterpret_cast<char*>(p), capacity, text,
                                            static_cast<int32_t>(length), &error);
    // When the output fills the buffer exactly, ICU gives only a warning that the NUL is missing,
    // and U_FAILURE doesn't catch warnings. The comparison does, and it keeps p[written] inside
    // the buffer.
    if (U_FAILURE(error) || written >= capacity)
        return false;
    p[written] = 0;
    buffer.releaseBuffer(static_cast<unsigned>(written) + 1);
    // The result is handed over only here, so a failure at any earlier step leaves out as it was.
    // The callers rely on this when they try another route.
    out = buffer;
    return true;
}

// UTF-8 to code-page bytes with their NUL, counted, in one ICU call (ICU goes straight from
// UTF-8 where the code page allows); false when the conversion fails or the text is not
// well-formed UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF), which ICU then
// stops at. Well-formed text decodes alike in the C library, so the bytes are those of decoding
// to UTF-16 first; other text takes that way, which decides each bad byte as the C library does.
[[maybe_unused]] bool codePageFromUtf8(const char* bytes, size_t length, MBCSCodesetConverter::ExplicitCodeset cs,
                                       SSimpleBuffer& out) {
    Converter target = openConverter(cs);
    UErrorCode error = U_ZERO_ERROR;
    Converter source(ucnv_open("UTF-8", &error));
    // By default ICU replaces malformed input and reports success. With the stop callback it
    // reports an error instead, and that sends TToExplicitCodeset to the route over UTF-16.
    if (U_SUCCESS(error))
        ucnv_setToUCallBack(source.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    // Doubling the length and adding one must stay within int32_t; the largest length accepted,
    // 1073741822, gives 2147483645.
    if (!target || U_FAILURE(error) || length > INT32_MAX / 2 - 1)
        return false;
    // Each character takes at most two bytes in these code pages and at least one in UTF-8;
    // a character of one UTF-8 byte is ASCII and takes one.
    const int32_t capacity = static_cast<int32_t>(length) * 2 + 1;
    SSimpleBuffer buffer;
    unsigned char* p = buffer.getBuffer(static_cast<unsigned>(capacity));
    if (p == nullptr)
        return false;
    char* to = reinterpret_cast<char*>(p);
    const char* from = bytes;
    // The null pivot pointers make ICU use an intermediate buffer of its own, which requires the
    // whole text in one call. The two true arguments reset both converters and flush at the end,
    // so a sequence cut short there is an error and not kept for a later call.
    ucnv_convertEx(target.get(), source.get(), &to, to + capacity, &from, bytes + length, nullptr, nullptr, nullptr,
                   nullptr, true, true, &error);
    const int32_t written = static_cast<int32_t>(to - reinterpret_cast<char*>(p));
    if (U_FAILURE(error) || written >= capacity)
        return false;
    p[written] = 0;
    buffer.releaseBuffer(static_cast<unsigned>(written) + 1);
    out = buffer;
    return true;
}

// Text of the build's string as UTF-16, and back.
U16 localeTo16(const char* bytes) {
    if (localeIsUtf8()) {
        // UTF-8 never needs more units than bytes (four bytes make the only pair), so one pass
        // into a buffer of the byte count does.
        U16 out(std::strlen(bytes) + 1, u'\0');
        // The size passed includes the slot for the NUL, while the returned count leaves it out,
        // so the resize drops both the NUL and the unused tail.
        out.resize(CodesetConverter::mbstoucs2(out.data(), bytes, static_cast<unsigned>(out.size())));
        return out;
    }
    // A null destination makes the first call count only; the second fills the buffer, with one
    // extra slot so that the NUL fits. The resize then takes that slot off again.
    const unsigned n = CodesetConverter::mbstoucs2(nullptr, bytes, 0);
    U16 out(n + 1, u'\0');
    CodesetConverter::mbstoucs2(out.data(), bytes, n + 1);
    out.resize(n);
    return out;
}
#if defined(CORVAK_WIDE_UNITS)
U16 toU16(const SLibString& s) { return U16(static_cast<const char16_t*>(s)); }
SLibString fromU16(const U16& s) { return SLibString(s.c_str()); }
#else
U16 toU16(const SLibString& s) { return localeTo16(s); }
SLibString fromU16(const U16& s) {
    // Counts first, then fills. Both calls must run under the same locale, because the byte count
    // of a character depends on it. Characters with no locale bytes arrive as '?'.
    const unsigned n = CodesetConverter::ucs2tombs(nullptr, s.c_str(), 0);
    std::string out(n + 1, '\0');
    CodesetConverter::ucs2tombs(out.data(), s.c_str(), n + 1);
    out.resize(n);
    return SLibString(out.c_str());
}
#endif

// Locale bytes of 16-bit text with their NUL, counted.
[[maybe_unused]] bool localeFrom16(const U16& text, SSimpleBuffer& out) {
    const unsigned n = CodesetConverter::ucs2tombs(nullptr, text.c_str(), 0);
    SSimpleBuffer buffer;
    unsigned char* p = buffer.getBuffer(n + 1);
    if (p == nullptr)
        return false;
    CodesetConverter::ucs2tombs(reinterpret_cast<char*>(p), text.c_str(), n + 1);
    p[n] = 0;
    // The count given to releaseBuffer includes the NUL, as in the code-page functions, so results
    // of TToExplicitCodeset have the same layout whichever code set was chosen.
    buffer.releaseBuffer(n + 1);
    out = buffer;
    return true;
}

// The caller passes its own line, so the trace points to the failed conversion and not to this
// helper.
void trace(int line, const char* text) { STraceObj(0, "mbcscodesetconverter", line, 0)(text); }

} // namespace

// Copies at most n units and returns how many, without the NUL; a null dst asks for the length
// alone. The NUL is written only if a slot is left: "abc" with n = 3 returns 3 unterminated, with
// n = 4 it is terminated.
unsigned CodesetConverter::wcstoucs2(char16_t* dst, const char16_t* src, unsigned n) {
    if (dst == nullptr)
        return static_cast<unsigned>(units16(src));
    unsigned i = 0;
    for (; i < n && src[i] != 0; ++i)
        dst[i] = src[i];
    if (i < n)
        dst[i] = 0;
    return i;
}

// Both sides hold 16-bit units, so the same bounded copy serves this direction.
unsigned CodesetConverter::ucs2towcs(char16_t* dst, const char16_t* src, unsigned n) { return wcstoucs2(dst, src, n); }

// Runs over the text twice: the first pass measures it and notes whether any character lacks
// locale bytes, the second writes. That flag changes how a full buffer is treated, so the passes
// can't be merged. The result is a byte count without the NUL.
unsigned CodesetConverter::ucs2tombs(char* dst, const char16_t* src, unsigned n) {
    ErrnoKeeper keep;
    char bytes[MB_LEN_MAX];
    if (src == nullptr)
        return 0;
    // A first pass tells whether every character has a form (the C library's whole-text call).
    bool failed = false;
    uint64_t total = 0;
    for (const char16_t* p = src; *p;) {
        const int b = localeBytes(nextCodePoint(p), bytes);
        failed = failed || b < 0;
        // A character without a form counts as one byte, for the '?' that the second pass writes
        // in its place.
        total += b < 0 ? 1 : static_cast<unsigned>(b);
    }
    if (dst == nullptr)
        return total > UINT_MAX ? UINT_MAX : static_cast<unsigned>(total);
    if (n == 0)
        return 0;
    unsigned pos = 0;
    for (const char16_t* p = src; *p;) {
        const int b = localeBytes(nextCodePoint(p), bytes);
        const char* from = b < 0 ? "?" : bytes;
        const unsigned len = b < 0 ? 1u : static_cast<unsigned>(b);
        if (failed ? pos + len >= n : pos + len > n) {
            if (!failed)
                return pos;  // as the C library: whole characters only, no terminator
            std::memset(dst + pos, '?', n - pos);
            return n;
        }
        std::memcpy(dst + pos, from, len);
        pos += len;
    }
    if (pos < n)
        dst[pos] = 0;
    return pos;
}

// Decodes one character per round and returns the units written, or needed when dst is null,
// without the NUL. Input errors don't stop it: each undecodable byte becomes '?', so C3 28 in a
// UTF-8 locale comes out as "?(".
unsigned CodesetConverter::mbstoucs2(char16_t* dst, const char* src, unsigned n) {
    ErrnoKeeper keep;
    if (src == nullptr)
        return 0;
    // In a UTF-8 locale well-formed sequences are decoded here; the C library still decides
    // every other byte, so malformed text comes out as it always did.
    const bool utf8 = localeIsUtf8();
    unsigned count = 0;
    char16_t pair[2];
    for (const char* p = src; *p;) {
        char32_t c;
        const unsigned char lead = static_cast<unsigned char>(*p);
        int decoded = 0;
        if (lead < 0x80) {
            c = lead;
            ++p;
        } else if (utf8 && (decoded = wellFormedUtf8(reinterpret_cast<const unsigned char*>(p), c)) > 0) {
            p += decoded;
        } else {
            std::mbstate_t state{};
            wchar_t wc = 0;
            // strnlen keeps mbrtowc from reading past the NUL and offers it at most six bytes.
            const size_t used = std::mbrtowc(&wc, p, ::strnlen(p, 6), &state);
            // Invalid, incomplete and zero-length results are treated alike. The step of exactly
            // one byte gives the next byte a chance to start a character, and without it the loop
            // would stay on the same byte forever.
            if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) {
                c = U'?';
                ++p;
            } else {
                c = static_cast<char32_t>(wc);
                p += used;
            }
        }
        if (c <= 0xFFFF) {
            if (dst != nullptr) {
                if (count + 1 > n)
                    return count;
                dst[count] = static_cast<char16_t>(c);
            }
            ++count;
            continue;
        }
        char16_t* out = pair;
        putUnit(out, c, pair + 2);
        const unsigned units = static_cast<unsigned>(out - pair);
        if (dst != nullptr) {
            // A pair is stored whole or not at all, so running out of room can't leave half a
            // pair. With one slot free the function returns without writing a NUL, and the
            // returned count marks the end.
            if (count + units > n)
                return count;
            std::memcpy(dst + count, pair, units * sizeof(char16_t));
        }
        count += units;
    }
    if (dst != nullptr && count < n)
        dst[count] = 0;
    return count;
}

// A null out is allowed here and in ucs2towc; the answer is 1 either way, since a unit maps to
// itself.
int CodesetConverter::wctoucs2(char16_t* out, char16_t c) {
    if (out)
        *out = c;
    return 1;
}

int CodesetConverter::ucs2towc(char16_t* out, uint16_t c) {
    if (out)
        *out = static_cast<char16_t>(c);
    return 1;
}

int CodesetConverter::ucs2tomb(char* out, unsigned /*size*/, uint16_t c) {
    ErrnoKeeper keep;
    char bytes[MB_LEN_MAX];
    // The unit is converted alone, so either half of a surrogate pair gives -1 and leaves out
    // untouched. A null out asks for the byte count only.
    const int n = localeBytes(c, bytes);
    if (n > 0 && out != nullptr)
        std::memcpy(out, bytes, static_cast<size_t>(n));
    return n;
}

int CodesetConverter::mbtoucs2(char16_t* out, const char* src) {
    ErrnoKeeper keep;
    if (src == nullptr)
        return 0;
    std::mbstate_t state{};
    wchar_t wc = 0;
    const size_t used = std::mbrtowc(&wc, src, ::strnlen(src, 6), &state);
    // Unlike mbstoucs2, which substitutes '?', this reports a malformed or cut-short sequence as
    // -1 and leaves out unchanged.
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2))
        return -1;
    if (out)
        *out = static_cast<char16_t>(wc);
    return static_cast<int>(used);
}

// Stands in for the result when a conversion fails. Read as bytes it is "?" with its NUL, but it
// counts 10 bytes, so its size doesn't give the length of the text.
SSimpleBuffer MBCSCodesetConverter::FailureBuffer() {
    static const unsigned char failure[10] = {'?', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return SSimpleBuffer(failure, 10);
}

// Apart from locale bytes in a build with narrow strings, input goes through UTF-16 into the
// build's string. Failures differ by code set: UTF8 traces and gives "?", the code pages give an
// empty string.
SLibString MBCSCodesetConverter::ExplicitCodesetToT(const char* bytes, ExplicitCodeset cs) {
    switch (cs) {
    case LocaleMBCS:
#if defined(CORVAK_WIDE_UNITS)
        return fromU16(localeTo16(bytes ? bytes : ""));
#else
        return SLibString(bytes ? bytes : "");
#endif
    case UTF8: {
        SUmbString text;
        // Null bytes need no check here, because UTF8ToUTF16 takes them as empty text and
        // succeeds.
        if (!CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>(bytes), text)) {
            trace(__LINE__, "failed UTF8 -> UCS2 conversion");
            return fromU16(u"?");
        }
        return fromU16(U16(static_cast<const char16_t*>(text)));
    }
    case CP1252:
    case CP932:
    case CP1252Alt:
    case CP28605: {
        U16 text;
        // Null, empty and unconvertible input all end in an empty string, so the caller can't tell
        // them apart.
        if (bytes == nullptr || *bytes == 0 || !codePageTo16(bytes, cs, text))
            return SLibString();
        return fromU16(text);
    }
    }
    // Reached only for a value outside the cases above, since each of them returns.
    CORVAK_REPORT("0");
    return SLibString();
}

// A successful result includes its NUL in the count, so "ab" as UTF-8 takes three bytes. Failed
// conversions return FailureBuffer.
SSimpleBuffer MBCSCodesetConverter::TToExplicitCodeset(const SLibString& text, ExplicitCodeset cs) {
    SSimpleBuffer out;
    switch (cs) {
    case LocaleMBCS: {
#if defined(CORVAK_WIDE_UNITS)
        if (!localeFrom16(toU16(text), out))
            return FailureBuffer();
#else
        const char* bytes = text;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
        out.append(b, static_cast<unsigned>(std::strlen(bytes)) + 1);
        // At least the NUL was appended, even for empty text, so a buffer that is still empty
        // means that the append failed.
        if (out.isEmpty())
            return FailureBuffer();
#endif
        return out;
    }
    case UTF8: {
#if defined(CORVAK_WIDE_UNITS)
        const SUmbString units(text);
#else
        const SUmbString units(toU16(text).c_str());
#endif
        if (!CUTFConverter::UTF16ToUTF8(units, out)) {
            trace(__LINE__, "failed to convert to UTF-8");
            return FailureBuffer();
        }
        return out;
    }
    case CP1252:
    case CP932:
    case CP1252Alt:
    case CP28605: {
#if defined(CORVAK_WIDE_UNITS)
        const char16_t* units = text;
        // The total includes the two-byte terminator: "ab" has 6 bytes, and 6 / 2 - 1 gives 2
        // units.
        if (!codePageFrom16(units, text.getTotalBytes() / 2 - 1, cs, out))
            return FailureBuffer();
#else
        const char* bytes = text;
        // Tries the direct route first. It leaves out untouched when it refuses the text, so the
        // longer way through UTF-16 can start afresh.
        if (localeIsUtf8() && codePageFromUtf8(bytes, std::strlen(bytes), cs, out))
            return out;
        const U16 units = toU16(text);
        if (!codePageFrom16(units.c_str(), units.size(), cs, out))
            return FailureBuffer();
#endif
        return out;
    }
    }
    CORVAK_REPORT("0");
    return out;
}

CUTFConverter::CUTFConverter() = default;

CUTFConverter::CUTFConverter(const SWCharString& text) { setText(text); }

// m_buffer is an owned array, so a copy encodes the text again; with a shared pointer both
// destructors would delete the same block.
CUTFConverter::CUTFConverter(const CUTFConverter& other) { setText(other.m_text); }

CUTFConverter& CUTFConverter::operator=(const CUTFConverter& other) {
    if (this != &other)
        setText(other.m_text);
    return *this;
}

CUTFConverter::~CUTFConverter() { delete[] m_buffer; }

// Frees and clears the old array before converting. If the conversion then fails, m_buffer is null
// and m_length 0, and the destructor has no stale pointer to delete.
void CUTFConverter::setText(const SWCharString& text) {
    m_text = text;
    delete[] m_buffer;
    m_buffer = nullptr;
    m_length = 0;
    // Two bytes are the terminator alone. Empty text still gets an array holding a NUL with
    // m_length 1, in keeping with other texts, whose length counts the NUL too.
    if (text.getTotalBytes() <= 2) {
        m_buffer = new unsigned char[1]{0};
        m_length = 1;
        return;
    }
    unsigned char* start = nullptr;
    unsigned char* end = nullptr;
    m_length = ConvertToUTFString(text, end, start);
    // The block comes from calloc and needs free, while m_buffer is released with delete[]; hence
    // the copy into a new[] array below.
    std::unique_ptr<unsigned char, decltype(&std::free)> work(start, &std::free);
    if (start == nullptr) {
        CORVAK_REPORT("utfString");
        return;
    }
    m_buffer = new unsigned char[m_length];
    std::memcpy(m_buffer, start, m_length);
}

// On success the caller owns the block at start and must release it with free. On failure start is
// null and the result 0.
unsigned CUTFConverter::ConvertToUTFString(const SWCharString& text, unsigned char*& end, unsigned char*& start) {
    const char16_t* src = text;
    const uint64_t n = text.getTotalBytes() / 2 - 1;
    const uint64_t capacity = 3 * n + 3;  // three bytes per unit: a pair's four bytes come from two
    start = end = nullptr;
    if (capacity > 0xFFFFFFFFu)
        return 0;
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
    if (block == nullptr)
        return 0;
    uint8_t* dst = block;
    const char16_t* from = src;
    // Passing n + 1 units converts the terminator as well, so "a" returns 2.
    utfengine::utf16ToUtf8(from, src + n + 1, dst, block + capacity, true);
    start = end = block;
    return static_cast<unsigned>(dst - block);
}

bool CUTFConverter::UTF8ToUTF16(const unsigned char* bytes, SUmbString& out) {
    if (bytes == nullptr) {
        out.empty();
        return true;
    }
    const size_t n = std::strlen(reinterpret_cast<const char*>(bytes));
    if (n == 0) {
        out.empty();
        return true;
    }
    if (n >= 0xFFFFFFFEu)
        return false;
    // The units never outnumber the bytes: decode into the result's own buffer.
    SUmbString result;
    SWideStringBase& base = result;
    // Sized for the worst case of one unit per byte; terminateBuffer later sets the true end. E2
    // 82 AC 41 reserves four units and uses two.
    base.setBufferSize(static_cast<unsigned>(n));
    char16_t* units = base.getString();
    const uint8_t* src = bytes;
    char16_t* dst = units;
    if (utfengine::utf8ToUtf16(src, bytes + n, dst, units + n, true) != utfengine::Ok)
        return false;
    base.terminateBuffer(static_cast<unsigned>(dst - units));
    // Decoding went into a local string, so malformed input returns false with out unchanged.
    out = result;
    return true;
}

bool CUTFConverter::UCS4ToUTF16(const uint32_t* units, SUmbString& out) {
    if (units == nullptr) {
        out.empty();
        return true;
    }
    size_t n = 0;
    while (units[n] != 0)
        ++n;
    // A value above U+FFFF takes two units, so 2n + 1 covers the worst case and a NUL.
    U16 text(2 * n + 1, u'\0');
    const uint32_t* src = units;
    char16_t* dst = text.data();
    if (utfengine::utf32ToUtf16(src, units + n, dst, text.data() + text.size(), true) != utfengine::Ok)
        return false;
    text.resize(static_cast<size_t>(dst - text.data()));
    out = SUmbString(text.c_str());
    return true;
}

unsigned CUTFConverter::UTF16ToUCS4(const char16_t* text, uint32_t* out, unsigned capacity) {
    const size_t n = units16(text);
    // A null out asks for the size needed. Units plus one is an upper bound, because a pair
    // shrinks to one code point: D83D DE00 gives 3, though 2 would do.
    if (out == nullptr)
        return static_cast<unsigned>(n + 1);
    if (n == 0) {
        if (capacity > 0)
            out[0] = 0;
        return 0;
    }
    // Clearing the whole array first terminates any result shorter than the capacity.
    std::memset(out, 0, size_t(capacity) * sizeof(uint32_t));
    const char16_t* src = text;
    uint32_t* dst = out;
    const size_t limit = n < capacity ? n : capacity;
    const auto r = utfengine::utf16ToUtf32(src, text + limit, dst, out + capacity, true);
    // If the source wasn't used up, for lack of room or because the engine stopped, the result is
    // the number of code points actually written.
    if (r != utfengine::Ok || src != text + n)
        return static_cast<unsigned>(dst - out);
    return static_cast<unsigned>(n + 1);
}

unsigned CUTFConverter::UTF16ToUTF8Length(const char16_t* text) {
    // Starts at 1 for the NUL, so "é€" gives 1 + 2 + 3 = 6. Half a pair on its own counts as three
    // bytes.
    uint64_t total = 1;
    for (const char16_t* p = text; p && *p; ++p) {
        const char16_t u = *p;
        if (u < 0x80)
            total += 1;
        else if (u < 0x800)
            total += 2;
        else if (u >= 0xD800 && u <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            total += 4;
            ++p;
        } else
            total += 3;
    }
    return total > UINT_MAX ? UINT_MAX : static_cast<unsigned>(total);
}

unsigned CUTFConverter::WideCharToUTF8Length(const char16_t* text) {
    uint64_t total = 1;
    // Counts each unit by itself, so a surrogate pair adds 6 where UTF16ToUTF8Length adds 4. The
    // result is never below that function's.
    for (const char16_t* p = text; p && *p; ++p)
        total += *p < 0x80 ? 1 : (*p < 0x800 ? 2 : 3);
    return total > UINT_MAX ? UINT_MAX : static_cast<unsigned>(total);
}

namespace {

// Encodes n units and their terminator as UTF-8 into out, through the engine's encoder.
template <class Unit, class Encode>
bool encodeToUtf8(const Unit* src, size_t n, Encode encode, SSimpleBuffer& out) {
    const uint64_t capacity = 4 * (uint64_t(n) + 1);
    if (capacity > 0xFFFFFFFFu)
        return false;
    SSimpleBuffer buffer;
    unsigned char* p = buffer.getBuffer(static_cast<unsigned>(capacity));
    if (p == nullptr)
        return false;
    uint8_t* dst = p;
    const Unit* from = src;
    // The terminator is encoded with the text, so the released size includes the NUL byte.
    if (encode(from, src + n + 1, dst, p + capacity, true) != utfengine::Ok)
        return false;
    buffer.releaseBuffer(static_cast<unsigned>(dst - p));
    out = buffer;
    return true;
}

} // namespace

bool CUTFConverter::UTF16ToUTF8(const SUmbString& text, SSimpleBuffer& out) {
    const size_t n = text.getTotalBytes() / 2 - 1;  // the string knows its length
    return encodeToUtf8(static_cast<const char16_t*>(text), n, utfengine::utf16ToUtf8, out);
}

bool CUTFConverter::UCS4ToUTF8(const uint32_t* units, SSimpleBuffer& out) {
    // Null succeeds and leaves out as it was, whereas the overload with a holder replaces out by
    // an empty one.
    if (units == nullptr)
        return true;
    size_t n = 0;
    while (units[n] != 0)
        ++n;
    return encodeToUtf8(units, n, utfengine::utf32ToUtf8, out);
}

bool CUTFConverter::UTF8ToUCS4(const unsigned char* bytes, SSimpleBuffer& out) {
    if (bytes == nullptr)
        return true;
    const size_t n = std::strlen(reinterpret_cast<const char*>(bytes));
    // A byte yields at most one code point of four bytes, and the NUL adds one more.
    const uint64_t capacity = 4 * (uint64_t(n) + 1);
    if (capacity > 0xFFFFFFFFu)
        return false;
    SSimpleBuffer buffer;
    unsigned char* p = buffer.getBuffer(static_cast<unsigned>(capacity));
    if (p == nullptr)
        return false;
    auto* start = reinterpret_cast<uint32_t*>(p);
    uint32_t* dst = start;
    const uint8_t* from = bytes;
    if (utfengine::utf8ToUtf32(from, bytes + n + 1, dst, start + n + 1, true) != utfengine::Ok)
        return false;
    // The size is in bytes, not units: "ab" gives three 32-bit units with the zero, hence 12.
    buffer.releaseBuffer(static_cast<unsigned>(reinterpret_cast<unsigned char*>(dst) - p));
    out = buffer;
    return true;
}

// A holder allocates once. A second call reports and returns the existing block whatever count it
// asks for, so clear() must come first. The memory is zeroed, which convertIntoHolder depends on
// for its terminator. A count of 0 gives null.
template <class Unit>
Unit* UTFBuffer_t<Unit>::allocate(size_t count) {
    if (m_block != nullptr) {
        CORVAK_REPORT("false");
        return m_block;
    }
    if (count == 0)
        return nullptr;
    m_block = static_cast<Unit*>(std::calloc(count, sizeof(Unit)));
    m_count = m_block != nullptr ? count : 0;
    return m_block;
}

template <class Unit>
void UTFBuffer_t<Unit>::clear() noexcept {
    std::free(m_block);
    // Resetting the pointer lets allocate be used again and keeps the destructor from freeing the
    // block twice.
    m_block = nullptr;
    m_count = 0;
}

template <class Unit>
UTFBuffer_t<Unit>::~UTFBuffer_t() {
    std::free(m_block);
}

// The member definitions are in this source file, so other sources can link only with the element
// types instantiated here.
template class UTFBuffer_t<unsigned char>;
template class UTFBuffer_t<unsigned int>;

namespace {

// Runs one engine conversion of [src, src + n) into a fresh holder of capacity units that out
// takes; the zero fill terminates the result. A failure frees the block.
template <class Out, class In, class Convert>
bool convertIntoHolder(const In* src, size_t n, uint64_t capacity, Convert convert,
                       CSmartRefCountPtr<UTFBuffer_t<Out>>& out, const char* allocationText) {
    // The new holder replaces the old one before any check, so after a failure out refers to a
    // holder without a block, not to the earlier result.
    out = new UTFBuffer_t<Out>();
    if (capacity > 0xFFFFFFFFu)
        return false;
    Out* block = out->allocate(static_cast<size_t>(capacity));
    if (block == nullptr) {
        CORVAK_REPORT(allocationText);
        return false;
    }
    // The engine writes uint8_t / uint32_t; the holder's units have the same representation.
    using EngineOut = std::conditional_t<sizeof(Out) == 1, uint8_t, uint32_t>;
    auto* dst = reinterpret_cast<EngineOut*>(block);
    const In* from = src;
    // One unit stays free for the terminating zero.
    if (convert(from, src + n, dst, reinterpret_cast<EngineOut*>(block) + capacity - 1, true) != utfengine::Ok) {
        out->clear();
        return false;
    }
    // The holder's m_count remains the allocated capacity, not the number of units written; the
    // text ends at the first zero.
    return true;
}

} // namespace

bool CUTFConverter::UCS4ToUTF8(const uint32_t* units, CSmartRefCountPtr<UTF8Buffer>& out) {
    if (units == nullptr) {
        out = new UTF8Buffer();
        return true;
    }
    size_t n = 0;
    while (units[n] != 0)
        ++n;
    // Four bytes per code point is the most UTF-8 needs. Two code points give a capacity of 12, of
    // which the engine may use 11.
    return convertIntoHolder(units, n, 4 * (uint64_t(n) + 1), utfengine::utf32ToUtf8, out, "buffer");
}

bool CUTFConverter::UTF8ToUCS4(const unsigned char* bytes, CSmartRefCountPtr<UTF32Buffer>& out) {
    if (bytes == nullptr) {
        out = new UTF32Buffer();
        return true;
    }
    const size_t n = std::strlen(reinterpret_cast<const char*>(bytes));
    // Bytes never make more code points than their number, so n + 1 units suffice. A single
    // three-byte character fills one of four, and the rest stay zero.
    return convertIntoHolder(bytes, n, uint64_t(n) + 1, utfengine::utf8ToUtf32, out, "targetStart");
}

bool CUTFConverter::UTF16ToUTF8(const SUmbString& text, CSmartRefCountPtr<UTF8Buffer>& out) {
    const size_t n = text.getTotalBytes() / 2 - 1;
    // Empty text gives a holder without a block, like a null pointer in the two overloads above,
    // so a caller must expect a valid holder with no data.
    if (n == 0) {
        out = new UTF8Buffer();
        return true;
    }
    return convertIntoHolder(static_cast<const char16_t*>(text), n, 4 * (uint64_t(n) + 1),
                             utfengine::utf16ToUtf8, out, "buffer");
}

bool CUTFConverter::UTF16ToUCS4(const SUmbString& text, CSmartRefCountPtr<UTF32Buffer>& out) {
    const size_t n = text.getTotalBytes() / 2 - 1;
    if (n == 0) {
        out = new UTF32Buffer();
        return true;
    }
    // A pair's two units make one code point, so n + 1 leaves room for the zero.
    return convertIntoHolder(static_cast<const char16_t*>(text), n, uint64_t(n) + 1,
                             utfengine::utf16ToUtf32, out, "ucs4String");
}

} // namespace CORVAK_NAMESPACE
