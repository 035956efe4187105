// SetupPathUtil.cpp — the product DU folder, temporary folders and the clean-up of an install
// root after its last product.
#include <zavrel/driver/SetupPathUtil.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <zavrel/core/util/LastTransactionValue.h>

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>

#include <platform/FileOwnership.h>
#include <platform/HostPath.h>
#include <platform/Registry.h>
#include <platform/RestartActions.h>

#include <Poco/Exception.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <system_error>

namespace registry = platform::registry;
namespace fs = std::filesystem;
using namespace InstallerConstants;

namespace {

// DeleteOldEngineCopies tries the plain name and the suffixes .1 to .5, which makes six paths.
constexpr int kOldEngineCopySiblings = 5;
// Counts the plain name too, so CreatePrivateRunFolder tries it and then .1 up to .999.
constexpr int kMaxTrashCandidates = 1000;
// Used as a prefix: RegisterRunOnceDelete appends a number when the plain name is taken, and
// ForgetRunOnceDeletesOf finds its candidates by this beginning.
constexpr const wchar_t* kRunOnceValueName = L"DeleteQuenexZavrel";
constexpr const wchar_t* kEngineCopyName = L"zavrel.temp";
// The folder in which an older engine handed command-line properties to the installed one.
constexpr const wchar_t* kRelaunchFolderName = L"zavrel.relaunch";

// Link is kept apart from File and Folder so that the clean-up can delete the link itself and
// leave alone what it leads to.
enum class EntryKind { None, File, Folder, Link };

// Looks at the entry itself, not at a link's target. Callers strip a closing backslash first,
// since a path that ends in a separator may be resolved through the link. None also covers a
// status that could not be read, so it does not prove that the path is free.
EntryKind kindOf(const std::wstring& windowsPath) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(platform::toHostPath(windowsPath), error);
    if (error) return EntryKind::None;
    switch (status.type()) {
        case fs::file_type::not_found:
        case fs::file_type::none: return EntryKind::None;
        case fs::file_type::symlink: return EntryKind::Link;
        case fs::file_type::directory: return EntryKind::Folder;
        // Whatever is neither link nor folder, devices and the like included, is handled as a
        // file.
        default: return EntryKind::File;
    }
}

// A folder entry's name that, appended to its folder, names that entry and nothing else.
bool isPlainName(const std::wstring& name) {
    // The host file system may allow names that mean something else in a Windows path: an entry
    // called a\b would, once appended to its folder, name b inside a. The colon is refused because
    // it marks a drive or a stream.
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"\\/:") == std::wstring::npos;
}

// The names in a folder, in listing order; links are listed, never entered.
std::vector<std::wstring> listNames(const std::wstring& folder) {
    // Does not throw for a folder that is missing or unreadable: the list is then empty. If an
    // error comes up midway, the loop ends and the names found so far are returned.
    std::vector<std::wstring> names;
    std::error_code error;
    for (fs::directory_iterator it(platform::toHostPath(folder), error), end; !error && it != end; it.increment(error)) {
        const std::wstring name = it->path().filename().wstring();
        if (isPlainName(name)) names.push_back(name);
        else InstallLog::Warn(L"Skipping an entry whose name is no plain name in: " + folder);
    }
    return names;
}

// Removes a file, a link (only the link) or a folder with its content, never following a link.
[[nodiscard]] bool removeNoFollow(const std::wstring& windowsPath) {
    // remove_all reports no error when there is nothing to remove, so true means "gone now" and
    // not "was there". On false, part of a folder's content may already have been deleted.
    std::error_code error;
    fs::remove_all(platform::toHostPath(windowsPath), error);
    return !error;
}

// Renames within the machine's folders; a failure is an exception, as the shared file class's.
void renameEntry(const std::wstring& from, const std::wstring& to) {
    // The non-throwing overload is used so that a failure can be turned into a Poco exception,
    // which is what the clean-up's catch blocks expect. A rename can fail between volumes, for
    // instance when TEMP is on another drive than the root.
    std::error_code error;
    fs::rename(platform::toHostPath(from), platform::toHostPath(to), error);
    if (error) throw Poco::FileException(error.message(), StringUtil::ToUtf8(from));
}

std::wstring withoutTrailingBackslash(std::wstring path) {
    while (path.size() > 1 && path.back() == L'\\' && path[path.size() - 2] != L':') path.pop_back();
    return path;
}

// Folds only a to z, so the result does not depend on the locale. Both sides of a comparison must
// go through it; other letters, such as ä, have to match exactly.
std::wstring upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return (c >= L'a' && c <= L'z') ? c - 32 : c; });
    return text;
}

