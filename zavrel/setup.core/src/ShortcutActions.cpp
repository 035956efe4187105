// ShortcutActions.cpp — CreateShortcut (a link or an internet shortcut file) and RemoveShortcut
// (the file, then the folders that held it while they are empty).
//
// The folder walk of RemoveShortcut removes only empty folders that lie below one of the
// program menu and desktop folders (per user and for all users), compared without regard to
// case, and stops at that folder: it never removes the programs or desktop folder itself, and
// a link elsewhere loses no folder at all.
#include <zavrel/setupcore/Sketto.h>
#include <zavrel/shared/File.h>

#include <platform/HostPath.h>
#include <platform/Links.h>
#include <platform/ShellFolders.h>
#include <platform/ShellLinks.h>

#include "ActionFrame.h"
#include "ShellPaths.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Counts the first try as well: five attempts have four pauses of 250 ms between them, so a folder
// that stays full costs about one second.
constexpr int kRemoveAttempts = 5;
constexpr std::chrono::milliseconds kRetryPause{250};
constexpr std::uint32_t kErrorDirectory = 267;

bool isWebAddress(const std::wstring& target) { return target.rfind(L"http:", 0) == 0 || target.rfind(L"https:", 0) == 0; }

// Without a separator the name starts at 0. For a path that ends in a separator the result equals
// the path's size, which removeLinkFile uses to detect a missing file name.
std::size_t nameStart(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? 0 : separator + 1;
}

// The folder of a file path, up to and including its last separator.
std::wstring folderOf(const std::wstring& path) { return path.substr(0, nameStart(path)); }

// ".lnk" in the file name becomes ".url" (every one, or the first); the folders stay as they are.
std::wstring asInternetShortcutName(const std::wstring& path, bool everyOne) {
    std::wstring result = path;
    // The replacement is as long as the text it replaces, so at + 4 is the first unit after it.
    // "a.lnk.lnk" becomes "a.url.url" with everyOne and "a.url.lnk" without.
    for (std::size_t at = result.find(L".lnk", nameStart(result)); at != std::wstring::npos; at = result.find(L".lnk", at + 4)) {
        result.replace(at, 4, L".url");
        if (!everyOne) break;
    }
    return result;
}

// The whole text must be a decimal number that fits an int: "12" and "-3" pass, while "", "12x", "
// 12" and an overflowing number give nullopt.
std::optional<int> parseInt(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) {
        // Checked before the cast, which would drop the high bits: U+0131 would otherwise turn
        // into the digit "1".
        if (c > 0x7F) return std::nullopt;
        narrow += static_cast<char>(c);
    }
    int value = 0;
    const char* begin = narrow.data();
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over
    // here.
    if (!narrow.empty() && narrow[0] == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, narrow.data() + narrow.size(), value);
    if (narrow.empty() || error != std::errc() || end != narrow.data() + narrow.size()) return std::nullopt;
    return value;
}

std::int32_t fail(IActionContext& c, const std::wstring& line) {
    sketto::LogError(c, line);
    return 1;
}

