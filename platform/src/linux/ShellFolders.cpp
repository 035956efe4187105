// ShellFolders.cpp — the special folders of the emulated shell, from one table.
#include <platform/MachineFacts.h>
#include <platform/ShellFolders.h>

namespace platform {

namespace {

// Maps folder ids to Windows paths by joining a base path to a fixed tail. A lookup scans one
// table for the id, turns the row's base into a path and appends the row's text; nothing here
// checks that the folder exists. The profile bases build on userProfileFolder, the others are
// fixed paths on drive C. The registry view affects only the program files base, together with the
// machine's WOW64 answer, which also decides whether there is a WOW64 system folder.
bool sixtyFourBitMachine() { return queryWow64() == Wow64Answer::Yes; }

// The x86 folder needs both conditions, a 64-bit machine and the 32-bit view; a 32-bit machine
// gets the plain folder for either view.
std::wstring programFiles(registry::View view) {
    return sixtyFourBitMachine() && view == registry::View::Registry32 ? L"C:\\Program Files (x86)" : L"C:\\Program Files";
}

// Where a folder lies: below the user's profile, its roaming application data, all users'
// application data, the public profile, the Windows folder or the program files of the view.
enum class Base { Profile, Roaming, ProgramData, Public, Windows, ProgramFiles };

struct Folder {
    int id;
    Base base;
    const wchar_t* below;  // "" for the base itself
};

// Shared by the user's row and the all users' row, which differ only in their base.
constexpr const wchar_t* kStartMenu = L"\\Microsoft\\Windows\\Start Menu";

// Each non-empty tail starts with a backslash because it is appended directly to a base that has
// none at its end. The search stops at the first match, so a second row with the same id would
// never be reached.
const Folder kFolders[] = {
    {csidl::kPrograms, Base::Roaming, L"\\Microsoft\\Windows\\Start Menu\\Programs"},
    {csidl::kPersonal, Base::Profile, L"\\Documents"},
    {csidl::kFavorites, Base::Profile, L"\\Favorites"},
    {csidl::kStartup, Base::Roaming, L"\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {csidl::kRecent, Base::Roaming, L"\\Microsoft\\Windows\\Recent"},
    {csidl::kSendTo, Base::Roaming, L"\\Microsoft\\Windows\\SendTo"},
    {csidl::kStartMenu, Base::Roaming, kStartMenu},
    {csidl::kDesktopDirectory, Base::Profile, L"\\Desktop"},
    {csidl::kNetHood, Base::Roaming, L"\\Microsoft\\Windows\\Network Shortcuts"},
    {csidl::kFonts, Base::Windows, L"\\Fonts"},
    {csidl::kTemplates, Base::Roaming, L"\\Microsoft\\Windows\\Templates"},
    {csidl::kCommonStartMenu, Base::ProgramData, kStartMenu},
    {csidl::kCommonPrograms, Base::ProgramData, L"\\Microsoft\\Windows\\Start Menu\\Programs"},
    {csidl::kCommonStartup, Base::ProgramData, L"\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {csidl::kCommonDesktopDirectory, Base::Public, L"\\Desktop"},
    {csidl::kAppData, Base::Roaming, L""},
    {csidl::kPrintHood, Base::Roaming, L"\\Microsoft\\Windows\\Printer Shortcuts"},
    {csidl::kLocalAppData, Base::Profile, L"\\AppData\\Local"},
    {csidl::kCommonAppData, Base::ProgramData, L""},
    {csidl::kWindows, Base::Windows, L""},
    {csidl::kSystem, Base::Windows, L"\\System32"},
    {csidl::kProgramFiles, Base::ProgramFiles, L""},
    {csidl::kMyPictures, Base::Profile, L"\\Pictures"},
    {csidl::kProgramFilesCommon, Base::ProgramFiles, L"\\Common Files"},
    {csidl::kCommonTemplates, Base::ProgramData, L"\\Microsoft\\Windows\\Templates"},
    {csidl::kCommonAdminTools, Base::ProgramData, L"\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {csidl::kAdminTools, Base::Roaming, L"\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
};

std::wstring basePath(Base base, registry::View view) {
    switch (base) {
    case Base::Profile: return userProfileFolder();
    case Base::Roaming: return userProfileFolder() + L"\\AppData\\Roaming";
    case Base::ProgramData: return L"C:\\ProgramData";
    case Base::Public: return L"C:\\Users\\Public";
    case Base::Windows: return L"C:\\Windows";
    case Base::ProgramFiles: return programFiles(view);
    }
    // Every enumerator returns above; this covers a value outside the enumeration.
    return {};
}

}  // namespace

// An id without a row gives nullopt, not an empty path. For example, kFonts joins the Windows base
// and its tail to C:\Windows\Fonts, whatever the view.
std::optional<std::wstring> specialFolderPath(int id, registry::View view) {
    for (const Folder& folder : kFolders)
        if (folder.id == id) return basePath(folder.base, view) + folder.below;
    return std::nullopt;
}

std::optional<std::wstring> wow64SystemFolder() {
    if (!sixtyFourBitMachine()) return std::nullopt;
    return std::wstring(L"C:\\Windows\\SysWOW64");
}

// The trailing backslash makes this the root; a bare "C:" would mean the current folder of that
// drive.
std::wstring systemDriveRoot() { return L"C:\\"; }

}  // namespace platform
