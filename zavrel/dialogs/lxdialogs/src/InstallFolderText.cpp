// InstallFolderText.cpp — the folder page's field rules and its folder browser.
#include "InstallFolderText.h"

#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/File.h>

#include <platform/Environment.h>
#include <platform/FolderBrowser.h>

#include <mutex>
#include <vector>

namespace lxdialogs {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring NormalisedInstallFolder(const std::wstring& fieldText) {
    const std::wstring text = PocoWrapper::trim(fieldText);
    std::vector<std::wstring> names;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSeparator(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        const std::wstring name = PocoWrapper::trim(text.substr(at, end - at));
        if (!name.empty()) names.push_back(name);
        at = end;
    }
    if (names.empty()) return {};
    // A share keeps both of its leading backslashes; any other rooted text keeps one.
    std::wstring folder;
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]))
        folder = L"\\\\";
    else if (IsSeparator(text[0]))
        folder = L"\\";
    for (const auto& name : names) folder += name + L"\\";
    return folder;
}

std::wstring InstallFolderWithSeparator(const std::wstring& fieldText) {
    std::wstring folder = PocoWrapper::trim(fieldText);
    if (!folder.empty() && !IsSeparator(folder.back())) folder += L'\\';
    return folder;
}

std::wstring BrowseStartFolder(const std::wstring& fieldText) {
    if (!fieldText.empty() && PocoWrapper::File(fieldText).exists()) return fieldText;
    if (const auto programs = platform::getEnvironmentVariable(L"ProgramFiles(x86)")) return *programs;
    return platform::getEnvironmentVariable(L"ProgramFiles").value_or(std::wstring());
}

std::wstring BrowseForInstallFolder(const std::wstring& startFolder, const std::wstring& title) {
    // The start folder of the last browse, for the library's pages: a browse with a start folder
    // replaces it, one without opens there.
    static std::mutex mutex;
    static std::wstring lastBrowsedFolder;
    std::wstring start;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!startFolder.empty()) lastBrowsedFolder = startFolder;
        start = lastBrowsedFolder;
    }
    constexpr std::uint32_t kFlags =
        platform::ui::kBrowseFileSystemFoldersOnly | platform::ui::kBrowseNotBelowDomain | platform::ui::kBrowseNewDialogStyle;
    std::wstring chosen = platform::ui::browseForFolder(title, start, kFlags).value_or(std::wstring());
    if (!chosen.empty() && chosen.back() != L'\\') chosen += L'\\';
    return chosen;
}

}  // namespace lxdialogs
