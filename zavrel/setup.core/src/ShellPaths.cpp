// ShellPaths.cpp — path forms, the path-argument check, special folders and the retry wait.
#include "ShellPaths.h"

#include <platform/ShellFolders.h>

#include <cwctype>
#include <mutex>
#include <thread>
#include <vector>

namespace sketto {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// With blanksOnly just the space character is cut, otherwise all white space such as tabs too. A
// text of nothing but blanks gives an empty result, since the second loop stops at begin.
std::wstring trimmed(const std::wstring& text, bool blanksOnly) {
    auto blank = [blanksOnly](wchar_t c) { return blanksOnly ? c == L' ' : std::iswspace(static_cast<wint_t>(c)) != 0; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Gives one part more than there are separators: "a\b\" gives "a", "b" and "", and an empty text
// gives one empty part. The result therefore has at least one element.
std::vector<std::wstring> splitAt(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::wstring::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Folds case and separators one for one, so lengths and positions stay the same. It resolves no
// "..", and a doubled or trailing separator still counts as a difference.
std::wstring foldedPath(const std::wstring& path) {
    std::wstring folded = path;
    for (wchar_t& c : folded) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return folded;
}

std::mutex waitLock;
// Hands out a reference to the shared function, so a caller must hold waitLock for as long as it
// uses that reference.
RetryWait& installedWait() {
    static RetryWait wait;
    return wait;
}

}  // namespace

std::wstring NormalizeSlashPath(const std::wstring& path) {
    std::wstring slashed = path;
    for (wchar_t& c : slashed)
        if (c == L'\\') c = L'/';
    // Counted before the split, because the loop below drops the empty parts that leading
    // separators produce.
    std::size_t leading = 0;
    while (leading < slashed.size() && slashed[leading] == L'/') ++leading;
    std::wstring joined;
    for (const std::wstring& part : splitAt(slashed, L'/')) {
        const std::wstring kept = trimmed(part, true);
        if (kept.empty()) continue;
        if (!joined.empty()) joined += L'/';
        joined += kept;
    }
    if (joined.empty()) return slashed;
    return std::wstring(leading, L'/') + joined;
}

std::wstring NormalizeBackslashPath(const std::wstring& path) {
    std::wstring result = NormalizeSlashPath(path);
    for (wchar_t& c : result)
        if (c == L'/') c = L'\\';
    return result;
}

// Because empty parts stay, the start of "\\srv\share" and a trailing backslash survive. A "/" is
// not a cut point here.
std::wstring TrimPathComponents(const std::wstring& path) {
    std::wstring joined;
    bool first = true;
    for (const std::wstring& part : splitAt(path, L'\\')) {
        if (!first) joined += L'\\';
        joined += trimmed(part, false);
        first = false;
    }
    return joined;
}

bool IsSafeArgumentPath(const std::wstring& path) {
    // The explicit length 7 is needed because the list starts with a NUL, which would otherwise
    // end the text at once.
    if (path.find_first_of(std::wstring(L"\0*?\"<>|", 7)) != std::wstring::npos) return false;
    std::size_t partsFrom = 0;
    // The separator after the colon is required, so "C:" and "C:file", which depend on a current
    // folder, are refused.
    const bool onDrive = path.size() >= 3 && std::iswalpha(static_cast<wint_t>(path[0])) && path[1] == L':' && isSeparator(path[2]);
    if (onDrive) {
        partsFrom = 3;
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        partsFrom = 2;  // "\\srv\share\...": the server and share are parts that must not be empty
    } else {
        return false;   // empty, relative, or rooted on no drive
    }
    std::wstring rest = path.substr(partsFrom);
    for (wchar_t& c : rest)
        if (c == L'/') c = L'\\';
    const std::vector<std::wstring> parts = splitAt(rest, L'\\');
    // "\\srv" gives one part and "\\srv\" gives an empty second one, so both fail; "\\srv\share"
    // passes.
    if (!onDrive && (parts.size() < 2 || parts[0].empty() || parts[1].empty())) return false;
    // On a drive the search starts at index 2, just past the one permitted colon at index 1; on a
    // share no colon is accepted.
    if (path.find(L':', onDrive ? 2 : 0) != std::wstring::npos) return false;  // streams, a second drive
    for (const std::wstring& part : parts) {
        // Parts are compared after trimming, so " .. " is refused as well, while a name such as
        // "a..b" passes. Empty parts pass too, which allows a trailing separator.
        const std::wstring name = trimmed(part, false);
        if (name == L"." || name == L"..") return false;
    }
    return true;
}

bool CheckArgumentPath(IActionContext& context, const wchar_t* argument, const std::wstring& path) {
    if (IsSafeArgumentPath(path)) return true;
    context.LogMessage(Severity::Error, std::wstring(L"Refused ") + argument + L" '" + path +
                                            L"': a full path on a drive or share without \".\" or \"..\" parts is needed");
    return false;
}

std::wstring GetSpecialFolderPath(int id, platform::registry::View view) {
    const std::optional<std::wstring> folder = platform::specialFolderPath(id, view);
    return folder ? *folder + L"\\" : std::wstring();
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return foldedPath(a) == foldedPath(b); }

bool IsBelowFolder(const std::wstring& path, const std::wstring& folder) {
    if (folder.empty()) return false;
    std::wstring base = foldedPath(folder);
    // The closing separator keeps "C:\Menu2\x" from counting as below "C:\Menu". The size test
    // below then excludes the folder itself.
    if (base.back() != L'\\') base += L'\\';
    const std::wstring candidate = foldedPath(path);
    return candidate.size() > base.size() && candidate.compare(0, base.size(), base) == 0;
}

void SetShortcutRetryWait(RetryWait wait) {
    const std::lock_guard<std::mutex> hold(waitLock);
    installedWait() = std::move(wait);
}

void WaitBeforeRetry(std::chrono::milliseconds pause) {
    RetryWait wait;
    {
        const std::lock_guard<std::mutex> hold(waitLock);
        // The function is copied under the lock and called after its release, so a long wait
        // blocks nobody and the function may itself install another one without a deadlock.
        wait = installedWait();
    }
    if (wait)
        wait(pause);
    else
        std::this_thread::sleep_for(pause);
}

}  // namespace sketto