// The folders no clean-up may remove, nor any folder above them.
std::vector<std::wstring> protectedFolders() {
    std::vector<std::wstring> folders = {L"C:\\Windows\\", L"C:\\Users\\", L"C:\\ProgramData\\",
                                         L"C:\\Program Files\\", L"C:\\Program Files (x86)\\"};
    folders.push_back(PathUtil::AddTrailingBackslash(platform::homeFolder()));
    folders.push_back(PathUtil::AddTrailingBackslash(PocoWrapper::Path::temp()));
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    for (const wchar_t* name : {L"ProgramFilesDir", L"ProgramFilesDir (x86)", L"ProgramW6432Dir", L"CommonFilesDir",
                                L"CommonFilesDir (x86)"}) {
        std::wstring value;
        std::wstring error;
        // A value that cannot be read is passed over, as not every Windows edition has all of
        // these.
        if (ReadValueFromRegistry(registry::Hive::LocalMachine, key, name, value, error))
            folders.push_back(PathUtil::AddTrailingBackslash(value));
    }
    return folders;
}

// The private folder of this run for what is deleted at the next logon: TEMP\zavrel.temp or
// its first numbered sibling that this call could create itself. "" when none could be made.
std::wstring makeTrashFolder() {
    // The empty result is passed on after logging, so the caller has to test for it before
    // appending a name.
    const std::wstring base = GetEngineTempCopyPath();
    const std::wstring folder = CreatePrivateRunFolder(base);
    if (folder.empty()) InstallLog::Error(L"Could not create a private temp folder for delete below: " + base);
    return folder;
}

}  // namespace

// Plain concatenation: the folder has to end in a backslash already.
std::wstring GetSetupIniPath(const std::wstring& folder) { return folder + L"setup.ini"; }

// Returns the created folder with a closing backslash, or an empty string. Base must come without
// one, because the number is appended to it directly: with zavrel.temp taken, the next try is
// zavrel.temp.1.
std::wstring CreatePrivateRunFolder(const std::wstring& base) {
    for (int n = 0; n < kMaxTrashCandidates; ++n) {
        const std::wstring candidate = n == 0 ? base : base + L"." + std::to_wstring(n);
        // Creating the folder is itself the test for a free name. Checking first and creating
        // afterwards would leave a gap in which another process could take the name.
        const std::uint32_t error = platform::createPrivateFolder(candidate);
        if (error == platform::kErrorSuccess) return candidate + L"\\";
        // Only a taken name is worth another number. Other errors concern the place, not the name,
        // so the loop gives up.
        if (error != platform::kErrorAlreadyExists) break;
    }
    return {};
}

// The filter names everything about the product except its revision, which is the value looked
// for. Empty means not installed; two matches break the rule of one installed revision per product
// and raise the assertion.
std::wstring FindInstalledProductDU(const ResolvedID& productId, IManifestDB& manifest) {
    ManifestDU filter;
    filter.id = productId.CoreID();
    filter.version = productId.Version();
    filter.locale = productId.Locale();
    filter.objmodel = productId.ObjectModel();
    const auto found = manifest.GetDUs(filter);
    INSTALL_ASSERT_MSG(found->size() < 2, L"More than one product DU is installed under " + productId.w_str());
    return found->empty() ? std::wstring() : found->front().revision;
}

