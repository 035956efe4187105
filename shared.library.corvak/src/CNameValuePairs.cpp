// CNameValuePairs.cpp — the URL text form of name/value pairs: tables, encoders, decoders, the
// pair list and its tokenizer.
//
// Invariants of the decoders:
//  1. They read only inside their range: an escape is taken only when all its characters lie
//     before the end.
//  2. They never write a NUL (it would end the text early) and never write half of a surrogate
//     pair from "%uXXXX" unless the text completes the pair; such escapes are invalid.
//  3. The output is never longer than the input, so the room reserved first is never exceeded.
#include <corvak/CNameValuePairs.h>
#include <corvak/SStrTok.h>
#include <corvak/SStringConv.h>
#include <corvak/STrace.h>

#include "LibAssert.h"
#include "Multibyte.h"
#include "UrlText.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace CORVAK_NAMESPACE {

bool CNameValuePairs::needURLEncodeTable[256];
char CNameValuePairs::decodeTable[256][4];
char16_t CNameValuePairs::decodeTableW[256][4];
bool CNameValuePairs::tableGenerated = false;
bool CNameValuePairs::needURLEncodeTable3[256];
char CNameValuePairs::decodeTable3[256][4];
char16_t CNameValuePairs::decodeTableW3[256][4];
bool CNameValuePairs::tableGenerated3 = false;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr const char* kLenientReport = "This should never happen, since the data should be encoded correctly";

