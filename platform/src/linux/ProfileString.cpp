// ProfileString.cpp — a small reader of initialisation files.
#include <platform/HostPath.h>
#include <platform/ProfileString.h>
#include <platform/Utf8.h>

#include <cwctype>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// The result is a view into the caller's text, so that text must outlive it. A text of only spaces
// and tabs gives an empty view.
std::wstring_view trimmed(std::wstring_view text) {
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos) return {};
    const auto last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

// Compares character by character through towupper, so case folding follows the current C locale.
// The size check keeps the index valid for both.
bool sameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
    return true;
}

std::wstring unquoted(std::wstring_view value) {
    // The size check stops a lone quote from counting as both ends. Only one matching pair is
    // removed.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::wstring(value);
}

// The value of the key, or false when the file, section or key is missing.
bool findValue(std::wstring_view section, std::wstring_view key, std::wstring_view fileName, std::wstring& value) {
    std::wstring path(fileName);
    if (path.find_first_of(L"\\/:") == std::wstring::npos) path = L"C:\\Windows\\" + path;
    std::ifstream in(toHostPath(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    // Left in place, the byte order mark would hide a section header on the first line.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    const std::wstring wide = fromUtf8(text);

    bool inSection = false;
    std::size_t begin = 0;
    while (begin < wide.size()) {
        auto end = wide.find(L'\n', begin);
        if (end == std::wstring::npos) end = wide.size();
        std::wstring_view line(wide.data() + begin, end - begin);
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        line = trimmed(line);
        // Advanced before any continue below, or a skipped line would be read forever.
        begin = end + 1;
        if (line.empty() || line.front() == L';') continue;
        if (line.front() == L'[') {
            const auto close = line.find(L']');
            // For "[ab]" close is 3, so two characters are compared. A header without a closing
            // bracket ends the current section.
            inSection = close != std::wstring_view::npos && sameName(trimmed(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const auto equals = line.find(L'=');
        // The first equals sign splits the line, so a value may contain more; the first matching
        // key wins.
        if (equals == std::wstring_view::npos || !sameName(trimmed(line.substr(0, equals)), key)) continue;
        // Trimming comes first, so blanks inside the quotes survive.
        value = unquoted(trimmed(line.substr(equals + 1)));
        return true;
    }
    return false;
}

}  // namespace

std::wstring privateProfileString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue,
                                  std::uint32_t bufferSize, std::wstring_view fileName) {
    std::wstring value;
    if (!findValue(section, key, fileName, value)) {
        value = std::wstring(defaultValue);
        // For a default of only spaces, npos + 1 wraps to 0 and everything is erased.
        value.erase(value.find_last_not_of(L' ') + 1);
    }
    if (bufferSize == 0) return {};
    // One place is kept for the terminator: size 4 leaves three characters. Size 0 has returned
    // already, as the subtraction would wrap.
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

}  // namespace platform