// Finds the installed product's DU folder by way of the manifest. In a resumed run the working
// manifest is weighed against the main one, since the interrupted transaction may have recorded a
// newer revision there. The engine folder must end in a backslash, as "..\" is appended to it. An
// empty result means that no manifest could be opened or that the product is not in it.
std::wstring GetProductDUDirFromManifest(const std::wstring& engineBaseDir, const ResolvedID& productId, bool resume) {
    INSTALL_ASSERT(!engineBaseDir.empty());
    const auto main = OpenManifestAt(GetManifestPathFromEngineDir(engineBaseDir, false));
    if (!main) return {};
    std::shared_ptr<IManifestDB> working;
    std::wstring productRevisionFromResume;
    if (resume) {
        ManifestDUTransaction filter;
        filter.commit = 0;
        const auto uncommitted = main->GetTransactions(filter);
        const std::size_t nUncommittedTransactions = uncommitted->size();
        // Transactions run one at a time, so a second open one means that the manifest cannot be
        // relied on to tell which to resume.
        INSTALL_ASSERT_MSG(nUncommittedTransactions < 2, L"Expecting 0 or 1 uncommitted transactions, got: " +
                                                             std::to_wstring(nUncommittedTransactions));
        if (nUncommittedTransactions == 1) {
            InstallLog::Info("Found uncommitted transaction while determining product DU from manifest.");
            const std::wstring workingPath = GetManifestPathFromEngineDir(engineBaseDir, true);
            working = OpenManifestAt(workingPath);
            // With an open transaction the main manifest alone may be out of date, so a missing
            // working manifest ends the search instead of falling back to main.
            if (!working) {
                InstallLog::Error(L"Error while getting product du dir from manifest - resume flag set but no working "
                                  L"manifest found at: " +
                                  workingPath);
                return {};
            }
            const RevisionedID transactionProduct(uncommitted->front().productid);
            // The open transaction may belong to another product. The revision then stays empty,
            // and the consistency check further down is passed over.
            if (transactionProduct.GetResolvedID() == productId) productRevisionFromResume = transactionProduct.Revision();
        } else {
            InstallLog::Error("GetProductDUDirFromManifest(): Calling in resume mode, but no uncommitted transaction "
                              "found in main manifest.");
        }
    }
    const std::wstring refText = productId.GetRefID().w_str();
    const std::wstring mainRevision = FindInstalledProductDU(productId, *main);
    if (!mainRevision.empty())
        InstallLog::Info(L"Product DU is currently installed in main manifest as " + refText + L"," + mainRevision);
    else
        InstallLog::Info(L"No product DU is currently installed in main manifest as " + refText);
    // Main is the starting choice, and it remains the choice when the run is no resume or when no
    // open transaction was found.
    std::wstring revisionToUse = mainRevision;
    std::shared_ptr<IManifestDB> used = main;
    if (working) {
        const std::wstring workingRevision = FindInstalledProductDU(productId, *working);
        if (!workingRevision.empty())
            InstallLog::Info(L"Product DU is currently installed in working manifest as " + refText + L"," + workingRevision);
        else
            InstallLog::Info(L"No product DU is currently installed in working manifest as " + refText);
        // Main wins only with a strictly newer revision, or when the working manifest has none. On
        // equal revisions the working manifest is used, and also when neither knows the product,
        // which leaves the revision empty.
        const bool mainWins = !mainRevision.empty() &&
                              (workingRevision.empty() || CompareRevisions(mainRevision, workingRevision) > 0);
        if (!mainWins) {
            revisionToUse = workingRevision;
            // Manifest and revision have to change together, because the install state below is
            // built from the manifest that supplied the revision.
            used = working;
        }
    }
    const auto currentInstallState = CurrentInstallState::GetCurrentInstallState(
        used, engineBaseDir + L"..\\" + InstallCacheFolderName + L"\\");
    INSTALL_ASSERT(currentInstallState);
    // When the resumed transaction concerns this product, its revision must be the one just
    // chosen; otherwise the run would continue with a different product model than it began with.
    INSTALL_ASSERT_MSG(productRevisionFromResume.empty() || productRevisionFromResume == revisionToUse,
                       L"productRevisionFromResume != revisionToUse.  productRevisionFromResume: " +
                           productRevisionFromResume + L"; revisionToUse" + revisionToUse);
    if (revisionToUse.empty()) return {};
    return currentInstallState->GetDUFolder(RevisionedID(productId, revisionToUse));
}

// Three answers: true, false, and nullopt when there is no manifest or it cannot be opened.
// Callers must look at the value as well as its presence, since an optional holding false still
// tests as true.
std::optional<bool> RecordsUncommittedTransaction(const std::wstring& engineFolder) {
    const std::wstring path = GetManifestPathFromEngineDir(engineFolder, false);
    if (!PocoWrapper::File(path).isFile()) return std::nullopt;
    const auto main = OpenManifestAt(path);
    if (!main) return std::nullopt;
    ManifestDUTransaction filter;
    filter.commit = 0;
    return !main->GetTransactions(filter)->empty();
}

// With a revision given, only that folder is considered. Without one, the newest name in the
// product's cache folder is taken by CompareRevisions, not by text order or date.
std::wstring GetCachedProductDUDir(const std::wstring& installRootDir, const ResolvedID& productId,
                                   const std::wstring& revision) {
    INSTALL_ASSERT(!installRootDir.empty());
    std::wstring folder = GetInstallCacheDir(installRootDir) + productId.w_str() + L"\\";
    if (!revision.empty()) {
        folder += revision;
    } else {
        std::wstring latestRevision;
        for (const auto& name : listNames(folder)) {
            if (latestRevision.empty() || CompareRevisions(name, latestRevision) > 0) latestRevision = name;
        }
        // Reached with an empty value when the product's cache folder is missing or has no
        // entries, so callers that pass no revision must know that the product is cached.
        INSTALL_ASSERT(!latestRevision.empty());
        folder += latestRevision;
    }
    folder += L"\\";
    // The listing also returns files, so the chosen entry still has to prove to be a folder.
    if (PocoWrapper::File(folder).isDirectory()) return folder;
    InstallLog::Error(folder + L" is not a dir; no product du folder.");
    return {};
}

