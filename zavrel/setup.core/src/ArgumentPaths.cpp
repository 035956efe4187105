// ArgumentPaths.cpp — checks on the paths that actions take from their arguments.
#include "ArgumentPaths.h"

#include "ActionFrame.h"

#include <cwctype>

namespace sketto {

// Checks path texts by their form alone, without touching the disk, and joins them.
// RequireAbsolutePath and RequireNameBelowFolder wrap the two plain tests, log the reason for a
// refusal through refuse, and return false so the caller can stop. JoinWindowsPath checks nothing
// itself, so a name needs its test before it is joined.
bool IsAbsoluteWindowsPath(const std::wstring& path) {
    // The third character matters: "C:" and "C:a" depend on the drive's current folder and fail
    // here. The 0x80 bound keeps out non-ASCII letters that iswalpha may accept.
    if (path.size() >= 3 && std::iswalpha(static_cast<wint_t>(path[0])) && path[0] < 0x80 && path[1] == L':' &&
        (path[2] == L'\\' || path[2] == L'/'))
        return true;
    // "\\server\share": two separators, then a server name.
    return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
}

bool IsNameBelowFolder(const std::wstring& name) {
    // A wstring can hold a NUL in its middle, where a C-style API would stop reading and see a
    // different name.
    if (name.empty() || name.find(L':') != std::wstring::npos || name.find(L'\0') != std::wstring::npos) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find_first_of(L"\\/", start);
        const std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // "a\..\b" fails at its second part. A leading, doubled or trailing separator gives an
        // empty part and fails too.
        if (part.empty() || part == L"." || part == L"..") return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

namespace {
bool refuse(IActionContext& context, const wchar_t* action, const wchar_t* argument, const std::wstring& value,
            const wchar_t* why) {
    LogError(context, std::wstring(action) + L": refused " + argument + L" '" + value + L"': " + why);
    return false;
}
}  // namespace

bool RequireAbsolutePath(IActionContext& context, const wchar_t* action, const wchar_t* argument,
                         const std::wstring& path) {
    if (path.empty()) return refuse(context, action, argument, path, L"the path is empty");
    if (!IsAbsoluteWindowsPath(path)) return refuse(context, action, argument, path, L"the path is not absolute");
    return true;
}

bool RequireNameBelowFolder(IActionContext& context, const wchar_t* action, const wchar_t* argument,
                            const std::wstring& name) {
    if (name.empty()) return refuse(context, action, argument, name, L"the name is empty");
    if (!IsNameBelowFolder(name)) return refuse(context, action, argument, name, L"the name leads outside its folder");
    return true;
}

std::wstring JoinWindowsPath(const std::wstring& folder, const std::wstring& name) {
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
}

}  // namespace sketto
