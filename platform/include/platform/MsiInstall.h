// MsiInstall.h — the Windows Installer's product operations, as far as the action libraries use
// them: installing a package, removing and repairing an installed product, the user-interface
// and logging settings of the process, and product, component and file queries.
//
// Packages are real Windows Installer databases (read with libmsi); their files come from the
// cabinets of the Media table, read as streams with libgcab: a stream of the package for
// "#name", else a file that the name, a Windows path relative to the package's folder, names
// there. A rooted, drive or UNC name, a name with "..", and anything but a regular file inside
// the system root (a device, a FIFO, a link leading out) counts as a missing cabinet: error
// 1311 and 1603, before anything is written. Every component of the package is installed
// (features and conditions are not evaluated); each File row lands in its component's
// Directory target. Directories resolve as
// the installer resolves them: a property of the directory's name (command line, then the
// Property table) wins; TARGETDIR is "C:\" unless set; the standard folders (ProgramFilesFolder,
// ProgramFiles64Folder, CommonFilesFolder, WindowsFolder, SystemFolder, TempFolder, ...) have
// their usual places; every other directory is its parent plus the target long name of
// DefaultDir. Registry, shortcut and custom-action tables are not run. A target name (of
// DefaultDir or FileName) is one name inside its folder: one with a separator or ".." fails
// the install with 1603, as does a folder on the way that is a link leading out of the system
// root.
//
// Durability: an install or repair writes its files under temporary names in a staging folder
// of their volume, flushes them once, makes the target folders, renames the files over their
// targets and flushes the names once more before it records anything or answers 0, so a caller
// that commits its own step after success finds the files on the disk; a failure, a cancel or a
// process killed before the renames leaves no target touched, and a failure after them (the
// record cannot be written) puts back what was there. An entry already at a target (an upgrade,
// a repair, a file in use) is replaced by the rename; a process holding the old file open keeps
// reading the old bytes. What a killed operation left staged goes at the next operation.
//
// Records: an installed product lives in the machine database (installed_products with state 5,
// the table productState reads, plus its name, version, upgrade code, language, install
// location, cached package, components with their key paths, the files and the folders it made).
// The package is kept as "C:\Windows\Installer\<product code>.msi", so removal and repair by
// product code need no source: a second name of the same file where the package lies on the
// same volume (an install from the install cache shares the cache's copy; removing either name
// leaves the other whole), else a copy. Removal deletes the recorded files (but those another
// installed product has recorded too) and the folders the install made once they are empty;
// repair writes the recorded files again from the cached package.
//
// Serialisation: each product operation takes the named mutex "Global\_MSIExecute" (NamedMutex.h)
// for its length; when another process holds it the call answers 1618 at once. A process that
// holds it itself (the caller waiting for its turn first) is let through.
//
// Results are Windows Installer codes: 0 success, 87 bad argument, 1601 no installer service
// (unused), 1602 user cancelled (a handler answered 2 to an action-start or progress message),
// 1603 fatal error (files could not be written or flushed, a cabinet is missing or refused),
// 1605 unknown product, 1618 another installation in progress, 1619 package cannot be opened,
// 1620 package invalid (no ProductCode), 1639 bad command line.
//
// User interface: the internal level is kept (2 none is all the stand-in shows); the external
// handler gets, for each message its filter lets through (bit 1 << (type >> 24)): action start
// (0x08000000) for each standard action run, progress (0x0A000000) per file, errors
// (0x01000000) for the failure that ends the call, and the scripted messages. An answer of 2
// (cancel) to an action-start or progress message ends the call with 1602 after undoing its
// changes (the files and folders it made go again).
//
// Logging: msiEnableLog with a mode of 0 switches the log off; any other mode writes the call's
// lines to the file (truncated per call unless the attribute 1 asks to append). The verbose bit
// 0x1000 adds the property and file lines. Property values of the command line are written as
// "********", never as given. The lines are buffered: the file holds them all once the call
// has returned.
//
// Test control: msiScriptCalls queues answers for the next product operations (install,
// configure): each takes the front entry, hands its messages to the external handler (when the
// filter lets them through), writes "Scripted result <n>" to the log and returns the entry's
// result without touching the machine. The mutex rule (1618) applies before the script.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr std::uint32_t kMsiErrorInstallUserExit = 1602;
inline constexpr std::uint32_t kMsiErrorInstallFailure = 1603;
inline constexpr std::uint32_t kMsiErrorUnknownProduct = 1605;
inline constexpr std::uint32_t kMsiErrorUnknownProperty = 1608;
inline constexpr std::uint32_t kMsiErrorInstallAlreadyRunning = 1618;
inline constexpr std::uint32_t kMsiErrorInstallPackageOpenFailed = 1619;
inline constexpr std::uint32_t kMsiErrorInstallPackageInvalid = 1620;
inline constexpr std::uint32_t kMsiErrorInvalidCommandLine = 1639;
inline constexpr std::uint32_t kMsiErrorBadConfiguration = 1610;
inline constexpr std::uint32_t kMsiErrorFileNotFound = 2;
inline constexpr std::uint32_t kMsiErrorAccessDenied = 5;
inline constexpr std::uint32_t kMsiErrorFileInvalid = 1006;
inline constexpr std::uint32_t kMsiErrorSuccessRebootRequired = 3010;

