// FolderNames.cpp — checks of texts that become names below an owned folder.
#include <zavrel/core/util/FolderNames.h>

#include <string_view>

namespace FolderNames {

bool IsSingleName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    // Both separators and the colon are refused, so an accepted name cannot add a level.
    constexpr std::wstring_view kRefused = L"\\/:*?\"<>|";
    for (const wchar_t c : name) {
        if (c < 0x20 || c == 0x7f || kRefused.find(c) != std::wstring_view::npos) return false;
    }
    return true;
}

// Cuts the text at each backslash and passes each piece to IsSingleName. A leading, trailing or
// doubled backslash yields an empty piece and is refused: "a\b" passes, "a\..\b" and "a\" do not.
bool IsInsideFolder(const std::wstring& relative) {
    if (relative.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = relative.find(L'\\', start);
        if (!IsSingleName(relative.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)))
            return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

}  // namespace FolderNames
