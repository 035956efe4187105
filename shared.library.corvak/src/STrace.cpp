// STrace.cpp — trace parameters, the printf-to-placeholder conversion, substitution and the
// trace records, which go through the logger's entry points to the trace bridge.
#include <corvak/STrace.h>

#include <corvak/SDateTime.h>
#include <corvak/SLogger.h>
#include <corvak/SStringConv.h>

#include "HostText.h"
#include "TraceText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace CORVAK_NAMESPACE {

bool g_traceIsOff = false;

namespace {

#if defined(CORVAK_WIDE_UNITS)
using LibConv = SWCharStringConv;
#else
using LibConv = SAnsiStringConv;
#endif

// Uses strlen, so the text must be zero-terminated and not null; the callers in this file pass
// string literals.
SLibString ascii(const char* text) {
    SLibString out;
    out.concatFromAscii(text, static_cast<unsigned>(std::strlen(text)));
    return out;
}

// Multibyte text of the C locale in the build's string; `failed` marks a rejected sequence.
SLibString fromMultibyte(const char* text, bool& failed) {
    // Cleared before the null check, so a null text counts as a valid empty text and not as a
    // failure. Only the wide build ever sets it, since the narrow build hands the bytes over
    // without converting them.
    failed = false;
    if (text == nullptr)
        return SLibString();
#if defined(CORVAK_WIDE_UNITS)
    const std::size_t n = std::strlen(text);
    std::size_t ascii = 0;
    // The cast matters where char is signed: byte 0xE9 would be negative there, pass the "< 0x80"
    // test and be copied as if it were 7-bit.
    while (ascii < n && static_cast<unsigned char>(text[ascii]) < 0x80)
        ++ascii;
    if (ascii == n) {
        // 7-bit text is the same in every multibyte code: copied unit by unit.
        SLibString out;
        out.concatFromAscii(text, static_cast<unsigned>(n));
        return out;
    }
    std::wstring wide;
    if (!detail::mbToWideText(text, n, wide)) {
        // What a rejected sequence means is left to the caller: the trace parameter keeps an empty
        // text, while char_or_wchar shows "?" in place of the format.
        failed = true;
        return SLibString();
    }
    return detail::libFromWide(wide);
#else
    return SLibString(text);
#endif
}

bool isSpaceUnit(SLibUnit c) {
    return c == SLibUnit(' ') || c == SLibUnit('\t') || c == SLibUnit('\n') || c == SLibUnit('\r') ||
           c == SLibUnit('\v') || c == SLibUnit('\f');
}
bool isDigitUnit(SLibUnit c) { return c >= SLibUnit('0') && c <= SLibUnit('9'); }
// A length modifier of a printf conversion.
bool isLengthUnit(SLibUnit c) { return c == SLibUnit('h') || c == SLibUnit('l') || c == SLibUnit('L'); }
// A printf conversion letter.
bool isConversionUnit(SLibUnit c) {
    switch (c) {
    case SLibUnit('c'): case SLibUnit('d'): case SLibUnit('e'): case SLibUnit('E'):
    case SLibUnit('f'): case SLibUnit('F'): case SLibUnit('g'): case SLibUnit('G'):
    case SLibUnit('i'): case SLibUnit('n'): case SLibUnit('o'): case SLibUnit('p'):
    case SLibUnit('s'): case SLibUnit('u'): case SLibUnit('x'): case SLibUnit('X'):
        return true;
    default:
        return false;
    }
}

// Fills the buffer from its end, so the digits come out in reading order without a reversal. For n
// = 12, "2" goes to index 15 and "1" to index 14, and two units are appended. The loop tests after
// the first digit, so 0 is written as "0".
void appendDecimal(std::basic_string<SLibUnit>& out, unsigned n) {
    SLibUnit digits[16];
    std::size_t k = sizeof digits / sizeof digits[0];
    do {
        digits[--k] = SLibUnit('0' + n % 10);
        n /= 10;
    } while (n != 0);
    out.append(digits + k, sizeof digits / sizeof digits[0] - k);
}

} // namespace

