// InstallZavrelUtil.h — the engine copy that every install root carries in
// R\InstallData\zavrel\: its version against the running engine's, the product's minimum engine
// version, the update of the installed copy from the package, and the hand-over of a run to
// the installed engine.
//
// Both engines keep their version as one decimal number in "zavrel.version" beside
// "Zavrel.exe". An update fills R\InstallData\zavrel_temp, moves the installed copy aside to
// zavrel_old, renames zavrel_temp into place and removes zavrel_old; a failure before the
// first rename leaves the installed engine untouched, one after it leaves it in zavrel_old.
//
// Trust: an installed engine is replaced or run only when its folder, everything in it and
// the folder holding it belong to the current user or an administrator and nobody else may
// write them (platform/FileOwnership.h); otherwise the step fails with an Error line.
//
// The relaunched engine gets its options as an argument vector (never one command-line text
// that a quote or a trailing backslash could reshape) and its command-line properties on its
// standard input, through a pipe (ZAVREL_RELAUNCH_PROPERTIES set to "stdin" tells it so):
// never on the process list, and never on a disk, where a password would rest in the clear
// for as long as a killed run left it. It takes them with TakeRelaunchProperties, which also
// reads the private file an older launching engine names in the variable.
//
// Error contract: the steps answer false after logging why; assertions end the run where
// the Parts of the run contradict themselves (a 32-bit-only engine over a 64-bit capable one,
// a relaunch without its engine or bootstrapper folder).
#pragma once

#include <zavrel/driver/CommandLineOptionUtil.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IPropertyBank;
class IPropertyProvider;
class InstallData;

/// The variable that tells a relaunched engine where its command-line properties are.
inline constexpr const wchar_t* kRelaunchPropertiesVariable = L"ZAVREL_RELAUNCH_PROPERTIES";
/// Its value when they come on the engine's standard input (an older engine names a file).
inline constexpr const wchar_t* kRelaunchPropertiesOnStandardInput = L"stdin";
/// Milliseconds between the copy attempts of an engine update (tests shorten the pause).
inline constexpr const char* kCopyRetryPauseVariable = "ZAVREL_ENGINE_COPY_RETRY_PAUSE_MS";
/// How often each copy of an engine update is tried.
inline constexpr int kCopyAttempts = 20;

/// True when the engine folder (ending with a backslash) has no "plat64" folder.
bool IsEngine32BitOnly(const std::wstring& engineFolder);

/// Reads the installed engine's version (R\InstallData\zavrel\zavrel.version; 0 when
/// unreadable) and the running engine's. False when an installed "Zavrel.exe" has no readable
/// version, or the running version cannot be read.
bool GetEngineVersions(const std::shared_ptr<InstallData>& installData, const std::wstring& installRoot,
                       std::int32_t& installedVersion, std::int32_t& runningVersion);

/// True when the running engine's version is at least the product's minimum (read as atoi
/// reads it: empty or non-numeric text is 0).
bool CheckMinimumEngineVersion(const std::shared_ptr<InstallData>& installData, const std::wstring& minimumVersion);

/// Compares both engines (`installedIsNewer` receives running < installed) and, unless
/// `checkOnly`, replaces an older installed engine. False only when a needed update failed.
bool UpdateInstalledEngine(const std::shared_ptr<InstallData>& installData, const std::wstring& installRoot,
                           bool& installedIsNewer, bool checkOnly);

/// Replaces R\InstallData\zavrel with the package's engine (P\zavrel) and R\setup.exe with
/// P\setup.exe. Both folders end with a backslash and must not be empty (assertions).
bool UpdateEngineFiles(const std::wstring& packageFolder, const std::wstring& installRoot);

/// Copies each source (file or folder) into the destination folder, each tried
/// kCopyAttempts times with a pause between; false at the first source that never copied.
bool CopyFilesAndMaybeUpdatePermissions(const std::vector<std::wstring>& sources, const std::wstring& destination);

/// The relaunched engine's arguments after its program: the options in the relaunch order
/// ("-name", then the value as one element when it is not empty). `engine` and
/// `bootstrapper` must be present (assertion).
std::vector<std::wstring> BuildRelaunchArguments(const OptionMap& options);

/// Starts the engine of option `engine` with BuildRelaunchArguments and `properties` (on its
/// standard input), and waits for it without a time limit. False when the installed engine is
/// not trusted or the program cannot start.
bool RelaunchEngine(const OptionMapPtr& options, const std::shared_ptr<IPropertyProvider>& properties);
/// The same, with the installed engine's exit code in `exitCode` when it ran.
bool RelaunchEngine(const OptionMapPtr& options, const std::shared_ptr<IPropertyProvider>& properties, int& exitCode);

/// In a relaunched engine: the properties its parent handed over (an empty bank when none, or,
/// after an Error line, when the hand-over cannot be read), read once: from standard input to
/// its end, or from the file an older engine names (removed with its private folder when
/// nothing else is left in it). The variable is removed, so no child of this engine sees it.
std::shared_ptr<IPropertyBank> TakeRelaunchProperties();
