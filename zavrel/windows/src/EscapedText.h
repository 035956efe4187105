// EscapedText.h — finding a separator in a text whose backslashes escape the character after them.
#pragma once

#include <string>
#include <string_view>

namespace tivolt {

/// Position of the first `needle` that follows an even number of backslashes (none included);
/// one after an odd number is escaped and belongs to the text. npos when there is none.
inline std::size_t findUnescaped(const std::wstring& text, std::wstring_view needle) {
    std::size_t at = text.find(needle);
    while (at != std::wstring::npos) {
        std::size_t backslashes = 0;
        while (backslashes < at && text[at - 1 - backslashes] == L'\\') ++backslashes;
        if (backslashes % 2 == 0) break;
        at = text.find(needle, at + 1);
    }
    return at;
}

}  // namespace tivolt