// ---- parameters -------------------------------------------------------------------------

STraceParameter::STraceParameter() : m_isEmpty(true) {}
// m_isEmpty tells whether a value was given, not whether its text has any units. A parameter made
// from "" is therefore still numbered by substituteUnits and fills its placeholder with nothing;
// only the default constructor makes one that is skipped.
STraceParameter::STraceParameter(const SLibString& text) : m_text(text), m_isEmpty(false) {}
#if defined(CORVAK_WIDE_UNITS)
STraceParameter::STraceParameter(char16_t unit) : m_isEmpty(false) {
    const char16_t units[2] = {unit, 0};
    m_text = SLibString(units);
}
// A null pointer becomes an empty text and still counts as a given value.
STraceParameter::STraceParameter(const char16_t* text) : m_text(text == nullptr ? u"" : text), m_isEmpty(false) {}
#endif
STraceParameter::STraceParameter(char unit) : m_isEmpty(false) {
    // Going through unsigned char avoids sign extension in the wide build: byte 0xE9 becomes unit
    // 0x00E9, where a signed char would give 0xFFE9.
    const SLibUnit units[2] = {SLibUnit(static_cast<unsigned char>(unit)), 0};
    m_text = SLibString(units);
}
STraceParameter::STraceParameter(const char* text) : m_isEmpty(false) {
    // The flag is not looked at: a rejected text gives an empty value, yet the parameter keeps its
    // place, so the numbers of the parameters after it do not shift.
    bool failed = false;
    m_text = fromMultibyte(text, failed);
}
STraceParameter::STraceParameter(const wchar_t* text) : m_isEmpty(false) {
    if (text != nullptr)
        m_text = detail::libFromWide(text);
}
STraceParameter::STraceParameter(int value) : m_text(LibConv::ToString(value)), m_isEmpty(false) {}
STraceParameter::STraceParameter(long value) : m_text(LibConv::ToString(value)), m_isEmpty(false) {}
STraceParameter::STraceParameter(unsigned int value) : m_text(LibConv::ToString(value)), m_isEmpty(false) {}
STraceParameter::STraceParameter(unsigned long value) : m_text(LibConv::ToString(value)), m_isEmpty(false) {}
STraceParameter::STraceParameter(long long value) : m_text(LibConv::ToString(value)), m_isEmpty(false) {}
STraceParameter::STraceParameter(unsigned long long value) : m_text(LibConv::ToString(value)), m_isEmpty(false) {}
STraceParameter::STraceParameter(double value) : m_text(LibConv::ToString(value, 6)), m_isEmpty(false) {}
STraceParameter::STraceParameter(const void* pointer) : m_text(LibConv::ToString(pointer)), m_isEmpty(false) {}
STraceParameter::STraceParameter(const SDateTime& value) : m_isEmpty(false) {
    // Tested first, so that Format is not asked to write an invalid value; the record shows a
    // fixed word instead.
    if (!value.IsValid())
        m_text = ascii("invalid-date-time");
    else
        m_text = value.Format(ascii("yyyy-MM-dd@HH:mm:ss.SS"), STimeZone::TZ_Local());
}
STraceParameter::STraceParameter(bool value) : m_text(ascii(value ? "true" : "false")), m_isEmpty(false) {}

// ---- formats ------------------------------------------------------------------------------

char_or_wchar::char_or_wchar(const char* format) {
    bool failed = false;
    m_text = fromMultibyte(format, failed);
    // Without this, a rejected format would be an empty text and the record would show no sign
    // that a message was meant.
    if (failed)
        m_text = ascii("?");
}
#if defined(CORVAK_WIDE_UNITS)
char_or_wchar::char_or_wchar(const char16_t* format) : m_text(format == nullptr ? u"" : format) {}
#endif
char_or_wchar::char_or_wchar(const wchar_t* format) {
    if (format != nullptr)
        m_text = detail::libFromWide(format);
}

