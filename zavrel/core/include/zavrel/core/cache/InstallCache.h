// InstallCache.h — the install cache: a private copy of every DU folder the installed products
// need, kept under the install root per DU and revision, so that later runs (maintenance,
// repair, uninstall, patch) find each DU's seed, actions and bundles after the media are gone.
//
// Layout (Windows paths; every folder path ends with a backslash, left out here):
//   cache root        <install root>\InstallData\InstallCache (plus at most the file
//                     "DufinalizationInfo.config"; any other file there is reported and kept)
//   DU folder         <cache root>\<resolved DU id>
//   revision folder   <DU folder>\<revision>: a full copy of the DU's package folder
//   temporary folder  <install root>\InstallData\tmp: where copies are made and folders go
//                     to be deleted, so a revision folder is never half copied or half removed
//
// Invariants:
//   1. A revision folder is made only by CacheDUs (through the temporary folder) and removed
//      only by PruneDUs; bundle files inside it are removed only by ApplyDUCachingPolicy.
//   2. Every name the cache makes from a DU id, a revision or a bundle argument is checked
//      first (FolderNames): a text that would leave its folder is refused with an Error line
//      before anything is copied or deleted.
//   3. One object per process (GetInstance); the paths set by InitializeCachePath are shared
//      by every holder. Only the creation is locked; every other call runs on the engine's
//      main thread and must not overlap another.
//
// Error contract: results report failures (each logged once at Error here); exceptions of file
// operations not named below (a folder that cannot be listed) pass to the caller.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/manifest/IInstallState.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

/// What a CacheDUs call did.
enum class CacheDUsResult {
    Cached,    ///< every DU of the target state is in the cache
    Failed,    ///< a DU could not be cached (logged); the DUs cached before stay
    Canceled,  ///< the user canceled; the DUs cached before stay, the rest are not cached
};

class InstallCache {
public:
    class Impl;

    /// The process's cache object, made on the first call.
    static std::shared_ptr<InstallCache> GetInstance();

    /// Sets the install root (must not be empty: assertion), removes what a run stopped midway
    /// left in the temporary folder (partial copies of DU folders, folders half removed; each
    /// named in an Info line) and creates the cache root with its parents. False, with an Error
    /// line, when the cache root cannot be created. The caller holds the install root's lock.
    [[nodiscard]] bool InitializeCachePath(const std::wstring& installRoot);

    /// The revision folder of a DU: cache root, resolved id, revision, each folder followed by
    /// a backslash. Empty for
    /// an id or revision that is not a single folder name (see invariant 2) or before
    /// InitializeCachePath.
    std::wstring GetCachedDUFolder(const RevisionedID& du) const;

    /// Copies the folder of every DU of the target state's install entries (enabled, then
    /// disabled) into its revision folder; a revision already cached is left as it is. Reports
    /// progress on a sub-range of `monitor` named by "framework.CachingDUs" and stops with
    /// Canceled when the monitor is canceled. `copied`, when given, receives the source and
    /// revision folder of every DU this call copied and put in place, in order.
    [[nodiscard]] CacheDUsResult CacheDUs(const std::shared_ptr<IInstallState>& targetInstallState,
                                          const std::shared_ptr<IProgressMonitor>& monitor,
                                          const std::shared_ptr<InstallData>& installData,
                                          std::vector<std::pair<std::wstring, std::wstring>>* copied = nullptr);

    /// Removes every cached revision that neither an install entry of the target state nor
    /// `keepDUs` names, then the DU folders left empty. A revision that cannot be removed (a
    /// file in use) is logged and kept. False only when the cache cannot be walked.
    [[nodiscard]] bool PruneDUs(const std::shared_ptr<IInstallState>& targetInstallState,
                                const std::set<RevisionedID>& keepDUs,
                                const std::shared_ptr<IProgressMonitor>& monitor,
                                const std::shared_ptr<IStringResolver>& stringResolver);

    /// Applies the product's "setup.core.prime-4.0-core$DUCachingPolicy" (";"-separated
    /// key=value; "removedubundles" = "all" or "none"): with "all", removes the bundle files of
    /// every cached DU whose uninstall actions all name a product code. Bad elements are logged
    /// and passed over. False only when a walk the policy asks for cannot start.
    [[nodiscard]] bool ApplyDUCachingPolicy(const std::shared_ptr<IInstallState>& targetInstallState,
                                            const std::shared_ptr<IProgressMonitor>& monitor,
                                            const std::shared_ptr<InstallData>& installData,
                                            const std::shared_ptr<IInstallModelManager>& modelManager);

    /// Checks that every DU of `dus` has the bundle files its install actions name in the
    /// folder the state gives. A missing file is copied back from the DU's folder on the
    /// install media (`packageFolder`, "dunit" or "langs\<locale>\dunit" below it) when that
    /// holds the same revision. False, with Error lines asking for the install media, when a
    /// DU has no folder or model, or lacks a bundle that its uninstall needs and the media do
    /// not hold; the run must then stop. An empty set checks nothing.
    [[nodiscard]] bool CheckForMissingDUBundles(const std::shared_ptr<std::set<RevisionedID>>& dus,
                                                const std::shared_ptr<IProcessedInstallState>& state,
                                                const std::shared_ptr<IInstallModelManager>& modelManager,
                                                const std::wstring& packageFolder);

    explicit InstallCache(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};
