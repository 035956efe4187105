// RtfText.cpp — a reader of RTF that keeps the text alone.
#include "RtfText.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace platform::ui::wx {
namespace {

// Windows-1252's characters 0x80-0x9F (the rest of the upper half is Latin-1).
constexpr wchar_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

wchar_t fromCp1252(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<wchar_t>(c); }

// Destinations whose text is never shown.
bool isHiddenDestination(std::string_view word) {
    static constexpr std::string_view kHidden[] = {"fonttbl", "colortbl", "stylesheet", "info",   "pict",
                                                   "header",  "footer",   "listtable",  "object", "themedata",
                                                   "datastore", "latentstyles", "rsidtbl", "generator", "xmlnstbl"};
    for (auto hidden : kHidden) {
        if (word == hidden) return true;
    }
    return false;
}

}  // namespace

std::wstring rtfToText(std::string_view rtf) {
    if (rtf.substr(0, 5) != "{\\rtf") {
        std::wstring plain;
        for (char c : rtf) plain.push_back(fromCp1252(static_cast<unsigned char>(c)));
        return plain;
    }
    std::wstring out;
    struct Group {
        bool hidden = false;
        int skipAfterUnicode = 1;  // \ucN: characters of fallback after a \uN
    };
    std::vector<Group> groups{Group{}};
    int skip = 0;  // fallback characters still to skip
    std::size_t i = 0;
    auto emit = [&](wchar_t c) {
        if (skip > 0) {
            --skip;
            return;
        }
        if (!groups.back().hidden) out.push_back(c);
    };
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            groups.push_back(groups.back());
            ++i;
            continue;
        }
        if (c == '}') {
            if (groups.size() > 1) groups.pop_back();
            skip = 0;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            emit(fromCp1252(static_cast<unsigned char>(c)));
            ++i;
            continue;
        }
        // A control symbol or word.
        ++i;
        if (i >= rtf.size()) break;
        const char next = rtf[i];
        if (next == '\'' && i + 2 < rtf.size()) {
            const std::string hex(rtf.substr(i + 1, 2));
            emit(fromCp1252(static_cast<unsigned char>(std::strtoul(hex.c_str(), nullptr, 16))));
            i += 3;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            if (next == '*') {
                groups.back().hidden = true;  // an optional destination this reader does not know
            } else if (next == '~') {
                emit(L'\u00A0');
            } else if (next == '_') {
                emit(L'-');
            } else if (next == '\\' || next == '{' || next == '}') {
                emit(static_cast<wchar_t>(next));
            } else if (next == '\n' || next == '\r') {
                emit(L'\n');
            }
            ++i;
            continue;
        }
        const std::size_t wordStart = i;
        while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
        const std::string_view word = rtf.substr(wordStart, i - wordStart);
        bool hasNumber = false;
        long number = 0;
        if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
            const std::size_t numberStart = i;
            ++i;
            while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
            number = std::strtol(std::string(rtf.substr(numberStart, i - numberStart)).c_str(), nullptr, 10);
            hasNumber = true;
        }
        if (i < rtf.size() && rtf[i] == ' ') ++i;  // the delimiter belongs to the word
        if (isHiddenDestination(word)) {
            groups.back().hidden = true;
        } else if (word == "par" || word == "line" || word == "row") {
            emit(L'\n');
        } else if (word == "tab" || word == "cell") {
            emit(L'\t');
        } else if (word == "uc" && hasNumber) {
            groups.back().skipAfterUnicode = static_cast<int>(number);
        } else if (word == "u" && hasNumber) {
            emit(static_cast<wchar_t>(number < 0 ? number + 65536 : number));
            skip = groups.back().skipAfterUnicode;
        } else if (word == "emdash") {
            emit(L'\u2014');
        } else if (word == "endash") {
            emit(L'\u2013');
        } else if (word == "bullet") {
            emit(L'\u2022');
        } else if (word == "lquote" || word == "rquote") {
            emit(word == "lquote" ? L'\u2018' : L'\u2019');
        } else if (word == "ldblquote" || word == "rdblquote") {
            emit(word == "ldblquote" ? L'\u201C' : L'\u201D');
        }
    }
    // A document ends its last paragraph with \par; the trailing line end adds nothing to read.
    while (!out.empty() && (out.back() == L'\n' || out.back() == L' ')) out.pop_back();
    return out;
}

}  // namespace platform::ui::wx