// Chooses between the product DU on the install media and the installed one. An explicit revision
// is looked up in the cache alone. A resumed run ignores the media and relies on the manifest.
// Otherwise both are examined and the newer one wins. An empty result means that neither source
// had the product.
std::wstring DetectProductDUDir(const std::wstring& installMediaBaseDir, const std::wstring& engineBaseDir,
                                const std::wstring& installRootDir, const ResolvedID& productId,
                                const std::wstring& revision, const std::shared_ptr<IInstallModelManager>& models,
                                bool resume) {
    INSTALL_ASSERT(!installMediaBaseDir.empty());
    INSTALL_ASSERT(!engineBaseDir.empty());
    InstallLog::Info("Detecting product du dir...");
    std::wstring result;
    if (!revision.empty()) {
        result = GetCachedProductDUDir(installRootDir, productId, revision);
    } else {
        std::wstring mediaRevision;
        if (!resume) {
            const std::wstring media = installMediaBaseDir + DUUnitFolder + productId.w_str() + L"\\";
            if (PocoWrapper::File(media).isDirectory()) {
                // The folder counts only if a product model loads from it; its revision is kept
                // for the comparison with the cache.
                if (const auto product = models->GetProductModel(media)) {
                    result = media;
                    mediaRevision = product->getId().Revision();
                } else {
                    InstallLog::Error(media + L" on install media unexpectedly does not contain a product model.");
                }
            } else {
                InstallLog::Info(media + L" is not a dir -- not loading product DU from install media.");
            }
        }
        const std::wstring manifestPath = GetManifestPathFromEngineDir(engineBaseDir, false);
        if (PocoWrapper::File(manifestPath).isFile()) {
            const std::wstring cached = GetProductDUDirFromManifest(engineBaseDir, productId, resume);
            // Without a media candidate the cached folder is taken as it is, even when empty, so
            // there is nothing to compare.
            if (result.empty()) {
                result = cached;
            } else if (cached.empty()) {
                InstallLog::Info("Manifest indicates product is not currently installed -- not loading product DU from "
                                 "install dir.");
            } else if (const auto cachedProduct = models->GetProductModel(cached); !cachedProduct) {
                InstallLog::Error(cached + L" in install cache unexpectedly does not contain a product model.");
            } else {
                const std::wstring cachedRevision = cachedProduct->getId().Revision();
                InstallLog::Info(L"Detected revision " + mediaRevision + L" in install media and revision " +
                                 cachedRevision + L" in install cache.");
                // The cache wins only when it is strictly newer: media 3 against cache 4 uses the
                // cache, while equal revisions stay with the media.
                if (CompareRevisions(mediaRevision, cachedRevision) < 0) {
                    InstallLog::Info("Using installed product revision.");
                    result = cached;
                } else {
                    InstallLog::Info("Using install media revision.");
                }
            }
        } else {
            InstallLog::Info(L"No manifest under: " + manifestPath + L" -- not loading product DU from install dir.");
        }
    }
    if (!result.empty()) InstallLog::Info(L"Successfully detected product DU dir at: " + result);
    else InstallLog::Info("Could not detect product DU dir.");
    return result;
}

// The temp path may contain a short 8.3 name such as LONGNA~1, which would not match the long form
// in later path comparisons. Only the parent is expanded, and the last component is appended as
// generated.
std::wstring GetEngineTempDir() {
    const std::wstring name = FileUtil::MakeTempFolderName(L"Quenex_setup", L"tmp");
    std::wstring result = name;
    const auto cut = withoutTrailingBackslash(name).rfind(L'\\');
    if (cut != std::wstring::npos) {
        std::wstring longParent;
        // If the long name cannot be obtained, the generated path is used unchanged.
        if (platform::longPathName(name.substr(0, cut + 1), longParent) == platform::kErrorSuccess)
            result = PathUtil::AddTrailingBackslash(longParent) + withoutTrailingBackslash(name).substr(cut + 1);
    }
    return PathUtil::AddTrailingBackslash(result);
}

// Has no closing backslash on purpose: the numbered siblings are formed by appending .1, .2 and so
// on.
std::wstring GetEngineTempCopyPath() { return PathUtil::AddTrailingBackslash(PocoWrapper::Path::temp()) + kEngineCopyName; }

