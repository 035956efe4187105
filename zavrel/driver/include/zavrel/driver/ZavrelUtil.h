// ZavrelUtil.h — the engine run's registry values and small utilities: the per-installiverse
// "LastTransactionPath", the file and folder names of an install root's "InstallData", the
// launch-location and long-path tests, the DU finalisation file's move, opening a manifest,
// moving the run's log folder and the empty-state test.
//
// Error contract: nothing here throws. Registry calls return false (the reader and writer with
// one of their "...Registry:: ..." texts); ReadLastTransactionPath gives "" on failure. The
// file calls log their failures and return false or null.
#pragma once

#include <platform/Registry.h>

#include <memory>
#include <string>

class IInstallState;
class IManifestDB;
class InstallData;

/// Creates or opens the key (64-bit view) and sets the string value.
[[nodiscard]] bool WriteValueToRegistry(platform::registry::Hive rootKey, const std::wstring& subKey,
                                        const std::wstring& valueName, const std::wstring& value,
                                        std::wstring& errorText);

/// "SOFTWARE\...\Installer\" + the installiverse id, the key of one installiverse's values.
std::wstring GetInstalliverseRegistryKey(const std::wstring& installiverseId);
/// "LastTransactionPath" of the installiverse under HKCU; "" (with an Info line) when unreadable.
std::wstring ReadLastTransactionPath(const std::wstring& installiverseId);
/// The installiverse's registered install root: its installer "Path" value from the user's
/// hive, else from the machine's; "" (with an Info line per unreadable hive) when neither has one.
std::wstring ReadInstallerPath(const std::wstring& installiverseId);
/// Writes "LastTransactionPath"; false with an Error line on failure.
[[nodiscard]] bool WriteLastTransactionPath(const std::wstring& installiverseId, const std::wstring& installRoot);
/// Deletes "LastTransactionPath", then the installiverse key and each parent that became
/// empty; false (with an Error line) only when the value could not be deleted.
[[nodiscard]] bool DeleteRegistryKey(const std::wstring& installiverseId);

/// root + "InstallData\InstallCache\" (one separator after the root).
std::wstring GetInstallCacheDir(const std::wstring& installRoot);
/// root + "InstallData\tmp\".
std::wstring GetInstallTempDir(const std::wstring& installRoot);
/// root + "InstallData\Nembra.sqlite".
std::wstring GetManifestPath(const std::wstring& installRoot);
/// root + "InstallData\WorkingManifest.sqlite".
std::wstring GetWorkingManifestPath(const std::wstring& installRoot);
/// engine folder + "..\" + the working or the main manifest's file name.
std::wstring GetManifestPathFromEngineDir(const std::wstring& engineFolder, bool working);
/// True when the path, as the shared path class prints it, is longer than 130 characters.
bool IsPathTooLong(const std::wstring& path);

/// True when the engine folder begins with the bootstrapper folder (case-sensitive) and the
/// bootstrapper folder holds InstallData\Nembra.sqlite and InstallData\InstallCache\.
bool IsLaunchedFromInstallDir(const std::wstring& bootstrapperFolder, const std::wstring& engineFolder);

/// Moves the finalisation file (when present) into root\InstallData\InstallCache\; true
/// unless the move failed.
[[nodiscard]] bool MoveDuFinalizationInfo(const std::wstring& finalizationFile, const std::wstring& installRoot);
/// The manifest at the path, opened as it is; null (with an Error line) when there is no
/// file or it cannot be opened.
std::shared_ptr<IManifestDB> OpenManifestAt(const std::wstring& manifestPath);
/// Moves the run's log folder into `destinationBase` and reopens the log there; on failure
/// the log stays (or is reopened) where it was and the result is false.
[[nodiscard]] bool RelocateLogFile(const std::shared_ptr<InstallData>& installData, const std::wstring& destinationBase,
                                   bool debug);
/// True when the state lists no enabled and no disabled install entry.
bool IsInstallStateEmpty(const IInstallState& state);
/// The wide form of an 8-bit (UTF-8) text.
std::wstring ToWideString(const std::string& text);