namespace {

// The printf-to-%n conversion of `s` (`len` units) into `out`; false when the format stays as
// it is (no "%", or a "%" that makes it no printf format), and `out` is then unspecified.
bool convertFormat(const SLibUnit* s, std::size_t len, std::basic_string<SLibUnit>& out) {
    // Most of the work is avoided for a format without "%"; out is not touched in this case.
    if (std::char_traits<SLibUnit>::find(s, len, SLibUnit('%')) == nullptr)
        return false;
    out.clear();
    out.reserve(len + 8);
    // Conversions are numbered by position, whatever their type. "%5.2f of %s" becomes "%1 of %2":
    // the width 5, the precision .2 and the letter f are skipped, " of " is copied, and %s takes
    // the next number.
    unsigned n = 1;
    std::size_t i = 0;
    for (;;) {
        const SLibUnit* hit = std::char_traits<SLibUnit>::find(s + i, len - i, SLibUnit('%'));
        if (hit == nullptr) {
            out.append(s + i, len - i);
            break;
        }
        const std::size_t j = static_cast<std::size_t>(hit - s);
        out.append(s + i, j - i);
        // The number is written before the rest of the conversion has been looked at. A rejection
        // further down thus leaves a partial text in out, which is why callers must not use it
        // after false.
        out.push_back(SLibUnit('%'));
        appendDecimal(out, n);
        std::size_t k = j + 1;
        while (k < len && isDigitUnit(s[k]))
            ++k;
        // One such "%" rejects the whole format, with the conversions already handled: "%d of 100%
        // done" stays as it is. This also keeps a format that has numbers already, such as "%1
        // started", because the 1 is skipped as a width and a space follows.
        if (k == len || isSpaceUnit(s[k]))
            return false;  // a bare "%" (or one before white space): the format is no printf format
        if (s[k] == SLibUnit('.')) {
            ++k;
            while (k < len && isDigitUnit(s[k]))
                ++k;
            if (k == len) {
                i = k;
                break;
            }
        }
        // Length modifier and letter are dropped without a trace in the output, since the
        // parameter has already been turned into text by its own constructor.
        if (k < len && isLengthUnit(s[k]))
            ++k;
        if (k < len && isConversionUnit(s[k]))
            ++k;
        ++n;
        i = k;
    }
    return true;
}

SLibString substituteUnits(const SLibUnit* s, std::size_t len, const STraceParameter* const* parameters,
                           std::size_t count);

// A scratch buffer that grew for a rare long text gives its memory back.
void releaseLargeScratch(std::basic_string<SLibUnit>& scratch) {
    // clear() and resize() keep the capacity, so the memory is only given back by swapping with a
    // new, empty string. Anything needed from the buffer must be copied out before this call.
    if (scratch.capacity() > 4096)
        std::basic_string<SLibUnit>().swap(scratch);
}

} // namespace

SLibString STraceConvertFormat(const SLibString& format) {
    const SLibUnit* s = format;
    std::basic_string<SLibUnit> out;
    // On false the content of out is unspecified, so the caller's format is returned and out is
    // ignored.
    if (!convertFormat(s, std::char_traits<SLibUnit>::length(s), out))
        return format;
    return SLibString(out.c_str());
}