void DeleteOldEngineCopies(const std::wstring& engineFolder) {
    const std::wstring base = GetEngineTempCopyPath();
    const std::wstring folder = base + L"\\";
    // Both sides are brought into directory form and compared without case, so a missing closing
    // backslash or another spelling does not hide that this engine runs from the copy. In that
    // case the numbered siblings are left for a later run too.
    if (PocoWrapper::icompare(PocoWrapper::Path::forDirectory(engineFolder).toString(),
                              PocoWrapper::Path::forDirectory(folder).toString()) == 0) {
        InstallLog::Info("Trying to delete currently running zavrel. Skipping...");
        return;
    }
    for (int n = 0; n <= kOldEngineCopySiblings; ++n) {
        const std::wstring copy = n == 0 ? base : base + L"." + std::to_wstring(n);
        // The next logon's command for a copy that is gone has nothing left to do.
        if (removeNoFollow(copy)) ForgetRunOnceDeletesOf(copy + L"\\");
    }
}

// Looks in TEMP for folders named exactly zavrel.relaunch or zavrel.relaunch. followed by digits,
// and removes those that pass the ownership test. A plain file of that name is left where it is.
void DeleteStaleRelaunchFolders() {
    const std::wstring temp = PathUtil::AddTrailingBackslash(PocoWrapper::Path::temp());
    for (const auto& name : listNames(temp)) {
        // The size test comes before all_of for two reasons: it keeps the start position inside
        // the string, and it refuses "zavrel.relaunch." with nothing after the dot, which all_of
        // would accept as an empty range. So zavrel.relaunch.12 matches and zavrel.relaunch.1a
        // does not.
        const bool numbered = name.rfind(kRelaunchFolderName + std::wstring(L"."), 0) == 0 &&
                              name.size() > std::wcslen(kRelaunchFolderName) + 1 &&
                              std::all_of(name.begin() + static_cast<std::ptrdiff_t>(std::wcslen(kRelaunchFolderName) + 1),
                                          name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
        if (name != kRelaunchFolderName && !numbered) continue;
        const std::wstring path = temp + name;
        const EntryKind kind = kindOf(path);
        // Only this user's own private folders (or a link in their place) are taken away.
        if (kind == EntryKind::Folder && !platform::isPrivateFolder(path + L"\\")) {
            InstallLog::Warn(L"Leaving a folder of handed-over properties that is not private to this user: " + path);
            continue;
        }
        if (kind == EntryKind::Folder || kind == EntryKind::Link) {
            if (removeNoFollow(path))
                InstallLog::Info(L"Removed the handed-over properties an earlier run left in: " + path);
            else
                InstallLog::Warn(L"Could not remove the handed-over properties an earlier run left in: " + path);
        }
    }
}

// To be called once the folder is gone. The command must be spelled exactly as CleanUpInstallRoot
// registers it, quotes and closing backslash included; a change to one has to be made in the
// other, or the stale command stays.
void ForgetRunOnceDeletesOf(const std::wstring& folder) {
    const std::wstring command = L"cmd /c rmdir /s /q \"" + PathUtil::AddTrailingBackslash(folder) + L"\"";
    std::vector<std::wstring> names;
    if (registry::enumValues(registry::Hive::LocalMachine, RunOnceRegistryKey, names) != platform::kErrorSuccess) return;
    for (const auto& name : names) {
        // The name is only a first filter. Several folders may have pending commands under
        // numbered names, so the value decides which of them belongs to this folder.
        if (name.rfind(kRunOnceValueName, 0) != 0) continue;
        std::wstring value;
        std::wstring error;
        if (!ReadValueFromRegistry(registry::Hive::LocalMachine, RunOnceRegistryKey, name, value, error)) continue;
        if (PocoWrapper::icompare(value, command) != 0) continue;
        if (registry::deleteValue(registry::Hive::LocalMachine, RunOnceRegistryKey, name) != platform::kErrorSuccess)
            InstallLog::Warn(L"Could not delete the RunOnce value " + name + L" of a folder that is gone: " + folder);
    }
}

// The folder is the one CleanUpInstallRoot returned; it is empty when no engine was moved, and
// there is nothing to do then. If the removal fails, the RunOnce command is kept, so the next
// logon can still delete the folder.
void RemoveEngineCopy(const std::wstring& folder) {
    if (folder.empty()) return;
    // A running program's files go as any others on this system: the copy goes now, not at the
    // next logon, and so does the command that would have removed it then.
    if (removeNoFollow(withoutTrailingBackslash(folder))) {
        ForgetRunOnceDeletesOf(folder);
        InstallLog::Info(L"Removed the engine copy of this run: " + folder);
    } else {
        InstallLog::Warn(L"The engine copy of this run stays until the next run or logon: " + folder);
    }
}

void DeleteInstallerKeys(const std::wstring& installiverseId) {
    // The id becomes part of a registry path whose whole subtree is deleted below, so an id that
    // is no plain key name must not get past this point.
    if (!IsInstalliverseKeyName(installiverseId)) {
        InstallLog::Error(L"DeleteInstallerKeys:: refused the installiverse id \"" + installiverseId + L"\".");
        return;
    }
    const std::wstring key = GetInstalliverseRegistryKey(installiverseId);
    for (const registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
        // Deepest keys first: a key goes only once it has no sub-keys.
        std::vector<std::wstring> pending{key};
        std::vector<std::wstring> order;
        // Each key enters order before its sub-keys do. For K with A and B, and X under A, the
        // order is K, B, A, X; read backwards, X, A, B and K are deleted with no sub-key left
        // under any of them.
        while (!pending.empty()) {
            const std::wstring current = pending.back();
            pending.pop_back();
            order.push_back(current);
            std::vector<std::wstring> subKeys;
            // A key whose sub-keys cannot be listed is already in order, so its deletion is still
            // tried.
            if (registry::enumSubKeys(hive, current, subKeys) != platform::kErrorSuccess) continue;
            for (const auto& sub : subKeys) pending.push_back(current + L"\\" + sub);
        }
        bool failed = false;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            // A hive that never held the keys (a per-user install has none in the machine's) is
            // no failure.
            const std::uint32_t error = registry::deleteKey(hive, *it);
            // One failing key does not stop the others; the result is reported once for each hive.
            if (error != platform::kErrorSuccess && error != platform::kErrorFileNotFound) failed = true;
        }
        if (failed) InstallLog::Warn("DeleteRegistryKey:: failed to delete registry key.");
    }
}

