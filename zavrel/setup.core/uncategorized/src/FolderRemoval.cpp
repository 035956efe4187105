// FolderRemoval.cpp — the guarded in-process removal of a folder tree.
#include "FolderRemoval.h"

#include <platform/HostPath.h>
#include <platform/SystemRoot.h>
#include <platform/WindowsErrors.h>

#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace uncategorized {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kErrorDirectoryName = 267;  // the path names a file, not a folder

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

/// The non-empty parts of `text`, cut at either separator.
std::vector<std::wstring> partsOf(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (const wchar_t c : text) {
        if (!isSeparator(c)) {
            part += c;
        } else if (!part.empty()) {
            parts.push_back(std::move(part));
            part.clear();
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

/// True when `path` lies inside `folder` (both absolute, normalised).
bool isInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
        if (p == path.end() || *p != *f) return false;
    return true;
}

}  // namespace

std::wstring RefusalOfFullPath(const std::wstring& path, bool rootAllowed) {
    if (path.empty()) return L"the path is empty";
    if (path.find_first_of(std::wstring(L"\0*?\"<>|", 7)) != std::wstring::npos)
        return L"the path holds a wildcard, a quote or a NUL";
    std::size_t rootParts = 0;
    std::wstring rest;
    if (path.size() >= 2 && std::iswalpha(static_cast<wint_t>(path[0])) && path[1] == L':') {
        if (path.size() < 3 || !isSeparator(path[2])) return L"the path is relative to a drive's current folder";
        rest = path.substr(3);
    } else if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        rest = path.substr(2);
        rootParts = 2;  // the server and the share
    } else {
        return L"the path is relative";
    }
    if (rest.find(L':') != std::wstring::npos) return L"the path names a stream or a device";
    const std::vector<std::wstring> parts = partsOf(rest);
    for (const std::wstring& part : parts) {
        if (part == L"." || part == L"..") return L"the path holds a \".\" or \"..\" part";
        if (part.back() == L' ' || part.back() == L'.') return L"a part of the path ends with a blank or a dot";
    }
    if (parts.size() < rootParts) return L"the share path lacks its server or share";
    if (!rootAllowed && parts.size() <= rootParts) return L"the path is a drive or share root";
    return std::wstring();
}

std::uint32_t RemoveFolderTree(const std::wstring& path) {
    if (!RefusalOfFullPath(path, false).empty()) return platform::kErrorInvalidParameter;
    const fs::path host = platform::toHostPath(path);
    if (host.empty()) return platform::kErrorInvalidParameter;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(host, error);
    if (status.type() == fs::file_type::not_found) return platform::kErrorSuccess;
    if (error) return platform::kErrorAccessDenied;
    // The folders above must stay inside the system root once their links are resolved.
    const fs::path parent = fs::weakly_canonical(host.parent_path(), error);
    const fs::path root = fs::weakly_canonical(platform::systemRoot(), error);
    if (error || !isInside(parent, root)) return platform::kErrorInvalidParameter;
    if (fs::is_symlink(status)) return fs::remove(host, error) && !error ? platform::kErrorSuccess : platform::kErrorAccessDenied;
    if (!fs::is_directory(status)) return kErrorDirectoryName;
    // remove_all removes links below the folder as links; it never walks into them.
    fs::remove_all(host, error);
    return error ? platform::kErrorAccessDenied : platform::kErrorSuccess;
}

}  // namespace uncategorized