// The value of a hex digit, or -1.
template <class U>
int hexValue(U unit) noexcept {
    const auto c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<U>>(unit));
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The value of n hex digits at p, or -1.
template <class U>
int hexNumber(const U* p, int n) noexcept {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = hexValue(p[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

bool isHighSurrogate(uint32_t u) noexcept { return u >= 0xD800 && u < 0xDC00; }
bool isLowSurrogate(uint32_t u) noexcept { return u >= 0xDC00 && u < 0xE000; }

// The character of a "%uXXXX" escape at p (p[0] is "%", p[1] "u", within [p, end)) and the
// bytes it takes: one escape, or a high and a low half escaped one after the other. 0 when
// the escape is no whole character (no hex digits, a NUL, a half without its partner).
char32_t escapedCharacter(const char* p, const char* end, int& length) noexcept {
    length = 6;
    if (end - p < 6)
        return 0;
    const int v = hexNumber(p + 2, 4);
    if (v <= 0 || isLowSurrogate(static_cast<uint32_t>(v)))
        return 0;
    if (!isHighSurrogate(static_cast<uint32_t>(v)))
        return static_cast<char32_t>(v);
    const char* next = p + 6;
    const int low = end - next >= 6 && next[0] == '%' && next[1] == 'u' ? hexNumber(next + 2, 4) : -1;
    if (!isLowSurrogate(static_cast<uint32_t>(low)))
        return 0;
    length = 12;
    return 0x10000 + ((static_cast<char32_t>(v) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

// A character as multibyte text of the current locale ("?" when it has no form there).
std::string multibyteOf(char32_t c) {
    char bytes[MB_LEN_MAX] = {};
    const int n = detail::mbEncode(static_cast<wchar_t>(c), bytes);
    return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string("?");
}

// One table: the unchanged values, and the form of every value.
void fillTable(bool (&flags)[256], char (&forms)[256][4], char16_t (&formsW)[256][4], bool (*keeps)(unsigned),
               bool blankIsPlus) {
    for (unsigned v = 0; v < 256; ++v) {
        char form[4] = {};
        if (keeps(v)) {
            form[0] = static_cast<char>(v);
        } else if (blankIsPlus && v == ' ') {
            form[0] = '+';
        } else {
            form[0] = '%';
            form[1] = kHexDigits[v >> 4];
            form[2] = kHexDigits[v & 15];
        }
        flags[v] = !keeps(v);
        for (int i = 0; i < 4; ++i) {
            forms[v][i] = form[i];
            formsW[v][i] = static_cast<char16_t>(static_cast<unsigned char>(form[i]));
        }
    }
}

bool keptByTable1(unsigned v) {
    return (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= '0' && v <= '9') || v == '.' || v == '_';
}
bool keptByTable3(unsigned v) {
    switch (v) {
    case '$': case '%': case '&': case '+': case ',': case '=': case '{': case '}':
        return false;
    default:
        return v >= 32 && v <= 126;
    }
}

std::once_flag g_table1Once;
std::once_flag g_table3Once;

void ensureTable1() { std::call_once(g_table1Once, [] { CNameValuePairs::generateTable(); }); }
void ensureTable3() { std::call_once(g_table3Once, [] { CNameValuePairs::generateTable3(); }); }

// The encoding of units up to their NUL by one table, appended to out (units of S): the size
// is measured first, then the units are written once into a block of exactly that size.
template <class S>
void appendEncoded(S& out, const char16_t* text, const bool (&flags)[256], const char (&forms)[256][4]) {
    using Unit = typename S::unit_type;
    if (text == nullptr)
        return;
    std::size_t total = 0;
    const char16_t* p = text;
    for (; *p != 0; ++p)
        total += *p >= 256 ? 6 : !flags[*p] ? 1 : forms[*p][1] == 0 ? 1 : 3;
    if (total == 0)
        return;
    const unsigned count = urltext::unitCount(total);
    const auto units = std::make_unique_for_overwrite<Unit[]>(total);
    Unit* o = units.get();
    for (p = text; *p != 0; ++p) {
        const char16_t c = *p;
        if (c < 256) {
            if (!flags[c]) {
                *o++ = static_cast<Unit>(c);
                continue;
            }
            for (const char* f = forms[c]; *f; ++f)
                *o++ = static_cast<Unit>(*f);
        } else {
            const char escape[6] = {'%', 'u', kHexDigits[c >> 12], kHexDigits[(c >> 8) & 15], kHexDigits[(c >> 4) & 15],
                                    kHexDigits[c & 15]};
            for (const char e : escape)
                *o++ = static_cast<Unit>(e);
        }
    }
    out.concat(units.get(), count);
}

// The 16-bit decoding core over [p, end), written from o on (room for end - p units, which
// decoding never exceeds); the position after the last unit written. On an invalid escape the
// strict form stops (ok = false); the lenient one reports, drops the "%" and goes on.
char16_t* decodeUnits(char16_t* o, const char16_t* p, const char16_t* end, bool lenient, bool& ok) {
    char16_t* const first = o;
    ok = true;
    while (p < end) {
        const char16_t c = *p;
        if (c == u'+') {
            *o++ = u' ';
            ++p;
            continue;
        }
        if (c == 0) {
            ++p;
            continue;
        }
        if (c != u'%') {
            const char16_t* run = p;
            while (p < end && *p != u'%' && *p != u'+' && *p != 0)
                ++p;
            std::char_traits<char16_t>::copy(o, run, static_cast<std::size_t>(p - run));
            o += p - run;
            continue;
        }
        // "%uXXXX": one unit; half of a surrogate pair only where the text completes it.
        if (end - p >= 6 && p[1] == u'u') {
            const int v = hexNumber(p + 2, 4);
            if (v > 0) {
                bool whole = true;
                if (isHighSurrogate(static_cast<uint32_t>(v))) {
                    const char16_t* next = p + 6;
                    const bool rawLow = next < end && isLowSurrogate(*next);
                    const bool escapedLow = end - next >= 6 && next[0] == u'%' && next[1] == u'u' &&
                                            isLowSurrogate(static_cast<uint32_t>(hexNumber(next + 2, 4)));
                    whole = rawLow || escapedLow;
                } else if (isLowSurrogate(static_cast<uint32_t>(v))) {
                    whole = o != first && isHighSurrogate(o[-1]);
                }
                if (whole) {
                    *o++ = static_cast<char16_t>(v);
                    p += 6;
                    continue;
                }
            }
        } else if (end - p >= 3) {
            const int v = hexNumber(p + 1, 2);
            if (v > 0) {
                *o++ = static_cast<char16_t>(v);
                p += 3;
                continue;
            }
        }
        if (!lenient) {
            ok = false;
            return o;
        }
        CORVAK_REPORT(kLenientReport);
        ++p;  // the "%" is dropped; what follows is read as text
    }
    return o;
}

// Byte-wise: bytes that stay as they are.
bool keptBytewise(unsigned char b, bool keepReserved) {
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))
        return true;
    if (!keepReserved || b >= 128)
        return false;
    switch (b) {
    case 33: case 35: case 36: case 38: case 42: case 43: case 45: case 46: case 47:
    case 58: case 60: case 62: case 63: case 64: case 95: case 96: case 126:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Tables ----

void CNameValuePairs::generateTable() {
    fillTable(needURLEncodeTable, decodeTable, decodeTableW, keptByTable1, true);
    tableGenerated = true;
}

void CNameValuePairs::generateTable3() {
    fillTable(needURLEncodeTable3, decodeTable3, decodeTableW3, keptByTable3, false);
    tableGenerated3 = true;
}

// ---- Encoding ----

void CNameValuePairs::URLStrEncodeAppend(SWCharString& out, const char16_t* text) {
    ensureTable1();
    appendEncoded(out, text, needURLEncodeTable, decodeTable);
}

void CNameValuePairs::URLStrEncodeAppend(SAsciiString& out, const char16_t* text) {
    ensureTable1();
    appendEncoded(out, text, needURLEncodeTable, decodeTable);
}

void CNameValuePairs::URLStrEncodeAppend3(SWCharString& out, const char16_t* text) {
    ensureTable3();
    appendEncoded(out, text, needURLEncodeTable3, decodeTable3);
}

void CNameValuePairs::URLStrEncodeAppend3(SAsciiString& out, const char16_t* text) {
    ensureTable3();
    appendEncoded(out, text, needURLEncodeTable3, decodeTable3);
}

SWCharString CNameValuePairs::URLStrEncode(const SWCharString& text) {
    ensureTable1();
    const char16_t* p = text;
    if (*needURLEncode(p) == 0)
        return text;  // nothing to encode: the text shares its buffer
    SWCharString out;
    URLStrEncodeAppend(out, p);
    return out;
}

SWCharString CNameValuePairs::URLStrEncode(const char16_t* text) {
    SWCharString out;
    URLStrEncodeAppend(out, text);
    return out;
}

SAnsiString CNameValuePairs::URLStrEncode(const SAnsiString& text) {
    ensureTable1();
    const char* p = text;
    std::string out;
    bool changed = false;
    while (*p != 0) {
        const int n = detail::mbStep(p);
        // A character with a byte from 128 on is written as "%XX" per byte, which the multibyte
        // decoder turns back into the same bytes. Left as it is, its text would carry its "&",
        // "=" or "," unescaped too, and a value could add pairs or components of its own.
        bool eightBit = false;
        for (int i = 0; i < n; ++i)
            eightBit = eightBit || static_cast<unsigned char>(p[i]) >= 128;
        if (eightBit) {
            for (int i = 0; i < n; ++i) {
                const auto byte = static_cast<unsigned char>(p[i]);
                out += '%';
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 15];
            }
            changed = true;
            p += n;
            continue;
        }
        // Every character of 7-bit bytes is one byte long.
        const auto b = static_cast<unsigned char>(*p);
        if (needURLEncodeTable[b]) {
            out += decodeTable[b];
            changed = true;
        } else {
            out += static_cast<char>(b);
        }
        p += n;
    }
    return changed ? SAnsiString(out.c_str()) : text;
}

SLibString CNameValuePairs::URLStrEncodeBytewise(const SLibString& text, MBCSCodesetConverter::ExplicitCodeset codeset,
                                                 bool keepReserved) {
    const SSimpleBuffer bytes = MBCSCodesetConverter::TToExplicitCodeset(text, codeset);
    const auto* p = static_cast<const unsigned char*>(bytes);
    const unsigned n = bytes.getNBytes();
    // No bytes, or the converter's failure buffer ("?" and nine zero bytes): no encoding.
    const SSimpleBuffer failure = MBCSCodesetConverter::FailureBuffer();
    if (n == 0 || p == nullptr ||
        (n == failure.getNBytes() && std::memcmp(p, static_cast<const unsigned char*>(failure), n) == 0))
        return SLibString();
    std::string out;
    out.reserve(3 * static_cast<std::size_t>(n));
    for (unsigned i = 0; i < n && p[i] != 0; ++i) {
        const unsigned char b = p[i];
        if (keptBytewise(b, keepReserved)) {
            out += static_cast<char>(b);
        } else if (b == ' ' && !keepReserved) {
            out += '+';
        } else {
            out += '%';
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 15];
        }
    }
    return MBCSCodesetConverter::ExplicitCodesetToT(out.c_str(), codeset);
}

void CNameValuePairs::EscapeWideChar(char16_t c, SWCharString& out) {
    char form[7] = {'%', 0, 0, 0, 0, 0, 0};
    if (c < 256) {
        form[1] = kHexDigits[c >> 4];
        form[2] = kHexDigits[c & 15];
    } else {
        form[1] = 'u';
        form[2] = kHexDigits[c >> 12];
        form[3] = kHexDigits[(c >> 8) & 15];
        form[4] = kHexDigits[(c >> 4) & 15];
        form[5] = kHexDigits[c & 15];
    }
    out.concatFromAscii(form, static_cast<unsigned>(std::char_traits<char>::length(form)));
}

const char16_t* CNameValuePairs::needURLEncode(const char16_t* p) {
    ensureTable1();
    while (*p != 0 && *p < 256 && !needURLEncodeTable[*p])
        ++p;
    return p;
}

const char16_t* CNameValuePairs::needURLEncode3(const char16_t* p) {
    ensureTable3();
    while (*p != 0 && *p < 256 && !needURLEncodeTable3[*p])
        ++p;
    return p;
}

// ---- Decoding ----

const char16_t* CNameValuePairs::needURLDecode(const char16_t* p, const char16_t* end) {
    while (p < end && *p != u'%' && *p != u'+' && *p != 0)
        ++p;
    return p;
}

bool CNameValuePairs::internalURLStrDecode(SWCharString& out, const char16_t* text, unsigned length, bool lenient) {
    ensureTable1();
    if (text == nullptr || length == 0)
        return true;
    const char16_t* end = text + length;
    if (needURLDecode(text, end) == end) {
        out.concat(text, length);
        return true;
    }
    const auto units = std::make_unique_for_overwrite<char16_t[]>(length);
    bool ok = true;
    const char16_t* written = decodeUnits(units.get(), text, end, lenient, ok);
    const auto n = static_cast<unsigned>(written - units.get());
    if (n != 0)
        out.concat(units.get(), n);
    return ok;
}

bool CNameValuePairs::tryURLStrDecode(SWCharString& out, const char16_t* text, unsigned length) {
    return internalURLStrDecode(out, text, length, false);
}

bool CNameValuePairs::tryURLStrDecode(SAsciiString& out, const char* text, unsigned length, bool* unicodeFound) {
    if (text == nullptr || length == 0)
        return true;
    std::string bytes;
    bytes.reserve(length);
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char c = *p;
        if (c == '+') {
            bytes += ' ';
            ++p;
        } else if (c == 0) {
            ++p;
        } else if (c != '%') {
            bytes += c;
            ++p;
        } else if (end - p >= 6 && p[1] == 'u' && hexNumber(p + 2, 4) > 0) {
            if (unicodeFound != nullptr)
                *unicodeFound = true;
            p += 6;
        } else if (end - p >= 3 && hexNumber(p + 1, 2) > 0) {
            bytes += static_cast<char>(hexNumber(p + 1, 2));
            p += 3;
        } else {
            if (!bytes.empty())
                out.concat(bytes.data(), static_cast<unsigned>(bytes.size()));
            return false;
        }
    }
    if (!bytes.empty())
        out.concat(bytes.data(), static_cast<unsigned>(bytes.size()));
    return true;
}

SWCharString CNameValuePairs::URLStrDecode(const SWCharString& text) {
    const char16_t* p = text;
    const unsigned length = text.getNChars();
    if (needURLDecode(p, p + length) == p + length)
        return text;
    SWCharString out;
    (void)internalURLStrDecode(out, p, length, true);  // the lenient decoder always completes
    return out;
}

SAnsiString CNameValuePairs::URLStrDecode(const SAnsiString& text) {
    const char* p = text;
    if (std::char_traits<char>::find(p, std::char_traits<char>::length(p), '%') == nullptr &&
        std::char_traits<char>::find(p, std::char_traits<char>::length(p), '+') == nullptr)
        return text;
    const char* end = p + std::char_traits<char>::length(p);
    std::string out;
    out.reserve(static_cast<std::size_t>(end - p));
    while (p < end) {
        if (*p == '+') {
            out += ' ';
            ++p;
            continue;
        }
        if (*p != '%') {
            const int n = detail::mbStep(p);
            out.append(p, static_cast<std::size_t>(n));
            p += n;
            continue;
        }
        if (end - p >= 6 && p[1] == 'u') {
            // One character of the multibyte code page: a surrogate half alone is none.
            int length = 0;
            if (const char32_t c = escapedCharacter(p, end, length)) {
                out += multibyteOf(c);
                p += length;
                continue;
            }
        } else if (end - p >= 3) {
            const int v = hexNumber(p + 1, 2);
            if (v > 0) {
                out += static_cast<char>(v);
                p += 3;
                continue;
            }
        }
        CORVAK_REPORT(kLenientReport);
        ++p;  // the "%" and the character after it are dropped
        if (p < end)
            p += detail::mbStep(p);
    }
    return SAnsiString(out.c_str());
}

SDecodedString CNameValuePairs::URLStrDecode(SAsciiString::iterator begin, SAsciiString::iterator end) {
    SDecodedString out;
    const char* first = begin.cursor();
    const char* last = end.cursor();
    if (first == nullptr || last == nullptr || last <= first)
        return out;
    // Each 7-bit character is the unit of its value; then the 16-bit decoder.
    std::u16string units;
    units.reserve(static_cast<std::size_t>(last - first));
    for (const char* p = first; p < last; ++p)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    SWCharString decoded;
    (void)internalURLStrDecode(decoded, units.data(), static_cast<unsigned>(units.size()), true);
    return SDecodedString(decoded);
}

SLibString CNameValuePairs::URLStrDecodeAndConvert(const char* text, MBCSCodesetConverter::ExplicitCodeset codeset) {
    SLibString out;
    if (text == nullptr)
        return out;
    std::string bytes;
    const char* p = text;
    const char* end = text + std::char_traits<char>::length(text);
    bytes.reserve(static_cast<std::size_t>(end - p));
    auto flush = [&] {
        if (!bytes.empty())
            out += MBCSCodesetConverter::ExplicitCodesetToT(bytes.c_str(), codeset);
        bytes.clear();
    };
    while (p < end) {
        if (*p == '+') {
            bytes += ' ';
            ++p;
        } else if (*p != '%') {
            bytes += *p++;
        } else if (end - p >= 6 && p[1] == 'u') {
            flush();
            int length = 0;
            if (const char32_t c = escapedCharacter(p, end, length)) {
#if defined(CORVAK_WIDE_UNITS)
                if (c >= 0x10000) {
                    out += SWChar(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                    out += SWChar(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                } else {
                    out += SWChar(static_cast<char16_t>(c));
                }
#else
                out += SAnsiString(multibyteOf(c).c_str());
#endif
                p += length;
            } else {
                bytes += "%u";
                p += 2;
            }
        } else if (end - p >= 3 && hexNumber(p + 1, 2) > 0) {
            bytes += static_cast<char>(hexNumber(p + 1, 2));
            p += 3;
        } else {
            bytes += *p++;  // a "%" that starts no escape stays
        }
    }
    flush();
    return out;
}

// ---- SDecodedString ----

bool SDecodedString::concatUntilEncoded(SAsciiString::iterator& pos, const SAsciiString::iterator& end) {
    const char* p = pos.cursor();
    const char* last = end.cursor();
    if (p == nullptr || last == nullptr)
        return false;
    const char* run = p;
    while (p < last && *p != '%' && *p != '+')
        ++p;
    for (const char* q = run; q < p; ++q)
        *this += SWChar(static_cast<char16_t>(static_cast<unsigned char>(*q)));
    if (p < last) {
        pos = SAsciiString::iterator(p);
        return true;
    }
    return false;
}

// ---- The pair list ----

CNameValuePairs::~CNameValuePairs() { m_string.empty(); }

void CNameValuePairs::AssertValid() const {
    if (m_string.isEmpty())
        CORVAK_REPORT("! string.isEmpty ( )");
}

namespace {

// The next pair of the list text: the raw name and value; the list text moves past it.
void takePair(SLibString& list, SLibString& name, SLibString& value) {
    const SLibString::iterator amp = list.findFirst(SLibChar(SLibUnit('&')));
    SLibString pair;
    if (amp == list.end()) {
        pair = list;
        list.empty();
    } else {
        pair = list.left(amp);
        list = list.mid(list.getCharIndex(amp) + 1);
    }
    const SLibString::iterator eq = pair.findFirst(SLibChar(SLibUnit('=')));
    if (eq == pair.end()) {
        name = pair;
        value.empty();
        return;
    }
    name = pair.left(eq);
    SLibString after = pair.mid(pair.getCharIndex(eq) + 1);
    const SLibString::iterator eq2 = after.findFirst(SLibChar(SLibUnit('=')));
    value = eq2 == after.end() ? after : after.left(eq2);
}

// The pair's name is traced; of its value only the length, since values carry passwords.
void tracePair(int line, const SLibString& name, const SLibString& value) {
    if (CORVAK_TRACE_ON(0, "cnamevaluepairs", line))
        STraceObj(0, "cnamevaluepairs", line, 0)("Name %1 Value length %2", STraceParameter(name),
                                                 STraceParameter(value.getNChars()));
}

} // namespace

void CNameValuePairs::Next(SLibString& name, SLibString& value) {
    SLibString rawName, rawValue;
    takePair(m_string, rawName, rawValue);
    name = URLStrDecode(rawName);
    value = URLStrDecode(rawValue);
    tracePair(__LINE__, name, value);
}

void CNameValuePairs::Next(SLibString& name, SLibString& value, MBCSCodesetConverter::ExplicitCodeset codeset) {
    SLibString rawName, rawValue;
    takePair(m_string, rawName, rawValue);
#if defined(CORVAK_WIDE_UNITS)
    name = URLStrDecodeAndConvert(ToAnsiString(rawName), codeset);
    value = URLStrDecodeAndConvert(ToAnsiString(rawValue), codeset);
#else
    name = URLStrDecodeAndConvert(rawName, codeset);
    value = URLStrDecodeAndConvert(rawValue, codeset);
#endif
    tracePair(__LINE__, name, value);
}

SLibString CNameValuePairs::EncodeList(std::initializer_list<const SLibUnit*> arguments) {
    const SLibUnit* const* a = arguments.begin();
    const SLibUnit* const* end = arguments.end();
    if (end - a < 2 || a[1] == nullptr) {
        CORVAK_REPORT("FALSE");
        return SLibString();
    }
    SLibString result;
    for (; end - a >= 2 && a[0] != nullptr && a[1] != nullptr; a += 2) {
        SLibString pair = URLStrEncode(SLibString(a[0]));
        pair += SLibChar(SLibUnit('='));
        pair += URLStrEncode(SLibString(a[1]));
        result = ConcatPairsList({static_cast<const SLibUnit*>(result), static_cast<const SLibUnit*>(pair)});
    }
    return result;
}

SLibString CNameValuePairs::ConcatPairsList(std::initializer_list<const SLibUnit*> texts) {
    SLibString result;
    if (texts.size() == 0 || *texts.begin() == nullptr)
        return result;
    result = *texts.begin();
    for (const SLibUnit* const* t = texts.begin() + 1; t != texts.end() && *t != nullptr; ++t) {
        if (**t != 0 && !result.isEmpty())
            result += SLibChar(SLibUnit('&'));
        result += *t;
    }
    return result;
}

SLibString CNameValuePairs::ConcatUrl(const SLibString& a, const SLibString& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const bool aEnds = a.getAt(a.getNChars() - 1) == SLibChar(SLibUnit('&'));
    const bool bBegins = b.getAt(0) == SLibChar(SLibUnit('&'));
    if (aEnds && bBegins)
        return a + b.mid(1u);  // one "&" between them, not two
    if (aEnds || bBegins)
        return a + b;
    SLibString out = a;
    out += SLibChar(SLibUnit('&'));
    out += b;
    return out;
}

// ---- RSStrTok ----

void RSStrTok::Set(const SLibUnit* text) {
    if (text == nullptr) {
        CORVAK_REPORT("String != NULL");
        return;
    }
    m_rest = text;
}

void RSStrTok::SetToken(SLibUnit c) { m_token = SLibString(SLibChar(c)); }

void RSStrTok::SetToken(const SLibUnit* token) {
    if (token == nullptr) {
        CORVAK_REPORT("Token != NULL");
        return;
    }
    if (*token == 0) {
        CORVAK_REPORT("!SString( Token ).isEmpty()");
        return;
    }
    m_token = token;
}

SLibString RSStrTok::Next() {
    if (m_token.isEmpty()) {
        SLibString all = m_rest;
        m_rest.empty();
        return all;
    }
    SStrTok pieces(m_rest, m_token);
    SLibString piece = pieces.Next();
    m_rest = pieces.GetString();
    return piece;
}

SLibString RSStrTok::Next(const SLibUnit* token) {
    SetToken(token);
    return Next();
}

SLibString RSStrTok::Next(SLibUnit c) {
    SetToken(c);
    return Next();
}

SLibString RSStrTok::RightStr() {
    Next();
    return Next();
}

SLibString RSStrTok::RightStr(const SLibUnit* token) {
    SetToken(token);
    return RightStr();
}

SLibString RSStrTok::RightStr(SLibUnit c) {
    SetToken(c);
    return RightStr();
}

} // namespace CORVAK_NAMESPACE
