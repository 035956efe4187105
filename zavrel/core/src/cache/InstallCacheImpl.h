// InstallCacheImpl.h — the cache's process-wide paths, its folder walk and the visitor
// interface the walk calls (pruning and the caching policy implement it).
#pragma once

#include <zavrel/core/cache/InstallCache.h>
#include <zavrel/core/model/ResolvedID.h>

#include <memory>
#include <string>

/// Called by the walk for each revision folder of a DU folder, then for the DU folder.
/// Folder paths end with '\'.
class IDUVisitor {
public:
    virtual ~IDUVisitor() = default;
    virtual bool VisitRevisionFolder(const RevisionedID& id, const std::wstring& revisionFolder,
                                     const std::shared_ptr<IProgressMonitor>& monitor) = 0;
    virtual bool VisitDUFolder(const ResolvedID& id, const std::wstring& duFolder,
                               const std::shared_ptr<IProgressMonitor>& monitor) = 0;
};

/// Carries no data: every cache object of the process shares the paths below.
class InstallCache::Impl {
public:
    struct Paths {
        std::wstring installRootDir;  ///< as last given to InitializeCachePath
        std::wstring cacheRootDir;    ///< empty until InitializeCachePath has run
    };
    static Paths& ProcessPaths();
    /// The temporary folder of the install root: where copies are made and folders are removed.
    static std::wstring TempDir();

    /// Walks the cache root: each folder is a DU folder whose folders are revision folders.
    /// Entries that do not fit the layout are logged and left alone. False when the cache is
    /// not initialized or its root is missing. `monitor` must not be null.
    [[nodiscard]] bool VisitDUFolders(const std::shared_ptr<IDUVisitor>& visitor,
                                      const std::shared_ptr<IProgressMonitor>& monitor) const;

    /// Removes everything in the temporary folder. Only a run stopped midway (a killed copy,
    /// a removal that never finished) leaves anything there, and no other run can be working in
    /// it: the install root's lock keeps other engines out. Failures are logged at Warn.
    static void RemoveStaleTemporaryCopies();

    /// Makes the temporary folder anew when it is empty (a link or a folder holding anything is
    /// left as it is). A folder keeps the size its most crowded moment gave it, and every
    /// removal from the cache lists this folder: once the copies of many DUs have passed
    /// through it, each removal would read all of that again. Failures are logged at Warn.
    static void RenewEmptyTemporaryFolder();

    /// For tests: forgets the paths, as in a process that has not initialized the cache.
    static void ResetForTest();
};

/// The DUs, with revisions, of every install entry of the state (enabled, then disabled).
std::shared_ptr<std::set<RevisionedID>> GetInstallStateDUs(const IInstallState& state);