// Finds the first unused value name: the plain one, then with 1, 2 and so on. Commands left by
// earlier removals are therefore kept beside the new one and not overwritten.
bool RegisterRunOnceDelete(const std::wstring& command) {
    std::wstring name = kRunOnceValueName;
    for (int n = 1;; ++n) {
        std::wstring existing;
        std::wstring readError;
        // A value that cannot be read is taken as a free name, which is how the loop ends.
        if (!ReadValueFromRegistry(registry::Hive::LocalMachine, RunOnceRegistryKey, name, existing, readError)) break;
        name = kRunOnceValueName + std::to_wstring(n);
    }
    std::wstring error;
    if (!WriteValueToRegistry(registry::Hive::LocalMachine, RunOnceRegistryKey, name, command, error)) {
        InstallLog::Error("Failed to write RunOnce registry value to delete zavrel.");
        InstallLog::Error(error);
        return false;
    }
    return true;
}

// A failure is only logged: the entry then simply stays on disk after the restart.
void RegisterDeleteOnReboot(const std::wstring& path) {
    if (platform::recordDeleteAtRestart(path) != platform::kErrorSuccess)
        InstallLog::Warn("Can't register to delete after restart");
}

// Lists everything below the folder, with each folder after its own content: for B holding f and C
// the result is B\f, then B\C, then B. CleanUpInstallRoot relies on this order, because a folder
// can be deleted only when it is empty. The folder passed in must end in a backslash.
std::deque<std::wstring> ListFolderTree(const std::wstring& folder) {
    std::deque<std::wstring> files;
    std::deque<std::wstring> folders;
    for (const auto& name : listNames(folder)) {
        const std::wstring path = folder + name;
        // A link to a folder counts as an entry and is not entered, so the list stays within the
        // tree.
        if (kindOf(path) == EntryKind::Folder) {
            folders.push_back(path);
            for (auto& entry : ListFolderTree(path + L"\\")) files.push_back(std::move(entry));
        } else {
            files.push_back(path);
        }
    }
    // Folders found on this level go behind all files and all nested entries.
    files.insert(files.end(), folders.begin(), folders.end());
    return files;
}

