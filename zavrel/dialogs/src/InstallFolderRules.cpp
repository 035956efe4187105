// InstallFolderRules.cpp — the folder field's normalisation and the browser's start folder.
#include "InstallFolderRules.h"

#include <zavrel/core/util/StringUtil.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>

#include <algorithm>
#include <filesystem>

namespace frollin {

// Turns typed text into the folder to store and picks where a browser opens, keeping no state
// between calls. Separators are first unified, then the names are trimmed and joined: " C:/apps//
// x " becomes "C:\apps\x\".
std::optional<std::wstring> NormaliseInstallFolder(const std::wstring& fieldText) {
    std::wstring text = PocoWrapper::trim(fieldText);
    std::replace(text.begin(), text.end(), L'\\', L'/');
    // One leading separator roots the path on the current drive; two start a UNC path.
    const std::size_t firstName = text.find_first_not_of(L'/');
    // Counts the separators to keep, at most two: "C:\x" gives 0, "\temp" 1, "\\server\share" 2.
    const std::size_t leading = std::min<std::size_t>(firstName == std::wstring::npos ? text.size() : firstName, 2);
    std::wstring folder(leading, L'\\');
    bool any = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(L'/', at), text.size());
        const std::wstring name = PocoWrapper::trim(text.substr(at, end - at));
        // After the last name this passes the text's size, which ends the loop.
        at = end + 1;
        if (name.empty()) continue;
        if (any) folder += L'\\';
        folder += name;
        any = true;
    }
    if (!any) return std::nullopt;
    folder += L'\\';
    return folder;
}

std::wstring BrowseStartFolder(const std::wstring& fieldText) {
    std::error_code error;
    // With the error code overload a failing check counts as "not there" instead of throwing.
    if (!fieldText.empty() && std::filesystem::exists(platform::toHostPath(fieldText), error)) return fieldText;
    if (auto folder = platform::getEnvironmentVariable(L"ProgramFiles(x86)")) return *folder;
    return platform::getEnvironmentVariable(L"ProgramFiles").value_or(std::wstring());
}

}  // namespace frollin