// Apart from a runAction other than 1, which answers 0, each early return answers 1. The folders
// are created before target, icon index and show command are examined, so a later failure leaves
// them in place.
std::int32_t createShortcut(std::shared_ptr<IActionContext>& context) {
    IActionContext& c = *context;
    const std::wstring linkFullPath = sketto::ReadArgument(c, L"linkFullPath");
    const std::wstring pathToTarget = sketto::ReadArgument(c, L"pathToTarget");
    std::wstring arguments = sketto::ReadArgument(c, L"arguments");
    const std::wstring description = sketto::ReadArgument(c, L"description");
    const std::wstring iconPath = sketto::ReadArgument(c, L"iconPath");
    const std::wstring iconIndex = sketto::ReadArgument(c, L"iconIndex");
    const std::wstring runAsUser = sketto::ReadArgument(c, L"runAsUser");
    const std::wstring showCmd = sketto::ReadArgument(c, L"showCmd");
    const std::wstring workingDir = sketto::ReadArgument(c, L"workingDir");
    const std::wstring runAction = sketto::ReadArgument(c, L"runAction");
    if (!sketto::IsExactlyOne(runAction)) {
        sketto::LogInfo(c, L"runAction not 1. Skipping...");
        return 0;
    }
    // Normalized before the check, so the path that is checked is the path the folder and the file
    // name are taken from. "C:/Links/ App.lnk" becomes "C:\Links\App.lnk".
    const std::wstring linkPath = sketto::NormalizeBackslashPath(linkFullPath);
    sketto::LogInfo(c, L"Creating link, location:  " + linkPath);
    if (!sketto::CheckArgumentPath(c, L"linkFullPath", linkPath)) return 1;
    const std::wstring folder = folderOf(linkPath);
    if (!PocoWrapper::File(folder).createDirectories()) return fail(c, L"Couldn't create folder: " + folder);

    // This one decision selects the target form, the file extension and the writer, and the three
    // must agree.
    const bool web = isWebAddress(pathToTarget);
    std::wstring savePath = linkPath;
    platform::ShellLink link;
    link.target = web ? platform::withDefaultProtocol(pathToTarget) : pathToTarget;
    if (web) {
        // Only the file name changes, so the folder created above is still the right one. An
        // internet shortcut is written without arguments.
        savePath = asInternetShortcutName(savePath, true);
        arguments.clear();
    }
    if (link.target.empty()) return fail(c, web ? L"Couldn't set URL" : L"Couldn't set path to target");
    link.arguments = arguments;
    link.description = description;
    // A missing icon file is logged, yet the link is still made without an icon. The index is
    // parsed only when the file exists; in that case an empty or malformed iconIndex fails the
    // action.
    if (!iconPath.empty()) {
        if (PocoWrapper::File(iconPath).exists()) {
            const std::optional<int> index = parseInt(iconIndex);
            if (!index) return fail(c, L"Expecting an int for iconIndex, got: " + iconIndex);
            link.iconFile = iconPath;
            link.iconIndex = *index;
        } else {
            sketto::LogError(c, L"Icon doesn't exist: " + iconPath);
        }
    }
    if (sketto::IsTrueText(runAsUser)) link.flags |= platform::kLinkRunAsUser;
    // An empty showCmd leaves the link's default show command alone; anything else must parse as
    // an int.
    if (!showCmd.empty()) {
        link.showCommand = parseInt(showCmd);
        if (!link.showCommand) return fail(c, L"Expecting an int for showCmd, got: " + showCmd);
    }
    link.workingDirectory = workingDir;
    sketto::LogInfo(c, L"Saving shortcut file. Path = " + savePath);
    const std::uint32_t saved = web ? platform::writeInternetShortcut(savePath, link) : platform::writeShellLink(savePath, link);
    if (saved != platform::kErrorSuccess) return fail(c, L"Couldn't save shortcut file");
    return 0;
}

// removeEmptyFolders retries on the not-empty number alone, so that case has to stay distinct.
// Errors without a case of their own become access denied, which ends its walk.
std::uint32_t windowsError(const std::error_code& error) {
    switch (static_cast<std::errc>(error.value())) {
    case std::errc::directory_not_empty: return platform::kErrorDirNotEmpty;
    case std::errc::no_such_file_or_directory: return platform::kErrorFileNotFound;
    case std::errc::not_a_directory: return kErrorDirectory;
    default: return platform::kErrorAccessDenied;
    }
}

// Removes one empty folder (never a link standing in its place); the Windows error number.
std::uint32_t removeEmptyFolder(const std::wstring& folder) {
    std::error_code error;
    const fs::path host = platform::toHostPath(folder);
    // symlink_status does not follow links, so a link that points to a folder reports its own type
    // and is turned away by the next test.
    const fs::file_status status = fs::symlink_status(host, error);
    if (error) return windowsError(error);
    if (status.type() != fs::file_type::directory) return kErrorDirectory;
    // fs::remove deletes no contents: a folder with entries gives an error and stays whole. If the
    // folder has vanished since the check, no error is set and the result is success.
    fs::remove(host, error);
    return error ? windowsError(error) : platform::kErrorSuccess;
}

// Answers true only when this call really removed the file, because the caller goes on to the
// folders on that answer.
bool removeLinkFile(const std::wstring& path) {
    if (nameStart(path) >= path.size()) return false;
    std::error_code error;
    const fs::path host = platform::toHostPath(path);
    const fs::file_type type = fs::symlink_status(host, error).type();
    // fs::remove would also delete an empty folder, so other types are refused here. For a
    // symbolic link the link itself goes, not the file it points to.
    if (error || (type != fs::file_type::regular && type != fs::file_type::symlink)) return false;
    return fs::remove(host, error) && !error;
}

