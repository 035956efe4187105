// FileActions.cpp — DeleteFile, EnsureFolderExists, WriteStringToFile, RefreshDesktopWindow and
// SetWindowsSystemFolderProps.
//
// A path argument must be a full path on a drive or share with no "." or ".." part, so no
// action deletes, creates or replaces anything outside the folder its argument names. Nor does
// EnsureFolderExists or WriteStringToFile create or write anything through a link that leads
// outside the machine (platform::leavesSystemRoot); a link that stays inside is followed.
// SetWindowsSystemFolderProps takes the folders whose property names say 64 from the 64-bit
// view, and WindowsVolume is the root of the drive that holds the Windows folder.
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/setupcore/Sketto.h>
#include <zavrel/shared/File.h>

#include <platform/HostPath.h>
#include <platform/RootContainment.h>
#include <platform/ShellFolders.h>
#include <platform/ShellNotify.h>

#include "ActionFrame.h"
#include "FileUtility.h"
#include "ShellPaths.h"

#include <cwctype>

namespace {

using platform::registry::View;

// Carries out small file, folder and shell steps of a setup. Each has a worker that reads its
// arguments by name from the action context and answers 0 or 1, and an exported function at the
// end that runs the worker through RunGuarded with its own crash text. The workers that take a
// path have it checked before they touch the disk, and those that create something also check for
// links leading outside. Deleting acts only on an existing regular file; a missing file or a
// folder of that name is left alone and still answers 0. The folder properties come from a table
// whose rows are resolved one by one and stored on the context.
std::int32_t deleteFile(std::shared_ptr<IActionContext>& context) {
    IActionContext& c = *context;
    sketto::LogInfo(c, L"Entering Action DeleteFile");
    const std::wstring path = sketto::ReadArgument(c, L"FileName");
    if (!sketto::CheckArgumentPath(c, L"FileName", path)) return 1;
    if (PocoWrapper::File file(path); file.exists() && file.isFile()) FileUtil::RemoveFile(PocoWrapper::Path(path));
    return 0;
}

// The slashes are normalized before anything else, so the check, the link test and the creation
// all see the same text.
std::int32_t ensureFolderExists(std::shared_ptr<IActionContext>& context) {
    IActionContext& c = *context;
    const std::wstring folder = sketto::NormalizeSlashPath(sketto::ReadArgument(c, L"FolderName"));
    sketto::LogInfo(c, L"Creating folder: " + folder);
    if (!sketto::CheckArgumentPath(c, L"FolderName", folder)) return 1;
    // Has to come before createDirectories, which would follow such a link and create folders at
    // its far end.
    if (platform::leavesSystemRoot(platform::toHostPath(folder))) {
        sketto::LogError(c, L"Couldn't create folder: " + folder + L": a link on the way leads outside the machine");
        return 1;
    }
    if (PocoWrapper::File(folder).createDirectories()) return 0;
    sketto::LogError(c, L"Couldn't create folder: " + folder);
    return 1;
}

// Replaces the file instead of adding to it: an old file is removed, an empty one is created, and
// the content is then appended with a line end. "abc" therefore leaves five bytes, and an empty
// content leaves only the line end.
std::int32_t writeStringToFile(std::shared_ptr<IActionContext>& context) {
    IActionContext& c = *context;
    sketto::LogInfo(c, L"Entering Action WriteStringToFile");
    const std::wstring path = sketto::ReadArgument(c, L"FileName");
    const std::wstring content = sketto::ReadArgument(c, L"Content");
    if (!sketto::CheckArgumentPath(c, L"FileName", path)) return 1;
    if (platform::leavesSystemRoot(platform::toHostPath(path))) {
        sketto::LogError(c, L"Unable to write to file " + path + L": a link on the way leads outside the machine");
        return 1;
    }
    PocoWrapper::File file(path);
    if (file.exists() && file.isFile()) {
        // appendToFile keeps what is already there, so without this removal the old text would
        // stay in front of the new.
        FileUtil::RemoveFile(PocoWrapper::Path(path));
    } else {
        // Cuts off the file name to get the parent: in "C:\a\b.txt" the last separator is at 4,
        // which gives "C:\a". A separator is sure to exist because the check above accepts only
        // full paths; without one, substr would return the whole path and a folder would be made
        // under the file's name.
        const std::size_t separator = path.find_last_of(L"\\/");
        (void)PocoWrapper::File(path.substr(0, separator)).createDirectories();  // the create below tells
    }
    // The order counts, as each step runs only if the one before it succeeded: the file must exist
    // before its write access is asked about, and nothing is appended to a file that cannot be
    // written.
    if (file.createFile() && file.canWrite() && FileUtility::appendToFile(path, content)) {
        sketto::LogInfo(c, L"Successfully exiting WriteStringToFile");
        return 0;
    }
    sketto::LogError(c, L"Unable to write to file " + path);
    return 1;
}

std::int32_t refreshDesktopWindow(std::shared_ptr<IActionContext>& context) {
    sketto::LogInfo(*context, L"Running RefreshDesktopWindow");
    // Tells the shell that file associations changed, which makes it refresh its icons. Nothing
    // comes back from the call, so the action answers 0.
    platform::shellChangeNotify(platform::kShellChangeAssociations);
    return 0;
}

// Where a property's folder comes from besides a plain shell folder id.
enum class Source { Folder, Folder64, Wow64System, Temp, Volume };

// One row of the table: the property to set, the folder id for each kind of installation, and the
// way the id is turned into a path.
struct FolderProperty {
    const wchar_t* name;
    int perUser;
    int allUsers;
    Source source;
};

namespace id = platform::csidl;

// The property names are what the rest of a setup refers to, so changing one here breaks its
// readers. Where both ids are equal, the folder does not depend on the kind of installation; rows
// such as DesktopFolder and StartupFolder switch to the folder shared by all users. The zeros of
// TempFolder are never looked up, because its source ignores the id.
const FolderProperty kFolderProperties[] = {
    {L"AdminToolsFolder", id::kAdminTools, id::kCommonAdminTools, Source::Folder},
    {L"AppDataFolder", id::kAppData, id::kAppData, Source::Folder},
    {L"CommonAppDataFolder", id::kCommonAppData, id::kCommonAppData, Source::Folder},
    {L"CommonFiles64Folder", id::kProgramFilesCommon, id::kProgramFilesCommon, Source::Folder64},
    {L"CommonFilesFolder", id::kProgramFilesCommon, id::kProgramFilesCommon, Source::Folder},
    {L"DesktopFolder", id::kDesktopDirectory, id::kCommonDesktopDirectory, Source::Folder},
    {L"FavoritesFolder", id::kFavorites, id::kFavorites, Source::Folder},
    {L"FontsFolder", id::kFonts, id::kFonts, Source::Folder},
    {L"LocalAppDataFolder", id::kLocalAppData, id::kLocalAppData, Source::Folder},
    {L"MyPicturesFolder", id::kMyPictures, id::kMyPictures, Source::Folder},
    {L"NetHoodFolder", id::kNetHood, id::kNetHood, Source::Folder},
    {L"PersonalFolder", id::kPersonal, id::kPersonal, Source::Folder},
    {L"PrintHoodFolder", id::kPrintHood, id::kPrintHood, Source::Folder},
    {L"ProgramFiles64Folder", id::kProgramFiles, id::kProgramFiles, Source::Folder64},
    {L"ProgramFilesFolder", id::kProgramFiles, id::kProgramFiles, Source::Folder},
    {L"ProgramMenuFolder", id::kPrograms, id::kCommonPrograms, Source::Folder},
    {L"RecentFolder", id::kRecent, id::kRecent, Source::Folder},
    {L"SendToFolder", id::kSendTo, id::kSendTo, Source::Folder},
    {L"StartMenuFolder", id::kStartMenu, id::kCommonStartMenu, Source::Folder},
    {L"StartupFolder", id::kStartup, id::kCommonStartup, Source::Folder},
    {L"System16Folder", id::kSystem, id::kSystem, Source::Folder},
    {L"System64Folder", id::kSystem, id::kSystem, Source::Folder64},
    {L"SystemFolder", id::kSystem, id::kSystem, Source::Wow64System},
    {L"TempFolder", 0, 0, Source::Temp},
    {L"TemplateFolder", id::kTemplates, id::kCommonTemplates, Source::Folder},
    {L"WindowsFolder", id::kWindows, id::kWindows, Source::Folder},
    {L"WindowsVolume", id::kWindows, id::kWindows, Source::Volume},
    {L"CommonAppData", id::kCommonAppData, id::kCommonAppData, Source::Folder},
};

// The source decides which registry view is asked, or whether the id is used at all. For
// SystemFolder and WindowsVolume the id is only part of the way to the value.
std::wstring folderValue(const FolderProperty& property, bool perUser) {
    const int folderId = perUser ? property.perUser : property.allUsers;
    switch (property.source) {
    case Source::Folder: return sketto::GetSpecialFolderPath(folderId, View::Registry32);
    case Source::Folder64: return sketto::GetSpecialFolderPath(folderId, View::Registry64);
    case Source::Wow64System: {
        const std::optional<std::wstring> wow64 = platform::wow64SystemFolder();
        // On 64-bit Windows the 32-bit system folder is a separate one (SysWOW64). If there is
        // none, the ordinary system folder is the 32-bit one and is used instead. The backslash is
        // added by hand in the first case only.
        return wow64 ? *wow64 + L"\\" : sketto::GetSpecialFolderPath(folderId);
    }
    case Source::Temp: return platform::tempFolder();
    case Source::Volume: {
        const std::wstring windows = sketto::GetSpecialFolderPath(folderId);
        // "C:\Windows\" is cut to its first three characters, "C:\". A path that is too short or
        // does not start with a drive letter and colon is passed on whole.
        return windows.size() >= 3 && windows[1] == L':' ? windows.substr(0, 3) : windows;
    }
    }
    // Every Source value returns inside the switch; this line serves only a value outside the
    // enum.
    return {};
}

std::int32_t setWindowsSystemFolderProps(std::shared_ptr<IActionContext>& context) {
    IActionContext& c = *context;
    std::wstring perUserText = sketto::ReadArgument(c, L"ArgPerUserInstall");
    for (wchar_t& ch : perUserText) ch = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(ch)));
    // Only "true", in any case, selects the per-user folders. Anything else, an empty argument
    // included, means per-machine.
    const bool perUser = perUserText == L"TRUE";
    sketto::LogInfo(c, perUser ? L"SetWindowsSystemFolderProps uses Per-User context."
                               : L"SetWindowsSystemFolderProps uses Per-Machine context.");
    // Every row is written in both modes, so a second run with the other setting replaces all
    // values from the first.
    for (const FolderProperty& property : kFolderProperties) c.SetProperty(property.name, folderValue(property, perUser));
    return 0;
}

}  // namespace

extern "C" std::int32_t DeleteFile(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"Action DeleteFile Crashed ", 1, context, deleteFile);
}

extern "C" std::int32_t EnsureFolderExists(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"EnsureFolderExists crashed", 1, context, ensureFolderExists);
}

extern "C" std::int32_t WriteStringToFile(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"Action WriteStringToFile Crashed ", 1, context, writeStringToFile);
}

extern "C" std::int32_t RefreshDesktopWindow(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"RefreshDesktopWindow crashed", 1, context, refreshDesktopWindow);
}

extern "C" std::int32_t SetWindowsSystemFolderProps(std::shared_ptr<IActionContext> context) {
    return sketto::RunGuarded(L"SetWindowsSystemFolderProps crashed.", 1, context, setWindowsSystemFolderProps);
}
