// RtfSamples.h — test support: RTF documents with the text a rich edit shows of them.
//
// Two readers take RTF apart: the renderer, which shows the text of a rich edit, and the licence
// page, which counts that text against the control's character limit. Both are held to this one
// table, so the text shown and the characters counted cannot drift apart: the renderer's text
// must equal `text`, the limit's count must equal `text.size()` (one wide character each).
//
// The word lists are written out here on purpose, apart from the readers' own vocabulary, so a
// word dropped from or added to that vocabulary shows up as a failing case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

/// Destinations whose text a rich edit does not show.
inline constexpr std::string_view kHiddenRtfDestinations[] = {
    "annotation", "atnid",    "author",       "bkmkend",  "bkmkstart", "colorschememapping",
    "colortbl",   "comment",  "datastore",    "doccomm",  "filetbl",   "fldinst",
    "fonttbl",    "footer",   "footerf",      "footerl",  "footerr",   "footnote",
    "generator",  "header",   "headerf",      "headerl",  "headerr",   "info",
    "keywords",   "latentstyles", "listoverridetable", "listtable", "nonshppict", "object",
    "operator",   "pgdsctbl", "pict",         "revtbl",   "rsidtbl",   "stylesheet",
    "subject",    "themedata", "title",       "xmlnstbl",
};

struct RtfCharacterWordCase {
    std::string_view word;
    wchar_t character;  // as the renderer shows it
};

/// Control words that stand for one character of text.
inline constexpr RtfCharacterWordCase kRtfCharacterWords[] = {
    {"par", L'\n'},        {"line", L'\n'},       {"row", L'\n'},        {"nestrow", L'\n'},
    {"sect", L'\n'},       {"page", L'\n'},       {"column", L'\n'},     {"tab", L'\t'},
    {"cell", L'\t'},       {"nestcell", L'\t'},   {"emdash", L'\u2014'}, {"endash", L'\u2013'},
    {"bullet", L'\u2022'}, {"lquote", L'\u2018'}, {"rquote", L'\u2019'}, {"ldblquote", L'\u201C'},
    {"rdblquote", L'\u201D'}, {"emspace", L'\u2003'}, {"enspace", L'\u2002'}, {"qmspace", L'\u2005'},
    {"ltrmark", L'\u200E'}, {"rtlmark", L'\u200F'}, {"zwj", L'\u200D'},    {"zwnj", L'\u200C'},
    {"zwbo", L'\u200B'},   {"zwnbo", L'\u2060'},
};

struct RtfSample {
    std::string name;
    std::string rtf;
    std::wstring text;  // what a rich edit shows of it
};

/// One document per hidden destination and per character word, then documents that mix them
/// with escapes, control symbols, Unicode fallbacks, binary data and broken endings.
inline std::vector<RtfSample> rtfSamples() {
    std::vector<RtfSample> samples;
    for (const std::string_view destination : kHiddenRtfDestinations) {
        const std::string word(destination);
        samples.push_back({"hidden " + word, "{\\rtf1 a{\\" + word + " hidden \\emdash text\\par}b}", L"ab"});
    }
    for (const auto& [word, character] : kRtfCharacterWords) {
        samples.push_back({"character " + std::string(word), "{\\rtf1 a\\" + std::string(word) + " b}",
                           std::wstring(L"a") + character + L"b"});
    }
    const std::vector<RtfSample> mixed = {
        {"a licence with a link field and a page break",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "{\\*\\generator Writer;}\\f0\\fs20 See {\\field{\\*\\fldinst HYPERLINK \"https://example.com/\"}"
         "{\\fldrslt the terms}}\\emdash they apply.\\par\r\n{\\footer Page 1}Section\\tab 2\\page End\\par\r\n}",
         L"See the terms\u2014they apply.\nSection\t2\nEnd\n"},
        {"a comment in the document's info", "{\\rtf1{\\info{\\title T}{\\comment c}{\\author A}}Text}", L"Text"},
        {"unknown optional destinations", "{\\rtf1{\\*\\unknown hidden}{\\*\\bkmkstart b}shown{\\*\\bkmkend b}}",
         L"shown"},
        {"a destination hides its nested groups", "{\\rtf1 a{\\header{\\b bold}{\\i x}}b}", L"ab"},
        {"control symbols", "{\\rtf1 a\\~b\\-c\\_d\\\\e\\{f\\}g}", L"a\u00A0b\u00ADc-d\\e{f}g"},
        {"a backslash before a line break is a paragraph", "{\\rtf1 a\\\r\nb}", L"a\nb"},
        {"code page escapes", "{\\rtf1\\ansi caf\\'e9 \\'80 \\'93q\\'94}", L"caf\u00E9 \u20AC \u201Cq\u201D"},
        {"Unicode escapes and their fallback", "{\\rtf1\\uc1 \\u8364?\\u-3913?\\uc2 \\u8211 --x}",
         L"\u20AC\uF0B7\u2013x"},
        {"a fallback as an escape", "{\\rtf1\\uc1\\u233\\'e9x}", L"\u00E9x"},
        {"a fallback ends with its group", "{\\rtf1 {\\u8364}?}", L"\u20AC?"},
        {"a Unicode escape right after another is no fallback", "{\\rtf1\\uc1 \\u8364\\u8364??}", L"\u20AC\u20AC?"},
        {"a fallback count beyond reason is capped", "{\\rtf1\\uc20 \\u8364 abcdefghijklmnopqrstu}", L"\u20ACqrstu"},
        {"a Unicode word without a number is no character", "{\\rtf1 a\\u b\\uc c}", L"abc"},
        {"binary data is skipped", "{\\rtf1 a{\\pict\\bin3 x}y}b}", L"ab"},
        {"control characters of the file are no text", "{\\rtf1 a\x01\x0c\r\nb\tc}", L"ab\tc"},
        {"a paragraph at the end is a line end", "{\\rtf1 end\\par }", L"end\n"},
        {"blanks at the end are text", "{\\rtf1 end  }", L"end  "},
        {"words are case sensitive", "{\\rtf1 a\\PAR\\Emdash b}", L"ab"},
        {"a longer word is not a character", "{\\rtf1 a\\pars\\tabs\\bullets b}", L"ab"},
        {"cut inside an escape", "{\\rtf1 ab\\'e", L"ab"},
        {"cut after a backslash", "{\\rtf1 text\\", L"text"},
        {"cut right after a character word", "{\\rtf1 text\\tab", L"text\t"},
        {"empty document", "{\\rtf1}", L""},
    };
    samples.insert(samples.end(), mixed.begin(), mixed.end());
    return samples;
}

}  // namespace testsupport