namespace {

SLibString substituteUnits(const SLibUnit* s, std::size_t len, const STraceParameter* const* parameters,
                           std::size_t count) {
    // The non-empty parameters take the numbers 1, 2, ... in order.
    const SLibString* values[12];
    std::size_t numbered = 0;
    for (std::size_t i = 0; i < count && numbered < 12; ++i)
        if (!parameters[i]->IsEmpty())
            values[numbered++] = &parameters[i]->GetText();

    // The text is composed in the thread's scratch buffer, which keeps its capacity from one
    // trace to the next (nothing called from here traces).
    thread_local std::basic_string<SLibUnit> out;
    out.clear();
    out.reserve(len + 32);
    std::size_t i = 0;
    // Only tested between steps, so one long value or run can carry the text past the limit; the
    // resize after the loop cuts it back.
    while (i < len && out.size() < detail::kMaxTraceUnits) {
        const SLibUnit c = s[i];
        if (c == SLibUnit('^')) {
            // "a^^b^c" gives "a^bc". A caret does not protect a placeholder: in "^%1" the caret
            // goes and %1 is still replaced.
            if (i + 1 < len && s[i + 1] == SLibUnit('^')) {
                out.push_back(SLibUnit('^'));
                i += 2;
            } else {
                ++i;  // a single caret is dropped; the next unit is read as usual
            }
            continue;
        }
        if (c == SLibUnit('%') && i + 1 < len) {
            const SLibUnit d = s[i + 1];
            // A number starts with 1 to 9, so "%0" is no placeholder and is copied as a plain pair
            // below.
            if (d >= SLibUnit('1') && d <= SLibUnit('9')) {
                std::size_t k = i + 1;
                unsigned long long number = 0;
                // Takes the longest run of digits: "%12" means value 12, and never value 1
                // followed by a "2".
                while (k < len && isDigitUnit(s[k])) {
                    // Stops the sum from overflowing on a very long run of digits. The remaining
                    // digits are still skipped, and the number reached is already far above the 12
                    // possible values, so the run is copied as written.
                    if (number < 1000000)
                        number = number * 10 + static_cast<unsigned>(s[k] - SLibUnit('0'));
                    ++k;
                }
                if (number >= 1 && number <= numbered) {
                    const SLibUnit* v = *values[number - 1];
                    out.append(v);  // the value as data: nothing inside it is read again
                } else {
                    // A number without a value stays visible: with two values given, "%3" comes
                    // out as "%3".
                    out.append(s + i, k - i);
                }
                i = k;
                continue;
            }
            // Both units are copied together, so the second one is not read as the start of
            // something else: "%%1" stays "%%1" and its 1 is not replaced.
            out.push_back(c);
            out.push_back(d);
            i += 2;
            continue;
        }
        // A run of units that are neither "^" nor "%" is copied whole.
        std::size_t k = i + 1;
        // The search starts one unit after i, so each round moves forward. A "%" that is the last
        // unit of the format also arrives here and is copied.
        while (k < len && s[k] != SLibUnit('^') && s[k] != SLibUnit('%'))
            ++k;
        out.append(s + i, k - i);
        i = k;
    }
    if (out.size() > detail::kMaxTraceUnits)
        out.resize(detail::kMaxTraceUnits);
    // Must be made before releaseLargeScratch, which may empty the buffer, and returned as an own
    // string because the next call on this thread overwrites the buffer.
    SLibString text(out.c_str());
    releaseLargeScratch(out);
    return text;
}

} // namespace

namespace detail {

// Expects %n placeholders; a printf conversion such as "%s" passes through unchanged unless
// STraceConvertFormat has been applied first.
SLibString substitute(const SLibString& format, const STraceParameter* const* parameters, std::size_t count) {
    const SLibUnit* s = format;
    return substituteUnits(s, std::char_traits<SLibUnit>::length(s), parameters, count);
}

SLibString cutToRecord(const SLibString& text) {
    // A text that fits is returned as it is. The cut matters for texts that did not come through
    // substituteUnits, which keeps to the same limit by itself.
    if (std::char_traits<SLibUnit>::length(static_cast<const SLibUnit*>(text)) <= kMaxTraceUnits)
        return text;
    const SLibUnit* s = text;
    return SLibString(std::basic_string<SLibUnit>(s, kMaxTraceUnits).c_str());
}

} // namespace detail

// Without parameters nothing is converted or substituted, so "%", "%1" and "^" appear in the
// result exactly as in the format.
SLibString STraceHelper(const char_or_wchar& format) { return format.text(); }

