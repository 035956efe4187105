// InstallCache.cpp — the cache object, caching DU folders, the cache walk and pruning.
#include "cache/InstallCacheImpl.h"

#include <zavrel/core/progress/SubProgressMonitor.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/FolderNames.h>
#include <zavrel/core/util/InstallDataOwnership.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace {

constexpr const wchar_t* kFinalizationInfoFile = L"DufinalizationInfo.config";

// Removes the revisions that neither the target state nor the keep set names. Lives only
// during one PruneDUs call, so its reference to the temporary-folder text stays valid.
class PruneDUVisitor final : public IDUVisitor {
public:
    PruneDUVisitor(std::shared_ptr<std::set<RevisionedID>> targetDUs, std::set<RevisionedID> keepDUs,
                   const std::wstring& tempDir)
        : targetDUs_(std::move(targetDUs)), keepDUs_(std::move(keepDUs)), tempDir_(tempDir) {}

    bool VisitRevisionFolder(const RevisionedID& id, const std::wstring& folder,
                             const std::shared_ptr<IProgressMonitor>& monitor) override {
        // Set membership under the DU id ordering: ids differing only in A-Z case are equal.
        if (targetDUs_->count(id) != 0 || keepDUs_.count(id) != 0) {
            InstallLog::Info(L"InstallCache: Skipped pruning du from the cache: " + folder);
            keptRevision_ = true;
            return true;
        }
        monitor->subTask(id.w_str());
        InstallLog::Debug(L"InstallCache: removing files from: " + folder);
        if (FileUtil::RemoveFolderAtomic(folder, tempDir_)) {
            InstallLog::Debug("InstallCache: done removing files.");
            return true;
        }
        InstallLog::Error(L"InstallCache: error removing files from cache: " + folder);
        return false;
    }

    bool VisitDUFolder(const ResolvedID&, const std::wstring& folder, const std::shared_ptr<IProgressMonitor>&) override {
        // A DU folder whose revisions are all gone disappears; one with a stray file stays. A
        // DU folder holding a kept revision stays as it is: it is not walked (the kept copy,
        // empty folders included, is left whole), which keeps pruning one pass over the cache.
        const bool kept = keptRevision_;
        keptRevision_ = false;
        if (!kept) FileUtil::RemoveFolderTree(folder);
        return true;
    }

private:
    std::shared_ptr<std::set<RevisionedID>> targetDUs_;
    std::set<RevisionedID> keepDUs_;
    const std::wstring& tempDir_;
    bool keptRevision_ = false;  // a revision of the DU folder being walked was kept
};

// Whether the host path is a folder, links followed: what the mapping saw at the path is
// taken when it is no link, so a mapped path costs no second look-up.
bool isFolder(const std::filesystem::path& host, const std::filesystem::file_status& found) {
    namespace fs = std::filesystem;
    if (found.type() != fs::file_type::none && found.type() != fs::file_type::symlink) return fs::is_directory(found);
    std::error_code error;
    return fs::is_directory(fs::status(host, error)) && !error;
}

bool isFolder(const std::wstring& path) {
    std::filesystem::file_status found;  // what the mapping saw at the path (a final link not followed)
    const auto host = platform::toHostPath(path, found);
    return isFolder(host, found);
}

// A host path as isFolder sees it (links followed); the empty path is none.
bool isHostFolder(const std::filesystem::path& host) {
    std::error_code error;
    return !host.empty() && std::filesystem::is_directory(std::filesystem::status(host, error));
}

/// One entry of a folder listing: its name, its host path and whether it is a folder (a link
/// is none, whatever it leads to).
struct ListedEntry {
    std::wstring name;
    std::filesystem::path host;
    bool folder = false;
};

/// The entries of a host folder in the listing's order; `windowsFolder` names it in an Error
/// line when it cannot be listed (what was listed until then is returned).
std::vector<ListedEntry> ListFolder(const std::filesystem::path& hostFolder, const std::wstring& windowsFolder) {
    namespace fs = std::filesystem;
    std::vector<ListedEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(hostFolder, error), end; !error && it != end; it.increment(error)) {
        // The kind the listing gave, where it gave one (a look-up otherwise); a link is no folder.
        std::error_code kindError;
        const bool folder = !it->is_symlink(kindError) && !kindError && it->is_directory(kindError) && !kindError;
        entries.push_back({PocoWrapper::toWide(it->path().filename().string()), it->path(), folder});
    }
    if (error)
        InstallLog::Error(L"InstallCache: could not list the folder " + windowsFolder + L": " +
                          PocoWrapper::toWide(error.message()));
    return entries;
}

