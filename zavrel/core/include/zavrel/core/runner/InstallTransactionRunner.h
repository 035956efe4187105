// InstallTransactionRunner.h — carries out one install transaction of one product: the root
// uninstall and install sequences of the DUs the delta touches, recorded in the install root's
// manifests, run through the DU sequence executor (uninstall phase, then install phase), rolled
// back and abandoned when a phase fails, or committed with the DU properties cached and the
// install cache pruned. An interrupted transaction is rebuilt from the manifests (Recover) and
// resumed at the recorded element, in the recorded phase and direction.
//
// Progress: one sub-monitor of 3680 units over the caller's monitor: 100 registration (left out
// of a recovered transaction), 3500 for the two DU phases, 30 DU properties, 50 cache pruning.
//
// Refusals (InstallTransactionRunnerException, one Error line saying why, nothing written to the
// manifests, the cache or the registry): an empty or relative install root; a new transaction
// whose user cannot be read; a recovered transaction whose product model cannot be loaded.
#pragma once

#include <zavrel/core/InstallMode.h>
#include <zavrel/shared/InstallException.h>

#include <memory>
#include <set>
#include <string>

class IInstallDelta;
class IInstallModelManager;
class IProcessedInstallState;
class IProgressMonitor;
class InstallData;
class Nembra;
class RevisionedID;
namespace InstallModel {
class IProduct;
}

/// A transaction the runner refuses to start or resume; nothing was written.
class InstallTransactionRunnerException : public InstallException {
public:
    static constexpr int Code = 2316;
    InstallTransactionRunnerException() noexcept : InstallException(Code) {}
};

class InstallTransactionRunner {
public:
    class Impl;

    /// A new transaction from `currentState` to `targetState`. The user is GetCurrentUserName.
    static std::shared_ptr<InstallTransactionRunner> Create(
        std::shared_ptr<InstallData> installData, std::shared_ptr<InstallModel::IProduct> product,
        std::shared_ptr<Nembra> manifest, std::shared_ptr<const IInstallDelta> installDelta,
        std::shared_ptr<IInstallModelManager> modelManager, std::shared_ptr<IProcessedInstallState> currentState,
        std::shared_ptr<IProcessedInstallState> targetState, InstallMode installMode, bool skipDUSequence);

    /// The unfinished transaction the manifest records; null when there is none. Throws
    /// InstallTransactionRunnerException (Error line naming the folder) when no product model
    /// can be loaded for the recorded product.
    static std::shared_ptr<InstallTransactionRunner> Recover(std::shared_ptr<Nembra> manifest,
                                                             std::shared_ptr<InstallData> installData,
                                                             std::shared_ptr<IInstallModelManager> modelManager);

    /// True when the transaction was committed, false when it was rolled back and abandoned.
    /// An exception out of an action is a failed phase like any other: the DU sequence executor
    /// rolls the phase back starting with the action that threw, and the transaction is
    /// abandoned (false). Exceptions of the manifest and the file system pass through; the
    /// transaction then stays recorded for Recover.
    [[nodiscard]] bool Run(const std::shared_ptr<IProgressMonitor>& monitor);

    /// Leaves the "LastTransactionPath" value to the caller: Run then deletes it neither at the
    /// commit nor at the abandonment, and the caller deletes it once its own work after the
    /// transaction is done. So a run stopped anywhere before that is still recorded, and the
    /// next run finishes what it left.
    void LeaveTransactionRecordToCaller();

    std::wstring GetUserName() const;
    std::shared_ptr<InstallModel::IProduct> GetProductId() const;
    std::shared_ptr<const IInstallDelta> GetInstallDelta() const;
    std::shared_ptr<IProcessedInstallState> GetTargetState() const;

    explicit InstallTransactionRunner(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

/// The value of "$user.name" of the bank with special properties; empty, after the Error line
/// "Could not retrieve current user id.", when it cannot be read.
std::wstring GetCurrentUserName(const std::shared_ptr<InstallData>& installData);

/// Removes <installRoot>InstallData\InvocationData\ with its content.
void RemoveInvocationData(const std::wstring& installRoot);

/// The split of the 3500 DU-phase units: {uninstall units, install units}. A side without DUs
/// counts as a tenth of the other plus one; both sides empty give {0, 3500}.
std::pair<int, int> SplitPhaseUnits(std::size_t installDUs, std::size_t uninstallDUs);

/// The DUs the install cache keeps after the commit besides the install entries of the
/// committed state (Run adds the product's own revision): the DUs the product's always-installed
/// features require, read from its entry in the target when the product is not installed, else
/// from the state holding the product with only the products kept whose entries hold the
/// product DU (a patch only when one of its patch instances names it) and their language packs.
std::set<RevisionedID> GetTransactionKeepSet(const std::shared_ptr<InstallModel::IProduct>& product,
                                             const std::shared_ptr<IProcessedInstallState>& currentState,
                                             const std::shared_ptr<IProcessedInstallState>& targetState,
                                             const std::shared_ptr<IInstallModelManager>& modelManager);
