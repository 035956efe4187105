// InstallFolderText.cpp — the folder page's field rules and its folder browser.
#include "InstallFolderText.h"

#include "InstallFolderRules.h"

#include <zavrel/core/util/StringUtil.h>

#include <platform/FolderBrowser.h>

#include <mutex>

namespace lxdialogs {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring NormalisedInstallFolder(const std::wstring& fieldText) {
    return frollin::NormaliseInstallFolder(fieldText).value_or(std::wstring());
}

std::wstring InstallFolderWithSeparator(const std::wstring& fieldText) {
    std::wstring folder = PocoWrapper::trim(fieldText);
    if (!folder.empty() && !IsSeparator(folder.back())) folder += L'\\';
    return folder;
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