inline constexpr int kMsiUiLevelNoChange = 0;
inline constexpr int kMsiUiLevelDefault = 1;
inline constexpr int kMsiUiLevelNone = 2;

inline constexpr std::uint32_t kMsiMessageFatalExit = 0x00000000;
inline constexpr std::uint32_t kMsiMessageError = 0x01000000;
inline constexpr std::uint32_t kMsiMessageWarning = 0x02000000;
inline constexpr std::uint32_t kMsiMessageInfo = 0x04000000;
inline constexpr std::uint32_t kMsiMessageActionStart = 0x08000000;
inline constexpr std::uint32_t kMsiMessageProgress = 0x0A000000;

inline constexpr std::uint32_t kMsiLogModeVerbose = 0x1000;
inline constexpr std::uint32_t kMsiLogAttributeAppend = 1;

inline constexpr int kMsiInstallStateUnknown = -1;
inline constexpr int kMsiInstallStateAbsent = 2;
inline constexpr int kMsiInstallStateLocal = 3;
inline constexpr int kMsiInstallStateDefault = 5;

/// The external handler: context as given, message type (kind in the top byte, button and icon
/// bits below), text. Answers 0 not handled, 1 OK, 2 cancel, 5 ignore, 6 yes, -1 error.
using MsiExternalUiHandler = int (*)(void* context, std::uint32_t messageType, const wchar_t* message);

/// Sets the process's user-interface level; returns the previous one (0 changes nothing).
PLATFORM_API int msiSetInternalUI(int level, void* window);
/// Sets the external handler with its filter and context; returns the previous handler.
PLATFORM_API MsiExternalUiHandler msiSetExternalUI(MsiExternalUiHandler handler, std::uint32_t filter, void* context);
/// Sets the process's log file (a Windows path) and mode for later product operations.
PLATFORM_API std::uint32_t msiEnableLog(std::uint32_t mode, std::wstring_view logFile, std::uint32_t attributes);

/// The process's log setting, as msiEnableLog last set it (mode 0: no log).
struct MsiLogSetting {
    std::uint32_t mode = 0;
    std::wstring file;
    std::uint32_t attributes = 0;
};
/// The log setting in force, so that a caller that changes it for a while can put it back.
PLATFORM_API MsiLogSetting msiLogSetting();

/// Installs the package (a Windows path) with the command line's property assignments
/// (NAME=value, NAME="value with ""quotes"""). REMOVE=ALL removes the package's product instead.
PLATFORM_API std::uint32_t msiInstallProduct(std::wstring_view packagePath, std::wstring_view commandLine);
/// Install state 2 (absent) removes the product, 5 (default) or 3 (local) repairs it; 1605 for a
/// product that is not installed, 1610 when the installed products' records cannot be read.
PLATFORM_API std::uint32_t msiConfigureProductEx(std::wstring_view productCode, int installLevel, int installState,
                                                 std::wstring_view commandLine);

/// The install state of a product code: 5 installed, -1 unknown.
PLATFORM_API int msiQueryProductState(std::wstring_view productCode);
/// A property of an installed product ("ProductName", "VersionString", "InstallLocation",
/// "LocalPackage", "PackageName", "Language", "Publisher", "UpgradeCode", and "VersionMajor",
/// "VersionMinor": the version's first and second numbers in decimal), by the buffer rules of
/// msiRecordGetString: *size characters with the terminator, 234 when it does not fit, a null
/// buffer only sets *size. 1605 unknown product, 1608 unknown property.
PLATFORM_API std::uint32_t msiGetProductInfo(std::wstring_view productCode, std::wstring_view property, wchar_t* buffer,
                                             std::uint32_t* size);
/// The product codes installed with the upgrade code, by index; 259 past the last, 87 for an
/// upgrade code that is no braced GUID, 1610 when the records cannot be read.
PLATFORM_API std::uint32_t msiEnumRelatedProducts(std::wstring_view upgradeCode, std::uint32_t index, std::wstring& productCode);
/// The key path of a component of an installed product; the install state (3 local, -1 unknown).
PLATFORM_API int msiGetComponentPath(std::wstring_view productCode, std::wstring_view componentId, std::wstring& path);
/// The version of a file (a Windows path): its version resource (the fixed part of
/// VS_VERSION_INFO, found in the file's bytes; the file is never loaded), else the first line of
/// a "<file>.version" file beside it. Buffer rules as msiGetProductInfo (a null buffer is 87);
/// 2 no such file, 5 not readable, 1006 no version.
PLATFORM_API std::uint32_t msiGetFileVersion(std::wstring_view filePath, wchar_t* version, std::uint32_t* size);

/// One scripted answer of the test control.
struct MsiScriptedCall {
    std::uint32_t result = 0;
    std::vector<std::pair<std::uint32_t, std::wstring>> messages;  // type, text
};
/// Test control: queues answers for the next product operations (see above); an empty list
/// clears the queue.
PLATFORM_API void msiScriptCalls(std::vector<MsiScriptedCall> calls);

}  // namespace platform