SLibString STraceHelper(const char_or_wchar& format, const STraceParameter& p1, const STraceParameter& p2,
                        const STraceParameter& p3, const STraceParameter& p4, const STraceParameter& p5,
                        const STraceParameter& p6, const STraceParameter& p7, const STraceParameter& p8,
                        const STraceParameter& p9, const STraceParameter& p10, const STraceParameter& p11,
                        const STraceParameter& p12) {
    // The order of this array sets the numbering, and its length agrees with the size of the
    // values array in substituteUnits.
    const STraceParameter* parameters[] = {&p1, &p2, &p3, &p4, &p5, &p6, &p7, &p8, &p9, &p10, &p11, &p12};
    // Converted and substituted without an intermediate string object.
    const SLibUnit* s = format.text();
    const std::size_t len = std::char_traits<SLibUnit>::length(s);
    // Needs to be a buffer apart from the one in substituteUnits, which reads this text while it
    // writes its own. With one parameter 5, "x=%d ^^" is converted to "x=%1 ^^" here and then
    // composed there as "x=5 ^".
    thread_local std::basic_string<SLibUnit> converted;  // the thread's scratch, as in substituteUnits
    SLibString text = convertFormat(s, len, converted)
                          ? substituteUnits(converted.c_str(), converted.size(), parameters, 12)
                          : substituteUnits(s, len, parameters, 12);
    // Comes after the substitution, because substituteUnits reads straight from this buffer.
    releaseLargeScratch(converted);
    return text;
}

// ---- records ----------------------------------------------------------------------------

STraceObj::STraceObj(int level, const char* sourceFile, int line, uint32_t flags) noexcept
    : m_level(level), m_sourceFile(sourceFile), m_line(line), m_flags(flags) {}

// The overloads of operator() all end here, so the length limit is applied in one place. The
// function is noexcept: an exception that left the try block would end the process.
void STraceObj::write(const SLibString& text) const noexcept {
    try {
        SLogger::Trace(static_cast<SLogger::tracelevel>(m_level), detail::cutToRecord(text), m_sourceFile, m_line,
                       m_flags);
    } catch (...) {
        // A trace never throws into its call site; a record that cannot be made is dropped.
    }
}

void STraceObj::operator()(const char* format) const noexcept {
    // Covers making the text from the format, which can allocate and throw; write already guards
    // the part after it.
    try {
        write(char_or_wchar(format).text());
    } catch (...) {
    }
}
void STraceObj::operator()(const wchar_t* format) const noexcept {
    try {
        write(char_or_wchar(format).text());
    } catch (...) {
    }
}
#if defined(CORVAK_WIDE_UNITS)
void STraceObj::operator()(const char16_t* format) const noexcept {
    try {
        write(char_or_wchar(format).text());
    } catch (...) {
    }
}
#endif
// Needs no guard of its own, since no text is built before write takes over. The text is a
// finished message: placeholders and carets in it are not read.
void STraceObj::operator()(const SLibString& format) const noexcept { write(format); }

void STraceObj::operator()(const char_or_wchar& format, const STraceParameter& p1, const STraceParameter& p2,
                           const STraceParameter& p3, const STraceParameter& p4, const STraceParameter& p5,
                           const STraceParameter& p6, const STraceParameter& p7, const STraceParameter& p8,
                           const STraceParameter& p9, const STraceParameter& p10, const STraceParameter& p11,
                           const STraceParameter& p12) const noexcept {
    try {
        // Both steps of the substitution can allocate; if that throws, the record is dropped and
        // the caller goes on.
        write(STraceHelper(format, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12));
    } catch (...) {
    }
}

bool ShouldTrace_slowpath(int level, const char* sourceFile, int line) {
    return SLogger::ShouldTrace(level, sourceFile, line);
}

void STraceMsg(int level, const char* sourceFile, int line, const SLibString& message) noexcept {
    // The message goes to the overload for a finished string, so a "%" or "^" that happens to be
    // in it is logged as it stands.
    STraceObj(level, sourceFile, line, 1)(message);
}

} // namespace CORVAK_NAMESPACE