// Removes the link's folder and the empty folders above it, up to a stop folder.
void removeEmptyFolders(IActionContext& c, std::wstring folder) {
    // These paths end in a backslash and so does folder, which SamePath needs because it counts a
    // trailing separator as a difference. An entry is empty when the shell reports no such folder.
    const std::wstring stops[] = {sketto::GetSpecialFolderPath(platform::csidl::kCommonPrograms),
                                  sketto::GetSpecialFolderPath(platform::csidl::kPrograms),
                                  sketto::GetSpecialFolderPath(platform::csidl::kCommonDesktopDirectory),
                                  sketto::GetSpecialFolderPath(platform::csidl::kDesktopDirectory)};
    // Each round either returns or moves folder one level up, so the walk ends at a stop folder,
    // outside all of them, or at the first folder that cannot be removed.
    for (;;) {
        bool below = false;
        for (const std::wstring& stop : stops) {
            // Returns even if an earlier entry already set below, so a stop folder that lies
            // inside another stop folder is kept too.
            if (!stop.empty() && sketto::SamePath(folder, stop)) {
                sketto::LogInfo(c, L"We have hit a program menu folder.  Done directory deletions at: " + folder);
                return;
            }
            below = below || sketto::IsBelowFolder(folder, stop);
        }
        if (!below) {
            sketto::LogInfo(c, L"Not below a program menu or desktop folder; no directory removed at: " + folder);
            return;
        }
        sketto::LogInfo(c, L"Removing directory: " + folder);
        std::uint32_t error = removeEmptyFolder(folder);
        // Only a folder that is not empty is tried again, which gives entries still being deleted
        // time to disappear. Other errors leave the loop at once.
        for (int attempt = 1; error == platform::kErrorDirNotEmpty && attempt < kRemoveAttempts; ++attempt) {
            sketto::WaitBeforeRetry(kRetryPause);
            error = removeEmptyFolder(folder);
        }
        if (error == platform::kErrorDirNotEmpty) {
            sketto::LogInfo(c, L"Shortcut directory still contains other shortcuts." + std::to_wstring(error));
            return;
        }
        if (error != platform::kErrorSuccess) {
            sketto::LogInfo(c, L"Failed to remove directory. Error code: " + std::to_wstring(error));
            return;
        }
        // The trailing separator must go first, or folderOf would return the same folder again.
        // "C:\Menu\App\Sub\" is cut to "C:\Menu\App\Sub", which gives "C:\Menu\App\".
        folder = folderOf(folder.substr(0, folder.size() - 1));
    }
}

// Answers 0 on each path, including a refused path or a file that could not be removed; those show
// up only in the log.
std::int32_t removeShortcut(std::shared_ptr<IActionContext>& context) {
    IActionContext& c = *context;
    sketto::LogInfo(c, L"Running RemoveShortcut");
    if (!sketto::IsExactlyOne(sketto::ReadArgument(c, L"runAction"))) {
        sketto::LogInfo(c, L"runAction not 1. Skipping...");
        return 0;
    }
    std::wstring path = sketto::ReadArgument(c, L"linkFullPath");
    const std::wstring target = sketto::ReadArgument(c, L"pathToTarget");
    // A web shortcut is stored under a ".url" name, so that name is used when nothing exists under
    // the given one. A file that does exist under the given name keeps it.
    if (isWebAddress(target) && !PocoWrapper::File(path).exists() && path.find(L".lnk") != std::wstring::npos)
        path = asInternetShortcutName(path, false);
    // Trimmed before the check, so the check, the file removal and the folder walk work on the
    // same text.
    path = sketto::TrimPathComponents(path);
    if (path.empty()) {
        sketto::LogError(c, L"Empty link file path");
    } else if (sketto::CheckArgumentPath(c, L"linkFullPath", path)) {
        sketto::LogInfo(c, L"Removing link file: " + path);
        // The folder walk depends on the link being gone, since its folder could not be empty
        // before. When the removal fails, no folder is touched.
        if (removeLinkFile(path))
            removeEmptyFolders(c, folderOf(path));
        else
            sketto::LogError(c, L"Cannot remove link file: " + path);
    }
    sketto::LogInfo(c, L"RemoveShortcut is done");
    return 0;
}

}  // namespace

extern "C" std::int32_t CreateShortcut(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"CreateShortcut crashed", 1, context, createShortcut);
}

// A crash here answers 0, unlike CreateShortcut with its 1, so an exception during removal does
// not fail the action. With a null context the body is not run and both entries answer
// ActionResult::Failed.
extern "C" std::int32_t RemoveShortcut(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"RemoveShortcut crashed", 0, context, removeShortcut);
}
