// SWebEncode.cpp — URL, HTML and script-literal encodings of texts for web pages.
#include <corvak/CNameValuePairs.h>
#include <corvak/SStringConv.h>
#include <corvak/SWebEncode.h>

#include "Multibyte.h"
#include "UrlText.h"

#include <memory>
#include <string>

namespace CORVAK_NAMESPACE {

#if defined(CORVAK_WIDE_UNITS)
// Works through the joining of adjacent literals: u"" "text/html" becomes one char16_t literal.
// The argument must therefore be a string literal, not a variable.
#define CORVAK_WEB_TEXT(text) u"" text
#else
#define CORVAK_WEB_TEXT(text) text
#endif

const SLibUnit* const SWebEncode::MIME_TYPE_HTML = CORVAK_WEB_TEXT("text/html");
const SLibUnit* const SWebEncode::MIME_TYPE_EPF = CORVAK_WEB_TEXT("application/x-epf");
const SLibUnit* const SWebEncode::MIME_TYPE_ETF = CORVAK_WEB_TEXT("application/x-etf");
const SLibUnit* const SWebEncode::MIME_TYPE_EMF = CORVAK_WEB_TEXT("application/x-emf");
const SLibUnit* const SWebEncode::MIME_TYPE_OCTET = CORVAK_WEB_TEXT("application/octet");

namespace {

using Units = std::basic_string<SLibUnit>;

// Widens char by char with no conversion, so it is meant for 7-bit literals such as the entity
// names below.
void appendAscii(Units& out, const char* text) {
    for (; *text; ++text)
        out.push_back(static_cast<SLibUnit>(*text));
}

SLibString libOf(const Units& units) {
    SLibString out;
    // An empty text skips the concat and returns the default string.
    if (!units.empty())
        out.concat(units.data(), static_cast<unsigned>(units.size()));
    return out;
}

// Each unit replaced by its form where replace gives one (a non-null text). The result's size
// is measured first, so its units are written once into a block of exactly that size; a text
// without any form comes back sharing its buffer.
template <class Replace>
SLibString replaceUnits(const SLibString& text, Replace replace) {
    // The text is taken up to its first zero unit.
    const SLibUnit* const begin = text;
    const SLibUnit* const end = begin + std::char_traits<SLibUnit>::length(begin);
    std::size_t total = 0;
    bool changed = false;
    for (const SLibUnit* p = begin; p < end; ++p) {
        // replace is called for the same units again in the second pass and must give the same
        // answer both times, because the block is sized from this pass. With HTMLEncode, "a<b"
        // measures 1 + 4 + 1 = 6 units.
        if (const SLibUnit* form = replace(*p)) {
            total += std::char_traits<SLibUnit>::length(form);
            changed = true;
        } else {
            ++total;
        }
    }
    if (!changed)
        return text;
    const unsigned count = urltext::unitCount(total);
    // The units start out uninitialized, which is fine because the second pass writes all of them.
    // No terminator is added, so concat has to be given the count.
    const auto units = std::make_unique_for_overwrite<SLibUnit[]>(total);
    SLibUnit* o = units.get();
    for (const SLibUnit* p = begin; p < end; ++p) {
        if (const SLibUnit* form = replace(*p)) {
            for (; *form; ++form)
                *o++ = *form;
        } else {
            *o++ = *p;
        }
    }
    SLibString out;
    out.concat(units.get(), count);
    return out;
}

// The -1 for anything but a hex digit includes the terminating zero; URLDecodeEx relies on this to
// stop at the end of the text.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

SLibString SWebEncode::URLEncode(const SLibString& text, MBCSCodesetConverter::ExplicitCodeset codeset,
                                 bool keepReserved) {
    return CNameValuePairs::URLStrEncodeBytewise(text, codeset, keepReserved);
}

SLibString SWebEncode::URLEncodeSimple(const SLibString& text) { return CNameValuePairs::URLStrEncode(text); }

SLibString SWebEncode::URLDecodeEx(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    // Escapes stand for bytes, and several of them may form one character, so the text is decoded
    // as bytes and turned back into wide units only when it is complete.
    const SAnsiString bytes = ToAnsiString(text);
#else
    const SAnsiString& bytes = text;
#endif
    const char* p = bytes;
    std::string out;
    out.reserve(std::char_traits<char>::length(p));
    while (*p != 0) {
        if (*p == '+') {
            out += ' ';
            ++p;
        } else if (*p == '%') {
            const int high = hexValue(p[1]);
            // p[2] is read only after p[1] proved to be a hex digit. For a "%" at the very end
            // p[1] is the terminator, and nothing behind it is touched.
            const int low = high < 0 ? -1 : hexValue(p[2]);
            if (high < 0) {
                out += *p++;  // "%" stays; the next character is read normally
            } else if (low < 0) {
                out.append(p, 2);  // "%" and the first digit stay
                p += 2;
            } else if (high == 0 && low == 0) {
                out.append(p, 3);  // a NUL would end the text: "%00" stays as written
                p += 3;
            } else {
                // "%41" gives 4 * 16 + 1 = 65, the letter A. The result is appended and not read
                // again, so "%2541" becomes "%41" and no more.
                out += static_cast<char>(high * 16 + low);
                p += 3;
            }
        } else {
            // The n bytes of one step are copied together, so the bytes after the first are not
            // tested for "+" or "%".
            const int n = detail::mbStep(p);
            out.append(p, static_cast<std::size_t>(n));
            p += n;
        }
    }
#if defined(CORVAK_WIDE_UNITS)
    SWCharString result;
    (void)result.copyFrom(out.c_str());
    return result;
#else
    return SAnsiString(out.c_str());
#endif
}

SLibString SWebEncode::HTMLEncode(const SLibString& text) {
    // Each unit of the original is looked at once, so the "&" of an inserted form is not encoded
    // again: "<" becomes "&lt;". Calling this on its own result does encode it again, to
    // "&amp;lt;".
    return replaceUnits(text, [](SLibUnit c) -> const SLibUnit* {
        switch (c) {
        case SLibUnit('"'): return CORVAK_WEB_TEXT("&quot;");
        case SLibUnit('\''): return CORVAK_WEB_TEXT("&#39;");
        case SLibUnit('<'): return CORVAK_WEB_TEXT("&lt;");
        case SLibUnit('>'): return CORVAK_WEB_TEXT("&gt;");
        case SLibUnit('&'): return CORVAK_WEB_TEXT("&amp;");
        default: return nullptr;
        }
    });
}

SLibString SWebEncode::HTMLNonBreakableSpace(const SLibString& text) {
    // The result contains markup. HTMLEncode has to run before this, not after, or the page would
    // show "&nbsp;" as text.
    return replaceUnits(text,
                        [](SLibUnit c) -> const SLibUnit* { return c == SLibUnit(' ') ? CORVAK_WEB_TEXT("&nbsp;") : nullptr; });
}

SLibString SWebEncode::HTMLNonBreakableSpaceStippled(const SLibString& text) {
    const SLibUnit* p = text;
    Units out;
    // Browsers fold a run of plain blanks into one, so two plain blanks must never stand side by
    // side. "a", three blanks and "b" become "a &nbsp; b", which keeps the width and still lets
    // the line wrap.
    bool afterPlainBlank = false;  // the last thing written was a blank written as a blank
    for (const SLibUnit* q = p; *q; ++q) {
        if (*q != SLibUnit(' ')) {
            out.push_back(*q);
            afterPlainBlank = false;
        } else if (q == p || afterPlainBlank) {
            appendAscii(out, "&nbsp;");
            afterPlainBlank = false;
        } else {
            out.push_back(SLibUnit(' '));
            afterPlainBlank = true;
        }
    }
    return libOf(out);
}

SLibString SWebEncode::JavaScriptEncode(const SLibString& text) {
    const SLibUnit* p = text;
    Units out;
    for (; *p; ++p) {
        switch (*p) {
        case SLibUnit('\r'):
            // Steps onto the line feed, so a return and line feed pair gives one "\n" and not two.
            // Reading p[1] is within the text, as it is at worst the terminator.
            if (p[1] == SLibUnit('\n'))
                ++p;
            [[fallthrough]];
        case SLibUnit('\n'):
            appendAscii(out, "\\n");
            break;
        case SLibUnit('"'):
        case SLibUnit('\''):
        case SLibUnit('\\'):
            // The backslash itself is in this group, so one in the text cannot join with the unit
            // after it to form an escape. No surrounding quotes are added; the caller writes them.
            out.push_back(SLibUnit('\\'));
            out.push_back(*p);
            break;
        case SLibUnit('<'):
            appendAscii(out, "\\x3C");  // no "</script>" inside a script element
            break;
        default:
            out.push_back(*p);
        }
    }
    return libOf(out);
}

// Gives a whole expression with its own quotes, since a VBScript literal cannot span lines: it is
// closed at a line break and joined with chr(13). The units a"b, a line break and c become "a""b"
// + chr(13) + "c".
SLibString SWebEncode::VBScriptStringEncode(const SLibString& text) {
    const SLibUnit* p = text;
    Units out;
    // A line break here: its length (a return and a line feed count as one), else 0.
    auto lineBreak = [](const SLibUnit* q) -> int {
        if (*q == SLibUnit('\r'))
            return q[1] == SLibUnit('\n') ? 2 : 1;
        return *q == SLibUnit('\n') ? 1 : 0;
    };
    // A break at the very start opens with chr(13) directly, which saves an empty literal in
    // front. An empty text takes the other branch and gives "".
    if (const int n = lineBreak(p)) {
        appendAscii(out, "chr(13) + \"");
        p += n;
    } else {
        out.push_back(SLibUnit('"'));
    }
    while (*p) {
        if (const int n = lineBreak(p)) {
            appendAscii(out, "\" + chr(13) + \"");
            p += n;
        } else {
            // A quote inside a VBScript literal is written twice.
            if (*p == SLibUnit('"'))
                out.push_back(SLibUnit('"'));
            out.push_back(*p++);
        }
    }
    out.push_back(SLibUnit('"'));
    return libOf(out);
}

} // namespace CORVAK_NAMESPACE