std::filesystem::path hostChild(const std::filesystem::path& hostFolder, const std::wstring& name) {
    std::filesystem::file_status seen;
    return platform::toHostChildPath(hostFolder, name, seen);
}

}  // namespace

InstallCache::Impl::Paths& InstallCache::Impl::ProcessPaths() {
    static Paths paths;
    return paths;
}

std::wstring InstallCache::Impl::TempDir() {
    return PathUtil::JoinPath(ProcessPaths().installRootDir, L"InstallData\\tmp\\");
}

void InstallCache::Impl::ResetForTest() { ProcessPaths() = Paths{}; }

void InstallCache::Impl::RemoveStaleTemporaryCopies() {
    namespace fs = std::filesystem;
    const std::wstring temp = TempDir();
    std::error_code error;
    const fs::path host = platform::toHostPath(temp);
    // A link in place of the folder is not walked: what it leads to is not the cache's.
    if (!fs::is_directory(fs::symlink_status(host, error))) return;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(host, error), end; !error && it != end; it.increment(error))
        stale.push_back(it->path());
    for (const auto& entry : stale) {
        std::error_code removeError;
        fs::remove_all(entry, removeError);  // a link among them goes itself, never what it leads to
        const std::wstring path = temp + platform::fromUtf8(entry.filename().string());
        if (removeError)
            InstallLog::Warn(L"Cache: could not remove a stale copy in the temporary folder: " + path);
        else
            InstallLog::Info(L"Cache: removed a stale copy from the temporary folder: " + path);
    }
    RenewEmptyTemporaryFolder();
}

void InstallCache::Impl::RenewEmptyTemporaryFolder() {
    namespace fs = std::filesystem;
    const fs::path host = platform::toHostPath(TempDir());
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(host, error))) return;  // a link is never replaced
    if (!fs::remove(host, error)) return;  // it holds something: it stays as it is
    if (!fs::create_directory(host, error) || error)
        InstallLog::Warn(L"Cache: could not make the temporary folder anew: " + TempDir());
}

std::shared_ptr<std::set<RevisionedID>> GetInstallStateDUs(const IInstallState& state) {
    auto dus = std::make_shared<std::set<RevisionedID>>();
    for (const auto& entries : {state.GetEnabledInstallEntries(), state.GetDisabledInstallEntries()}) {
        if (!entries) continue;
        for (const auto& entry : *entries) {
            const auto held = state.GetDUsForInstallEntry(entry.id);
            if (held) dus->insert(held->begin(), held->end());
        }
    }
    return dus;
}

