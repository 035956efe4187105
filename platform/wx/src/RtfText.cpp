// RtfText.cpp — a reader of RTF that keeps the text alone.
#include "RtfText.h"

#include <platform/RtfWords.h>

#include <algorithm>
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
        if (groups.back().hidden) return;
        if (skip > 0) {
            --skip;
            return;
        }
        out.push_back(c);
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
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            ++i;  // line breaks and other control characters of the file are no text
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
        if (next == '\'') {
            if (i + 2 < rtf.size()) {  // else the document ends inside the escape
                const std::string hex(rtf.substr(i + 1, 2));
                emit(fromCp1252(static_cast<unsigned char>(std::strtoul(hex.c_str(), nullptr, 16))));
            }
            i += 3;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            if (next == '*') {
                groups.back().hidden = true;  // an optional destination this reader does not know
            } else if (next == '~') {
                emit(L'\u00A0');
            } else if (next == '-') {
                emit(L'\u00AD');  // an optional hyphen: shown only where a line breaks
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
        if (const auto character = platform::rtfCharacterWord(word)) {
            emit(*character);
        } else if (platform::isHiddenRtfDestination(word)) {
            groups.back().hidden = true;
        } else if (word == "uc" && hasNumber) {
            groups.back().skipAfterUnicode =
                static_cast<int>(std::clamp(number, 0L, long{platform::kMaxRtfUnicodeFallback}));
        } else if (word == "u" && hasNumber) {
            skip = 0;  // a Unicode escape is a character of its own, never the fallback of one before it
            emit(static_cast<wchar_t>(number < 0 ? number + 65536 : number));
            if (!groups.back().hidden) skip = groups.back().skipAfterUnicode;
        } else if (word == "bin" && hasNumber && number > 0) {
            // Binary data (of a picture): its bytes are no RTF, braces among them included.
            i += static_cast<std::size_t>(std::min<unsigned long>(static_cast<unsigned long>(number), rtf.size() - i));
        }
    }
    return out;
}

}  // namespace platform::ui::wx