// Decides whether a tree may be deleted at all. The path is first judged by its text alone, and
// only a path that passes is looked up on disk. Each refusal is logged with its reason.
// CleanUpInstallRoot calls this as well, so it is guarded even when its caller has not checked.
bool IsRemovableInstallRoot(const std::wstring& installRoot) {
    std::wstring root = PathUtil::AddTrailingBackslash(installRoot);
    // The extended-length forms name the same folders as the plain ones: the checks below
    // compare the plain form, so "\\?\C:\Windows\" is refused as "C:\Windows\" is.
    if (upper(root).rfind(L"\\\\?\\UNC\\", 0) == 0) root = L"\\\\" + root.substr(8);
    else if (root.rfind(L"\\\\?\\", 0) == 0) root = root.substr(4);
    // Returns false in every case, so that logging and refusing fit into one return statement.
    auto refuse = [&](const char* why) {
        InstallLog::Error(L"Refusing to clean up install root " + root + L": " + StringUtil::FromUtf8(why));
        return false;
    };
    // The backslash after the colon is required, since C:Apps would depend on the drive's current
    // folder.
    const bool driveForm = root.size() >= 3 && root[1] == L':' && root[2] == L'\\';
    // Device paths such as \\.\C:\Apps also begin this way; they fail below, because their first
    // component is a dot.
    const bool uncForm = root.rfind(L"\\\\", 0) == 0;
    if (!driveForm && !uncForm) return refuse("not an absolute folder");
    // Every component must name itself: no ".", "..", or empty step that could climb.
    const std::wstring rest = root.substr(driveForm ? 3 : 2);
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = rest.find(L'\\', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring part = rest.substr(start, end - start);
        if (part.empty() || part == L"." || part == L".." || part.find(L'/') != std::wstring::npos)
            return refuse("not a plain folder path");
        parts.push_back(part);
    }
    if (parts.size() < (uncForm ? 3u : 1u)) return refuse("a drive or share root");
    const std::wstring rootUpper = upper(root);
    for (const auto& folder : protectedFolders()) {
        const std::wstring guarded = upper(folder);
        // The root may not be a protected folder or any folder above one.
        if (guarded.rfind(rootUpper, 0) == 0) return refuse("a system, program or profile folder, or one above");
    }
    const std::wstring usersUpper = L"C:\\USERS\\";
    if (rootUpper.rfind(usersUpper, 0) == 0 && parts.size() == 2) return refuse("a profile folder");
    const EntryKind kind = kindOf(withoutTrailingBackslash(root));
    if (kind == EntryKind::Link) return refuse("a link");
    if (kind != EntryKind::Folder) return refuse("no folder");
    return true;
}