InstallCache::InstallCache(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<InstallCache> InstallCache::GetInstance() {
    // Only the creation is guarded; the other operations run on the engine's main thread.
    static std::mutex creation;
    static std::shared_ptr<InstallCache> instancePtr;
    const std::lock_guard<std::mutex> lock(creation);
    if (!instancePtr) instancePtr = std::make_shared<InstallCache>(std::make_shared<Impl>());
    return instancePtr;
}

bool InstallCache::InitializeCachePath(const std::wstring& installRootDir) {
    INSTALL_ASSERT(!installRootDir.empty ());
    auto& paths = Impl::ProcessPaths();
    paths.installRootDir = installRootDir;
    paths.cacheRootDir = PathUtil::JoinPath(installRootDir, L"InstallData\\InstallCache\\");
    // A cache reached through a link, or in a folder of another user, is not ours to write.
    if (!InstallDataOwnership::CheckInstallDataIsOwn(installRootDir)) {
        InstallLog::Error(L"Cache: the cache root dir is not used: " + paths.cacheRootDir);
        return false;
    }
    Impl::RemoveStaleTemporaryCopies();
    bool ready = isFolder(paths.cacheRootDir);
    if (!ready) {
        try {
            PocoWrapper::File(paths.cacheRootDir).createDirectories();
            ready = isFolder(paths.cacheRootDir);
        } catch (const std::exception& e) {
            InstallLog::Error(e.what());  // the failure itself is reported below
            ready = false;
        }
    }
    if (ready) {
        InstallLog::Debug(L"Cache: cache root dir is: " + paths.cacheRootDir);
        return true;
    }
    InstallLog::Error(L"Cache: could not create cache root dir: " + paths.cacheRootDir);
    return false;
}

std::wstring InstallCache::GetCachedDUFolder(const RevisionedID& du) const {
    const auto& root = Impl::ProcessPaths().cacheRootDir;
    const std::wstring id = du.GetResolvedID().w_str();
    const std::wstring revision = du.Revision();
    if (root.empty() || !FolderNames::IsSingleName(id) || !FolderNames::IsSingleName(revision)) return L"";
    return root + id + L"\\" + revision + L"\\";
}

CacheDUsResult InstallCache::CacheDUs(const std::shared_ptr<IInstallState>& targetInstallState,
                                      const std::shared_ptr<IProgressMonitor>& monitor,
                                      const std::shared_ptr<InstallData>& installData,
                                      std::vector<std::pair<std::wstring, std::wstring>>* placedCopies) {
    INSTALL_ASSERT(targetInstallState);
    InstallLog::Debug("** CACHING DUs...");
    const auto& root = Impl::ProcessPaths().cacheRootDir;
    if (root.empty()) {
        InstallLog::Error("InstallCache: CacheDUs - cache location not initialized");
        return CacheDUsResult::Failed;
    }
    if (!isFolder(root)) {
        InstallLog::Error(L"InstallCache: CacheDUs - directory not found: " + root);
        return CacheDUsResult::Failed;
    }

    const auto dus = GetInstallStateDUs(*targetInstallState);
    // Every id and revision must name a folder inside the cache before anything is copied.
    for (const auto& du : *dus) {
        if (GetCachedDUFolder(du).empty()) {
            InstallLog::Error(L"Cache: CacheDUs - DU id or revision would leave the cache folder: " + du.w_str());
            return CacheDUsResult::Failed;
        }
    }

    const auto resolver = installData ? installData->GetStringResolver() : nullptr;
    const auto subMonitor = SubProgressMonitor::Create(
        monitor, StringLibraryUtility::LookupScopedString(resolver, L"", L"framework.CachingDUs"), static_cast<int>(dus->size()));
    // The temporary folder held every copy for a while: it is made anew once they are gone
    // (after `copies` below is), so that the removals that follow list a small folder.
    struct RenewTemporaryFolder {
        ~RenewTemporaryFolder() { Impl::RenewEmptyTemporaryFolder(); }
    } renew;
    // The copies are made in the temporary folder and put in place together, durable: the
    // transaction that follows relies on them for its repair and uninstall data, and a copy
    // torn by a power failure would pass later runs as "already cached".
    DurableFolderCopies copies(Impl::TempDir());
    struct Copied {
        std::wstring source, destination, duFolder;
        bool duFolderMade = false;
    };
    std::vector<Copied> copied;
    // Puts the copies made so far in place (the DUs copied before a failure or a cancel stay
    // cached); false when any of them could not take its place.
    const auto publish = [&] {
        const std::size_t placed = copies.Publish();
        for (std::size_t i = 0; i < copied.size(); ++i) {
            if (i < placed) {
                InstallLog::Debug(L"Cache: DU files cached in: " + copied[i].destination);
                if (placedCopies != nullptr) placedCopies->emplace_back(copied[i].source, copied[i].destination);
                continue;
            }
            InstallLog::Error(L"Cache: error copying files to cache from: " + copied[i].source + L" to: " + copied[i].destination);
            if (copied[i].duFolderMade) FileUtil::RemoveFolderTree(copied[i].duFolder);  // no empty DU folder stays behind
        }
        return placed == copied.size();
    };
    // The cache root is mapped and listed once: a DU folder about to be made is looked up in
    // that listing (without regard to case, as Windows would) instead of in the large folder.
    platform::HostFolderIndex rootIndex(platform::toHostPath(root));
    // The DUs to copy are picked first, in order, up to the first whose source is missing; the
    // copies are then made a few at once, and taken in that order.
    std::vector<DurableFolderCopies::Request> requests;
    std::vector<std::wstring> requestDUs;
    bool sourceMissing = false;
    bool canceled = false;
    for (const auto& du : *dus) {
        if (monitor->isCanceled()) {
            canceled = true;
            break;
        }
        const std::wstring source = targetInstallState->GetDUFolder(du);
        std::filesystem::file_status sourceSeen;
        const std::filesystem::path hostSource = source.empty() ? std::filesystem::path() : platform::toHostPath(source, sourceSeen);
        if (source.empty() || !isFolder(hostSource, sourceSeen)) {
            InstallLog::Error(L"Cache: CacheDUs - source directory not found: " + source);
            sourceMissing = true;  // the DUs before it are still cached, as they would have been one by one
            break;
        }
        const std::wstring destination = GetCachedDUFolder(du);
        const std::wstring duFolder = root + du.GetResolvedID().w_str() + L"\\";
        const std::filesystem::path hostDUFolder = rootIndex.child(du.GetResolvedID().w_str());
        const bool duFolderExisted = isHostFolder(hostDUFolder);
        // A DU folder not there yet is made when its first copy takes its place; its name is
        // recorded now, so another revision of the DU (or a spelling in other case) finds it.
        if (!duFolderExisted) rootIndex.add(hostDUFolder.filename().string());
        const std::filesystem::path hostDestination =
            duFolderExisted ? hostChild(hostDUFolder, du.Revision()) : hostDUFolder / platform::toUtf8(du.Revision());
        if (duFolderExisted && isHostFolder(hostDestination)) {
            InstallLog::Info(L"Cache: CacheDUs - du already cached in " + destination);
            subMonitor->worked(1);
            subMonitor->subTask(L"");
            continue;
        }
        requests.push_back({source, destination, hostSource, hostDestination});
        requestDUs.push_back(du.w_str());
        copied.push_back({source, destination, duFolder, !duFolderExisted});
    }

    const std::size_t staged = canceled ? 0 : copies.StageAll(
        requests,
        [&](std::size_t i) {
            if (monitor->isCanceled()) {
                canceled = true;
                return false;
            }
            subMonitor->subTask(requestDUs[i]);
            InstallLog::Debug(L"Cache: copying files from: " + requests[i].source);
            return true;
        },
        [&](std::size_t) {
            subMonitor->worked(1);
            subMonitor->subTask(L"");
        });
    // Only the copies staged are published (the DU folders of the others were never made); the
    // DUs copied before a failure or a cancel stay cached.
    const bool stopped = staged < requests.size();
    if (canceled) InstallLog::Info("Cache: CacheDUs - cancel detected.  Caching aborted.");
    else if (stopped)
        InstallLog::Error(L"Cache: error copying files to cache from: " + requests[staged].source + L" to: " +
                          requests[staged].destination);
    copied.resize(staged);
    const bool published = publish();
    if (canceled) return published ? CacheDUsResult::Canceled : CacheDUsResult::Failed;
    return published && !stopped && !sourceMissing ? CacheDUsResult::Cached : CacheDUsResult::Failed;
}

bool InstallCache::Impl::VisitDUFolders(const std::shared_ptr<IDUVisitor>& visitor,
                                        const std::shared_ptr<IProgressMonitor>& monitor) const {
    const auto& root = ProcessPaths().cacheRootDir;
    if (root.empty()) {
        InstallLog::Error("InstallCache: VisitDUFolders - cache location not initialized");
        return false;
    }
    if (!isFolder(root)) {
        InstallLog::Error(L"InstallCache: VisitDUFolders - directory not found: " + root);
        return false;
    }
    // The root and each DU folder are listed once, on the host, with the kind of every entry as
    // the listing gives it: a walk over a cache of many DUs costs one listing per DU folder and
    // no look-up of any entry's path. The listing is taken whole before anything is visited, as
    // the visitors remove what they walk.
    const std::vector<ListedEntry> entries = ListFolder(platform::toHostPath(root), root);
    const auto subMonitor = SubProgressMonitor::Create(monitor, L"", static_cast<int>(entries.size()));
    for (const auto& entry : entries) {
        const std::wstring path = root + entry.name + L"\\";
        if (entry.folder) {  // a link to a folder is no DU folder: not walked
            const ResolvedID duId(entry.name);
            for (const auto& child : ListFolder(entry.host, path)) {
                const std::wstring childPath = path + child.name + L"\\";
                if (child.folder) {
                    (void)visitor->VisitRevisionFolder(RevisionedID(duId, child.name), childPath, monitor);
                } else {
                    InstallLog::Error(L"InstallCache: Expecting this to be a directory in the cache: " + childPath);
                }
            }
            subMonitor->worked(1);
            subMonitor->subTask(L"");
            (void)visitor->VisitDUFolder(duId, path, monitor);
        } else if (entry.name != kFinalizationInfoFile) {
            InstallLog::Error(L"InstallCache: Expecting this to be a directory in the cache: " + root + entry.name);
        }
    }
    return true;
}

bool InstallCache::PruneDUs(const std::shared_ptr<IInstallState>& targetInstallState,
                            const std::set<RevisionedID>& keepDUs, const std::shared_ptr<IProgressMonitor>& monitor,
                            const std::shared_ptr<IStringResolver>& stringResolver) {
    INSTALL_ASSERT(targetInstallState);
    InstallLog::Debug("** UNCACHING DUs...");
    monitor->setTaskName(StringLibraryUtility::LookupScopedString(stringResolver, L"", L"framework.UncachingDUs"));
    const std::wstring tempDir = Impl::TempDir();
    const auto visitor = std::make_shared<PruneDUVisitor>(GetInstallStateDUs(*targetInstallState), keepDUs, tempDir);
    return impl_->VisitDUFolders(visitor, monitor);
}
