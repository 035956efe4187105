// MachineText.cpp — comparing host texts without regard to letter case.
#include "MachineText.h"

#include <cwctype>

#include <locale.h>
#include <wctype.h>

namespace platform::detail {
namespace {

// The locale object is made on the first call and kept for the process, even when it is null, so
// all later calls take the same branch. One character gives one character, which is why
// equalsIgnoringCase can refuse texts of different length at once.
wchar_t upper(wchar_t ch) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (unicode != static_cast<locale_t>(nullptr)) return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(ch), unicode));
    return (ch >= L'a' && ch <= L'z') ? static_cast<wchar_t>(ch - L'a' + L'A') : ch;
}

}  // namespace

std::wstring upperCased(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out) c = upper(c);
    return out;
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool isAscii(std::string_view text) {
    for (const unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Bytes from 0x80 up pass through unchanged, so they match only themselves.
    const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool isBracedGuid(std::wstring_view text) {
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    // The opening brace is at 0 and 8 digits fill 1 to 8, so the dashes fall at 9, 14, 19 and 24;
    // the last 12 digits fill 25 to 36 and the closing brace is at 37.
    for (std::size_t i = 1; i < 37; ++i) {
        const wchar_t c = text[i];
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? c != L'-' : !std::iswxdigit(c)) return false;
    }
    return true;
}

}  // namespace platform::detail