// Takes apart what is left of the root: first InstallData, then the temp folder, the engine folder
// and the root files. What cannot be deleted is moved to a trash folder or registered for deletion
// at restart. Returns the trash folder, which the caller has to pass to RemoveEngineCopy, or an
// empty string when there is none to clear.
std::wstring CleanUpInstallRoot(const std::wstring& installRoot, const std::shared_ptr<InstallData>& installData) {
    if (!IsRemovableInstallRoot(installRoot)) return {};
    const std::wstring root = PathUtil::AddTrailingBackslash(installRoot);
    const std::wstring data = root + InstallDataFolderName + L"\\";
    const std::wstring tmp = GetInstallTempDir(root);
    const std::vector<std::wstring> rootFiles = {BootstrapperExeName};
    // Names relative to InstallData, so that the same name can be appended to both the source and
    // the trash folder.
    std::vector<std::wstring> stuckFiles;

    const EntryKind dataKind = kindOf(withoutTrailingBackslash(data));
    if (dataKind == EntryKind::Link) {
        // InstallData leads elsewhere: only the link goes.
        if (!removeNoFollow(withoutTrailingBackslash(data))) InstallLog::Warn(L"Could not delete file: " + data);
    } else if (dataKind == EntryKind::Folder) {
        const bool tmpIsFolder = kindOf(withoutTrailingBackslash(tmp)) == EntryKind::Folder;
        for (const auto& name : listNames(data)) {
            const std::wstring path = data + name;
            const EntryKind kind = kindOf(path);
            // The engine may be running from this folder, so it is moved as a whole further down
            // and not deleted piece by piece here.
            if (kind == EntryKind::Folder && PocoWrapper::icompare(name, std::wstring(L"zavrel")) == 0) continue;
            // The folders renamed below go into the install temp folder, which is therefore
            // removed only after this loop.
            if (kind == EntryKind::Folder && PocoWrapper::icompare(name, std::wstring(L"tmp")) == 0) continue;
            if (kind != EntryKind::Folder) {
                // Files and links (a link is deleted itself, never what it leads to).
                if (!removeNoFollow(path)) {
                    InstallLog::Warn(L"Could not delete file: " + path);
                    stuckFiles.push_back(name);
                }
                continue;
            }
            bool removed = false;
            // Renaming first frees the original path at once, even if part of the content then
            // resists deletion.
            if (tmpIsFolder) {
                try {
                    const std::wstring aside = FileUtil::MakeUniqueName(tmp, name, L"");
                    renameEntry(path, aside);
                    // Set before the delete: the folder has left its place, and a remainder is
                    // dealt with together with the temp folder.
                    removed = true;
                    if (!removeNoFollow(aside)) InstallLog::Warn(L"Could not delete temp dest folder: " + aside);
                } catch (const Poco::Exception&) {
                    removed = false;
                }
            }
            // Deleting in place is the fallback when there is no temp folder or the rename failed.
            if (!removed) removed = removeNoFollow(path);
            if (!removed) InstallLog::Error(L"Could not delete folder: " + path);
        }
    }

    // True also when there was no temp folder, so false means that something is still there and
    // has to be moved out.
    const bool tmpRemoved = kindOf(withoutTrailingBackslash(tmp)) == EntryKind::None ||
                            removeNoFollow(withoutTrailingBackslash(tmp));

    const std::wstring trash = makeTrashFolder();
    const std::wstring engine = data + L"zavrel\\";
    if (trash.empty()) {
        InstallLog::Error("Could not move zavrel to temp folder.");
    } else if (kindOf(withoutTrailingBackslash(engine)) == EntryKind::None) {
        // No engine folder is left to move; the trash folder still takes what is stuck.
        InstallLog::Info(L"No zavrel folder to move from: " + engine);
    }
    bool engineMoved = false;
    if (!trash.empty()) {
        try {
            // Windows lets a running program's file be renamed where it refuses to delete it,
            // which is why the engine is moved. The trash folder was newly created, so the target
            // name is free.
            if (kindOf(withoutTrailingBackslash(engine)) != EntryKind::None)
                renameEntry(withoutTrailingBackslash(engine), trash + L"zavrel");
            // Also set when there was no engine folder to move: it then says that the trash folder
            // is ready for use, which the steps below and the return value depend on.
            engineMoved = true;
        } catch (const Poco::Exception&) {
            InstallLog::Error("Could not move zavrel to temp folder.");
            InstallLog::Error(L"  Src folder:    " + engine);
            InstallLog::Error(L"  Dest folder: " + trash);
        }
    }
    if (engineMoved) {
        // Files that could not be deleted may still allow a rename; one that refuses this too
        // stays in InstallData and is registered for the restart below.
        for (const auto& name : stuckFiles) {
            try {
                renameEntry(data + name, trash + name);
            } catch (const Poco::Exception&) {
                InstallLog::Error(L"Could not move file to temp file for delete: " + data + name);
            }
        }
        if (!tmpRemoved) {
            const std::wstring destination = trash + L"tmp";
            InstallLog::Info(L"Moving install temp folder for delete: " + tmp);
            InstallLog::Info(L"Dest. folder: " + destination);
            try {
                renameEntry(withoutTrailingBackslash(tmp), destination);
            } catch (const Poco::Exception&) {
                InstallLog::Error(L"Could not move install temp folder for delete: " + tmp);
            }
        }
        (void)RegisterRunOnceDelete(L"cmd /c rmdir /s /q \"" + trash + L"\"");
    }

    for (const auto& name : rootFiles) {
        const std::wstring path = root + name;
        // A folder that happens to have the bootstrapper's name is not the installer's file and is
        // left alone here.
        if (kindOf(path) == EntryKind::None || kindOf(path) == EntryKind::Folder) continue;
        if (removeNoFollow(path)) continue;
        InstallLog::Warn(L"Could not delete file: " + path);
        // Without a trash folder the file stays where it is, and the listing below registers it
        // for the restart.
        if (trash.empty()) continue;
        const std::wstring destination = trash + name;
        InstallLog::Info(L"Try to move out file: " + path + L" to " + destination);
        try {
            renameEntry(path, destination);
        } catch (const Poco::Exception& e) {
            InstallLog::Error(L"Could not move out file: " + path + L" to " + destination);
            InstallLog::Error(e.displayText());
        }
    }

    FileUtil::RemoveFolderTree(root);

    InstallLog::Info("We are going to register some files to delete on restart. ");
    InstallLog::Info("This is a case where we are left with no products on the system. We should clean up the install "
                     "directory");
    // Only the installer's own layout is deleted at restart: what is left in InstallData, the
    // root files, and folders (Windows removes a folder at restart only when it is empty). Files
    // elsewhere in the root are not the installer's to delete.
    const std::wstring dataUpper = upper(data);
    // Runs after all deletions and moves, so it sees only what they left behind, with content
    // listed before its folder.
    for (const auto& path : ListFolderTree(root)) {
        // The prefix ends in a backslash and so matches what is inside InstallData; the second
        // test adds the folder itself, which is listed without one.
        const bool inLayout = upper(path).rfind(dataUpper, 0) == 0 || upper(path) == upper(withoutTrailingBackslash(data));
        const bool rootFile = std::any_of(rootFiles.begin(), rootFiles.end(),
                                          [&](const std::wstring& name) { return upper(path) == upper(root + name); });
        // Registering a folder that still holds a foreign file does no harm to that file, as the
        // folder is then not empty at restart.
        if (inLayout || rootFile || kindOf(path) == EntryKind::Folder) RegisterDeleteOnReboot(path);
        else InstallLog::Info(L"Leaving a file the installer did not write: " + path);
    }
    // The root comes last, after everything in it has been registered.
    RegisterDeleteOnReboot(root);

    // FinishRun reads this property afterwards and offers the restart.
    if (installData) installData->GetPropBank()->setValue(InstallNeedsRebootPropertyId, L"true");
    return engineMoved ? trash : std::wstring();
}
