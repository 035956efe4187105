// SetupPathUtil.h — where the engine run finds things when it starts (the product's DU folder
// on the install media or in an install root's cache, short temporary folders) and how it
// cleans up when the last product of an install root has gone (installer registry keys, the
// install root itself, its own running copy).
//
// Clean-up never leaves the install root: it refuses drive roots, system and profile folders
// and anything above them, never follows a link out of the tree (a link is removed as a link),
// and removes in the root only the installer's own layout (InstallData, setup.exe and folders
// that became empty). What cannot go at once goes into a private folder of this run below the
// temporary folder, removed by a RunOnce command; the rest is registered for deletion at
// restart.
//
// Error contract: assertions end the run where the manifests contradict themselves; file-system
// failures are logged and skipped; nothing here throws.
#pragma once

#include <zavrel/core/model/ResolvedID.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

class IInstallModelManager;
class IManifestDB;
class InstallData;

/// The media folder text followed by "setup.ini". No separator is added: callers pass a folder
/// that ends with a backslash.
std::wstring GetSetupIniPath(const std::wstring& folder);

/// The revision of the product's installed DU row in the manifest; "" when there is none.
std::wstring FindInstalledProductDU(const ResolvedID& productId, IManifestDB& manifest);
/// The product DU folder recorded in the manifests of the install root holding the engine
/// folder (the working manifest too when resuming); "" when not found.
std::wstring GetProductDUDirFromManifest(const std::wstring& engineFolder, const ResolvedID& productId, bool resume);
/// Whether the main manifest of the install root holding the engine folder records a transaction
/// that was not committed; nothing when there is no manifest there, or it cannot be opened.
std::optional<bool> RecordsUncommittedTransaction(const std::wstring& engineFolder);
/// root\InstallData\InstallCache\<id>\<revision>\ (the greatest cached revision when
/// `revision` is ""), or "" when that is no folder.
std::wstring GetCachedProductDUDir(const std::wstring& installRoot, const ResolvedID& productId,
                                   const std::wstring& revision);
/// The product DU folder of this run: the cached revision when given; else the install media
/// (unless resuming) or the install root's cache, whichever holds the greater revision (the
/// media on a tie). "" when neither has it.
std::wstring DetectProductDUDir(const std::wstring& installMediaFolder, const std::wstring& engineFolder,
                                const std::wstring& installRoot, const ResolvedID& productId,
                                const std::wstring& revision, const std::shared_ptr<IInstallModelManager>& models,
                                bool resume);

/// The first free "Quenex_setup[.n].tmp" in the temporary folder, its parent in long form,
/// with a trailing backslash; not created.
std::wstring GetEngineTempDir();
/// A new folder that only this user may use, at `base` or its first numbered sibling
/// (base.1, base.2, ...) that this call created itself, with a trailing backslash; "" when
/// none could be made. A name someone else made or linked is never taken over.
std::wstring CreatePrivateRunFolder(const std::wstring& base);
/// TEMP + "zavrel.temp", without a trailing backslash.
std::wstring GetEngineTempCopyPath();
/// Removes the engine copy folders of earlier runs (zavrel.temp and zavrel.temp.1 to .5),
/// unless the running engine is one of them, and the RunOnce commands that named the ones now
/// gone. Links are removed, never followed.
void DeleteOldEngineCopies(const std::wstring& engineFolder);
/// Removes what an older engine's hand-over to the installed engine left in the temporary
/// folder (TEMP\zavrel.relaunch and its numbered siblings, each with a property file that may
/// hold passwords): this user's private folders and links in their place; anything else is
/// left with a Warn line.
void DeleteStaleRelaunchFolders();
/// Deletes the RunOnce values (DeleteQuenexZavrel[n]) whose command removes `folder`.
void ForgetRunOnceDeletesOf(const std::wstring& folder);
/// Removes the engine copy that CleanUpInstallRoot moved into `folder` (the running engine may
/// be that copy) and, once it is gone, the RunOnce command registered for it; a copy that
/// cannot go stays for the next run's DeleteOldEngineCopies (a Warn line). "" does nothing.
void RemoveEngineCopy(const std::wstring& folder);
/// Deletes the installiverse's installer key with its sub-keys under HKCU, then HKLM.
void DeleteInstallerKeys(const std::wstring& installiverseId);
/// Records `command` as a RunOnce value "DeleteQuenexZavrel[n]" (the first free name).
[[nodiscard]] bool RegisterRunOnceDelete(const std::wstring& command);
/// Asks for `path` to be deleted at the next restart; a failure logs a warning.
void RegisterDeleteOnReboot(const std::wstring& path);
/// Every file and folder below `folder` (with trailing backslash), each file before its folder
/// and each folder before its parent. A link is listed as an entry and never followed.
std::deque<std::wstring> ListFolderTree(const std::wstring& folder);
/// False (with an Error line) when `installRoot` is no folder that clean-up may empty: not an
/// absolute folder, a drive root, a link, or a system, program or profile folder or one above.
bool IsRemovableInstallRoot(const std::wstring& installRoot);
/// Empties the install root after its last product has gone and sets the reboot property.
/// Answers the private folder in the temporary folder that now holds the root's engine copy
/// (registered for removal at the next logon), or "" when the engine was not moved there.
std::wstring CleanUpInstallRoot(const std::wstring& installRoot, const std::shared_ptr<InstallData>& installData);
