// RunInstallMode.cpp — the middle of a run: from the install root that start-up left to the
// features of this run (locks, manifest, pending transaction, install mode, relaunch).
// Every step that ends the run logs why (or has its callee show why) and answers the exit
// code; the relaunch answers the installed engine's.
#include "RunState.h"

#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/driver/FailedActionsFile.h>
#include <zavrel/driver/InstallZavrelUtil.h>
#include <zavrel/driver/ResponseFiles.h>
#include <zavrel/driver/RunEngine.h>
#include <zavrel/driver/RunSteps.h>
#include <zavrel/driver/SetupPathUtil.h>
#include <zavrel/driver/StartupPropertyHelpers.h>
#include <zavrel/driver/Terminal.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <zavrel/core/cache/InstallCache.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/RequiredDUCollection.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/runner/InstallTransactionRunner.h>
#include <zavrel/core/sequence/ActionDeclarationProvider.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/InstalledLangPacks.h>
#include <zavrel/core/state/PatchProductCheck.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/transaction/PatchUtil.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/uilayer/UILifecycles.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/InstallDataOwnership.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/NamedMutex.h>

#include <set>
#include <string>
#include <vector>

namespace engine_run {

bool sameFolder(const std::wstring& first, const std::wstring& second) {
    return !first.empty() && !second.empty() &&
           PocoWrapper::icompare(PathUtil::AddTrailingBackslash(first), PathUtil::AddTrailingBackslash(second)) == 0;
}

void recordTransactionRoot(RunState& run, const std::wstring& installRoot) {
    // Failed actions kept on a root that no earlier run is recorded on are those of a run that
    // ended (stopped between giving up its record and removing them): they go before this run
    // takes the root, so that no later run reads them as this run's. (An install data folder
    // that is a link or another user's is left alone: the manifest's open refuses the root.)
    if (!run.handedOver && !sameFolder(run.earlierTransactionRecord, installRoot) &&
        InstallDataOwnership::CheckInstallDataIsOwn(installRoot))
        (void)RemoveFailedActions(FailedActionsFilePath(installRoot));
    if (WriteLastTransactionPath(run.installiverseId, installRoot))
        run.recordedTransactionRoot = installRoot;
    else
        InstallLog::Warn(L"The install root could not be recorded as the transaction in progress.");
}

namespace {

/// True when the root's manifest records a transaction that did not finish; true as well when
/// that cannot be told (the record then stays, which costs the next run a check, not a loss).
bool leavesUnfinishedTransaction(const RunState& run, const std::wstring& root) {
    if (run.manifest) return run.manifest->GetLastTransactionInfo() != nullptr;
    const std::wstring path = GetManifestPath(PathUtil::AddTrailingBackslash(root));
    if (!PocoWrapper::File(path).exists()) return false;
    const auto manifest = OpenManifestAt(path);
    if (!manifest) return true;
    const auto transactions = manifest->GetTransactions();
    const bool unfinished = !transactions->empty() && transactions->back().commit == 0;
    InstalliverseHelper::CloseManifestDBs(PathUtil::AddTrailingBackslash(root));
    return unfinished;
}

}  // namespace

void forgetTransactionRecord(RunState& run) {
    if (run.recordedTransactionRoot.empty() || run.installiverseId.empty()) return;
    try {
        std::wstring recorded;
        std::wstring error;
        if (!ReadValueFromRegistry(platform::registry::Hive::CurrentUser,
                                   GetInstalliverseRegistryKey(run.installiverseId),
                                   InstallerConstants::LastTransactionPathValue, recorded, error) ||
            !sameFolder(recorded, run.recordedTransactionRoot))
            return;  // gone already, or another run's since
        if (leavesUnfinishedTransaction(run, run.recordedTransactionRoot)) {
            InstallLog::Info(L"The transaction in progress on " + run.recordedTransactionRoot +
                             L" stays recorded for the next run.");
            return;
        }
        if (!DeleteRegistryKey(run.installiverseId)) {
            InstallLog::Warn(L"The record of the transaction in progress could not be deleted.");
            return;
        }
        // Only now: a run stopped before the record went is finished by the next one, which
        // reports the failed actions as this run did.
        (void)RemoveFailedActions(FailedActionsFilePath(run.recordedTransactionRoot));
    } catch (const std::exception& e) {
        InstallLog::Warn(L"The record of the transaction in progress stays: it could not be checked (" +
                         StringUtil::FromUtf8(e.what()) + L").");
    }
}

namespace {

constexpr const char* kSource = "main";

std::wstring withBackslash(const std::wstring& folder) { return PathUtil::AddTrailingBackslash(folder); }

void showTransLock(const RunState& run) { ShowMessageDialog(run.installData, kTransLockTitleId, kTransLockMessageId); }

/// Steps 37 to 39: the installiverse lock, the root lock of a fixed root and its manifest.
PhaseEnd takeLocksAndOpenManifest(RunState& run) {
    // 37.
    run.installiverseLock = AcquireEngineMutex(InstalliverseMutexName(run.installiverseId), L"installiverse id");
    if (!run.installiverseLock) {
        showTransLock(run);
        return kExitError;
    }

    // 38.
    run.manifestExists =
        !run.earlyInstallDir.empty() && PocoWrapper::File(GetManifestPath(run.earlyInstallDir)).exists();
    run.currentState = run.emptyState;
    run.pendingRunner = nullptr;
    run.rootLock = nullptr;
    run.manifest = nullptr;

    // 39.
    if (!run.rootFolderFinalizedBefore2ndSequence) return std::nullopt;
    if (run.earlyInstallDir.empty()) AssertionFailed("!earlyInstallDir.empty ()", kSource, 1451, L"");
    run.rootLock = AcquireEngineMutex(InstallRootMutexName(run.earlyInstallDir), L"root folder");
    if (!run.rootLock) {
        showTransLock(run);
        run.installiverseLock.reset();
        return kExitError;
    }
    if (run.manifestExists) {
        recordTransactionRoot(run, run.earlyInstallDir);
        bool existed = false;
        run.manifest = InstalliverseHelper::OpenManifest(run.earlyInstallDir, run.installData, run.models,
                                                         run.installiverseId, existed, run.debug);
        if (!run.manifest) return kExitError;
        run.currentState = run.manifest->GetCurrentProcessedInstallState(false);
    }
    return std::nullopt;
}

/// Step 40.
void logInstallEntries(const RunState& run) {
    InstallLog::Info(L"Install entries in manifest:");
    const auto enabled = run.currentState->GetEnabledInstallEntries();
    const auto disabled = run.currentState->GetDisabledInstallEntries();
    for (const auto& entry : *enabled) InstallLog::Info(L"  " + entry.id);
    for (const auto& entry : *disabled) InstallLog::Info(L"  " + entry.id + L"  <disabled>");
    if (enabled->empty() && disabled->empty()) InstallLog::Info(L"  <none>");
}

/// SQLite's files beside a manifest: its write-ahead log with the log's index, and its
/// rollback journal.
constexpr const wchar_t* kManifestCompanions[] = {L"-wal", L"-shm", L"-journal"};

/// Removes a manifest file with its companions, the companions first: a log or journal left
/// behind would be replayed into the next file of that name, whereas a file left without them
/// is only an older state of what is being removed.
void removeManifestFile(const std::wstring& path) {
    for (const wchar_t* companion : kManifestCompanions) FileUtil::RemoveFile(PocoWrapper::Path(path + companion));
    FileUtil::RemoveFile(PocoWrapper::Path(path));
}

/// Whether the manifest file or any of its companions is still there.
bool manifestFileRemains(const std::wstring& path) {
    for (const wchar_t* companion : kManifestCompanions)
        if (PocoWrapper::File(path + companion).exists()) return true;
    return PocoWrapper::File(path).exists();
}

/// Step 41.2: the transaction path was recorded but no transaction was registered. An empty
/// manifest is removed with the record; one that holds installed products is kept, so that
/// nothing installed is lost, and the run goes on over that root (its record goes at the
/// run's end, as every run's does).
void forgetStaleTransactionPath(RunState& run) {
    if (!IsInstallStateEmpty(*run.manifest->GetCurrentProcessedInstallState(false))) {
        InstallLog::Warn(L"Key written for transaction in progress, but no registered transaction.  The manifest " +
                         GetManifestPath(run.earlyInstallDir) + L" is not empty; it is left in place.");
        return;
    }
    InstallLog::Warn(
        L"Key written for transaction in progress, but no registered transaction and no previously "
        L"installed product.");
    InstallLog::Warn(
        L"Assuming install operation was aborted before start of transaction.  Deleting manifest files...");
    run.rootFolderFinalizedBefore2ndSequence = false;
    run.rootLock.reset();
    run.manifest.reset();
    InstalliverseHelper::CloseManifestDBs(run.earlyInstallDir);
    const std::wstring manifestPath = GetManifestPath(run.earlyInstallDir);
    const std::wstring workingPath = GetWorkingManifestPath(run.earlyInstallDir);
    removeManifestFile(manifestPath);
    removeManifestFile(workingPath);
    run.manifestExists = false;
    if (!manifestFileRemains(manifestPath) && !manifestFileRemains(workingPath)) {
        if (!DeleteRegistryKey(run.installiverseId))
            InstallLog::Warn(L"The in-progress transaction key could not be deleted.");
    } else {
        InstallLog::Warn(L"Failed to delete empty manifest files.  Not deleting in-progress transaction key.");
    }
    run.currentState = run.emptyState;
}

/// The failed actions kept for the root's last transaction when that transaction was committed
/// (a rolled-back one leaves no row, and its kept actions carry another key); none otherwise.
std::vector<FailedAction> failedActionsOfCommittedTransaction(const RunState& run, const std::wstring& root) {
    const auto kept = ReadFailedActions(FailedActionsFilePath(root));
    if (!kept) return {};
    const auto rows = run.manifest->GetCurrentManifest()->GetTransactions();
    if (rows->empty() || rows->back().commit == 0 || kept->transaction != TransactionKey(rows->back())) return {};
    return kept->actions;
}

/// The mode a transaction row was recorded with; Unknown for a text that names none.
InstallMode recordedMode(const std::wstring& text) {
    for (const InstallMode mode : {InstallMode::Install, InstallMode::Uninstall, InstallMode::Maintenance,
                                   InstallMode::Repair, InstallMode::Modify, InstallMode::Upgrade})
        if (PocoWrapper::toWide(ToString(mode)) == text) return mode;
    return InstallMode::Unknown;
}

/// An earlier run on this root was recorded and did not finish, but no transaction is left to
/// resume: it stopped after its transaction was committed or abandoned, or before one was
/// registered. What it left is finished here: the working manifest's rows of the ended
/// transaction, the invocation data, the DU finalisation file (moved into the cache when it
/// describes the committed state, removed when it describes a target never committed), and the
/// revisions that the installed state no longer holds (partial copies go as the cache is
/// opened). A resume has nothing else to do and ends.
PhaseEnd finishEarlierRun(RunState& run) {
    const std::wstring root = withBackslash(run.earlyInstallDir);
    InstallLog::Info(L"The run recorded on " + root + L" did not finish; finishing what it left.");
    const auto failed = failedActionsOfCommittedTransaction(run, root);
    if (run.manifest->DiscardFinishedTransactionRows())
        InstallLog::Info(L"  Emptied the working manifest of a transaction that had ended.");
    RemoveInvocationData(root);
    if (PocoWrapper::File(GetInstallCacheDir(root)).isDirectory()) {
        if (!SettleDuFinalizationInfo(root, *run.currentState))
            InstallLog::Warn(L"  The DU finalisation file stays in " + root + L"InstallData\\.");
        const auto cache = InstallCache::GetInstance();
        if (!cache->InitializeCachePath(root) ||
            !cache->PruneDUs(run.currentState, {}, CreateSilentProgressMonitor(), run.installData->GetStringResolver()))
            InstallLog::Error(std::string("PruneDUs: failed to remove some files."));
    }
    if (!run.resume) {
        // Not this run's outcome, but never to be lost: the stopped run could not report them.
        if (!failed.empty()) {
            InstallLog::Warn("The stopped run's transaction was committed, but " + std::to_string(failed.size()) +
                             " of its actions failed; what they should have done is missing:");
            for (const auto& action : failed) InstallLog::Warn(L"  " + action.description);
        }
        return std::nullopt;
    }
    InstallLog::Info(L"Nothing left to resume: no transaction of the interrupted run is unfinished, and what the "
                     L"run left is finished now.");
    // The resume ends as the stopped run would have, its errors and warnings collected for the
    // mode its transaction was recorded with.
    run.installData->RestoreFailedActions(failed);
    if (const auto rows = run.manifest->GetCurrentManifest()->GetTransactions(); !rows->empty())
        run.finalInstallMode = recordedMode(rows->back().type);
    return reportFailedActions(run) ? kExitCompletedWithFailedActions : kExitCompleted;
}

/// Step 41.
PhaseEnd checkPendingTransaction(RunState& run) {
    if (!run.manifestExists) return std::nullopt;
    run.pendingRunner = InstallTransactionRunner::Recover(run.manifest, run.installData, run.models);
    if (!run.pendingRunner && sameFolder(run.earlierTransactionRecord, run.earlyInstallDir))
        if (auto end = finishEarlierRun(run)) return end;
    if (run.installRootFromRegistry && !run.pendingRunner) forgetStaleTransactionPath(run);
    if (!run.pendingRunner) return std::nullopt;
    InstallLog::Info(L"In-progress transaction detected. ");
    if (const auto rows = run.manifest->GetCurrentManifest()->GetTransactions(); !rows->empty())
        run.pendingTransactionMode = recordedMode(rows->back().type);
    if (PocoWrapper::icompare(run.pendingRunner->GetUserName(), GetCurrentUserName(run.installData)) != 0) {
        ShowMessageDialog(run.installData, L"#PreviousTerm.title#", L"#PreviousTermOtherUser.message#");
        run.installiverseLock.reset();
        return kExitError;
    }
    return std::nullopt;
}

/// True when the installer's records of this installiverse (its "Path" or
/// "LastTransactionPath") name the folder.
bool installerRecordsName(const RunState& run, const std::wstring& folder) {
    for (const std::wstring& name : {std::wstring(L"Path"), InstallerConstants::LastTransactionPathValue}) {
        std::wstring value;
        std::wstring error;
        if (ReadValueFromRegistry(platform::registry::Hive::CurrentUser, GetInstalliverseRegistryKey(run.installiverseId),
                                  name, value, error) &&
            sameFolder(value, folder))
            return true;
    }
    return false;
}

/// An uninstall or repair of a product that is not installed, on a root whose removal did not
/// finish: a committed uninstall stopped while the root was being emptied leaves its
/// InstallData (an empty manifest, cached DUs, the engine copy) or the installer's records of
/// the root. The removal is finished as the uninstall's own end would have done it. True when
/// there was one to finish.
bool finishUnfinishedRemoval(RunState& run) {
    const std::wstring root = run.earlyInstallDir.empty() ? std::wstring() : withBackslash(run.earlyInstallDir);
    if (root.empty() || run.pendingRunner || !IsInstallStateEmpty(*run.currentState)) return false;
    const bool rootHoldsData = PocoWrapper::File(root + L"InstallData").exists();
    const bool recordsNameRoot = installerRecordsName(run, root);
    // A manifest opened here is this installiverse's (OpenManifest refuses another's); without
    // one, only the installer's own records tell that the root was this installiverse's.
    if (!recordsNameRoot && !(rootHoldsData && run.manifest)) return false;
    InstallLog::Info(L"The product is not installed, but the removal of its install root " + root +
                     L" did not finish.  Finishing it...");
    // The stopped uninstall's failed actions: kept with the installer's records once its removal
    // began, in the root before.
    std::vector<FailedAction> failed = FailedActionsOfRemoval(run.installiverseId);
    if (failed.empty() && run.manifest) failed = failedActionsOfCommittedTransaction(run, root);
    run.installData->RestoreFailedActions(std::move(failed));
    run.pendingRunner.reset();
    run.manifest.reset();
    run.currentState = run.emptyState;
    if (PocoWrapper::File(root).isDirectory()) {
        run.installData->GetPropBank()->setValue(kInstallDirProperty, root);
        FinishRun(run.installData, run.installiverseId, true);
    } else {
        // The folder is gone: what is left of the removal is its last registration (the root
        // itself, to go at the next restart, as the clean-up registers it) and the keys.
        RegisterDeleteOnReboot(root);
        DeleteInstallerKeys(run.installiverseId);
    }
    run.manifestExists = false;
    InstallLog::Info(L"Finished removing the install root " + root);
    return true;
}

/// Steps 42 and 43.
PhaseEnd decideInstallMode(RunState& run) {
    // 42.
    run.upgradeInfo = InstallStateUtil::GetUpgradeInfo(run.product, run.currentState, run.models);
    const auto& upgrade = run.upgradeInfo;
    InstallLog::Info(L"Product detection: ");
    InstallLog::Info(L"  Product installed:                               " +
                     StringUtil::BoolToString(upgrade.installed));
    InstallLog::Info(L"  Product installed at higher revision:            " +
                     StringUtil::BoolToString(upgrade.installedAtHigherRevision));
    InstallLog::Info(L"  Product installed at current revision or higher: " +
                     StringUtil::BoolToString(upgrade.installedAtCurrentRevisionOrHigher));
    InstallLog::Info(L"  Product installed at lower revision:             " +
                     StringUtil::BoolToString(upgrade.installedAtLowerRevision));

    // 43.
    enum class Next { InstalledCheck, ModeCheck, RootChecks, CoreCheck };
    Next next = Next::ModeCheck;
    auto& mode = run.currentInstallMode;
    mode = InstallMode::Unknown;
    if (optionGiven(run, DO_UNINSTALL)) {
        InstallLog::Info(std::string("product uninstall requested"));
        mode = InstallMode::Uninstall;
        next = Next::InstalledCheck;
    } else if (optionGiven(run, DO_REPAIR)) {
        InstallLog::Info(std::string("product repair requested"));
        mode = InstallMode::Repair;
        next = Next::InstalledCheck;
    } else {
        if (optionGiven(run, DO_INSTALL)) {
            InstallLog::Info(std::string("product modify requested"));
            InstallLog::Info(std::string("Automatically switch maintenance mode from modify mode."));
            mode = InstallMode::Maintenance;
        }
        if (upgrade.installedAtCurrentRevisionOrHigher) {
            InstallLog::Info(std::string("product version already installed - maintenance mode detected"));
            mode = InstallMode::Maintenance;
            next = Next::RootChecks;
        } else if (run.resume) {
            InstallLog::Info(std::string("Resuming install."));
            next = Next::ModeCheck;
        } else if (upgrade.installedAtLowerRevision) {
            InstallLog::Info(std::string("product already installed at a lower revision - upgrade mode."));
            mode = InstallMode::Upgrade;
            next = Next::RootChecks;
        } else {
            InstallLog::Info(std::string("Falling back to install mode."));
            mode = InstallMode::Install;
            next = Next::CoreCheck;
        }
    }
    if (next == Next::InstalledCheck) {
        if (!upgrade.installed) {
            if (finishUnfinishedRemoval(run) && mode == InstallMode::Uninstall) {
                // The uninstall ends as the stopped one would have: its failed actions reported,
                // its errors and warnings collected.
                run.finalInstallMode = InstallMode::Uninstall;
                return reportFailedActions(run) ? kExitCompletedWithFailedActions : kExitCompleted;
            }
            InstallLog::Error(std::string("Can't find product on system - aborting uninstall."));
            ShowInternalErrorDialog(run.installData, L"#InternalErrorExit.message#");
            return kExitError;
        }
        next = Next::ModeCheck;
    }
    if (next == Next::ModeCheck) {
        switch (mode) {
            case InstallMode::Install:
                next = Next::CoreCheck;
                break;
            case InstallMode::Uninstall:
            case InstallMode::Maintenance:
            case InstallMode::Repair:
            case InstallMode::Upgrade:
                next = Next::RootChecks;
                break;
            default:
                if (mode == InstallMode::Unknown && optionGiven(run, DO_RESUME)) {
                    next = Next::RootChecks;
                    break;
                }
                AssertionFailed(
                    "currentInstallMode == InstallMode::Install || currentInstallMode == InstallMode::Uninstall || "
                    "currentInstallMode == InstallMode::Maintenance || currentInstallMode == InstallMode::Repair || "
                    "currentInstallMode == InstallMode::Upgrade || (currentInstallMode == InstallMode::Unknown && "
                    "cmd.GetCommandOption( DO_RESUME ))",
                    kSource, 1665, L"");
        }
    }
    if (next == Next::RootChecks) {
        const wchar_t* message = L"Cannot finalize root folder when uninstall/repair/modify/patch products";
        if (!run.rootFolderFinalizedBefore2ndSequence)
            AssertionFailed("isRootFolderFinalizedBefore2ndSequence", kSource, 1677, message);
        if (run.earlyInstallDir.empty()) AssertionFailed("!earlyInstallDir.empty()", kSource, 1678, message);
    } else if (!LangPackUtil::IsCoreLocale(run.product)) {
        AssertionFailed("IsCoreProduct(pProductModel)", kSource, 1669, L"Install of non-core products is unsupported.");
    }
    return std::nullopt;
}

/// The phase line of the mode decided, with the install root when it is known already.
void showMode(const RunState& run) {
    const std::wstring root = run.earlyInstallDir;
    if (!root.empty()) terminal::NoteInstallFolder(root);
    switch (run.currentInstallMode) {
        case InstallMode::Install: terminal::Phase(L"Installing the product."); return;
        case InstallMode::Upgrade: terminal::Phase(L"Upgrading the product installed in " + root); return;
        case InstallMode::Maintenance: terminal::Phase(L"Changing the product installed in " + root); return;
        case InstallMode::Repair: terminal::Phase(L"Repairing the product installed in " + root); return;
        case InstallMode::Uninstall: terminal::Phase(L"Removing the product installed in " + root); return;
        default: terminal::Phase(L"Resuming the installation in " + root); return;
    }
}

/// A silent install run on a product that is installed at this very revision, asked for no change
/// (no option "i", no feature list, no transaction to resume): there is nothing to do, so the run
/// says so and ends as completed, without handing over to the installed engine, whose maintenance
/// run would only find that no feature was chosen. The in-progress transaction value that taking
/// the root wrote goes again: no transaction was started.
PhaseEnd endWhenAlreadyInstalled(RunState& run) {
    const auto& upgrade = run.upgradeInfo;
    if (!isSilent(run) || run.currentInstallMode != InstallMode::Maintenance || optionGiven(run, DO_INSTALL) ||
        run.resume || run.pendingRunner || !upgrade.installedAtCurrentRevisionOrHigher ||
        upgrade.installedAtHigherRevision || run.installData->GetPropBank()->getProperty(kFeaturesProperty))
        return std::nullopt;
    InstallLog::Info(L"The product " + run.product->getId().w_str() + L" is already installed in " +
                     run.earlyInstallDir + L"; nothing to change.");
    terminal::NoteInstallFolder(run.earlyInstallDir);
    terminal::Phase(L"The product is already installed in " + run.earlyInstallDir + L"; nothing to change.");
    if (run.manifestExists && !run.installRootFromRegistry && !DeleteRegistryKey(run.installiverseId))
        InstallLog::Warn(L"The in-progress transaction key could not be deleted.");
    return kExitCompleted;
}

/// The install root the engine runs from (the grandparent of its folder) is the install root.
bool runsFromInstallRoot(const RunState& run) {
    PocoWrapper::Path engine;
    engine.parseDirectory(run.engineFolder);
    engine.makeParent().makeParent();
    const PocoWrapper::File running(withBackslash(engine.toString()));
    const PocoWrapper::File root(withBackslash(run.earlyInstallDir));
    return running.storedPath() == root.storedPath();
}

/// Steps 44 to 47: whether the installed engine takes the run over, and the hand-over.
PhaseEnd relaunchWhenNeeded(RunState& run) {
    // 44.
    bool relaunch = run.upgradeInfo.installedAtHigherRevision;
    const OptionMapPtr relaunchOptions = CommandLineOptionUtil::BuildOptionMap(*run.options);
    std::shared_ptr<IPropertyBank> relaunchProperties =
        CommandLineOptionUtil::MergeCommandLineProperties(*run.options, run.firstSequenceBank);
    if (run.currentInstallMode != InstallMode::Install && run.currentInstallMode != InstallMode::Upgrade) {
        if (!runsFromInstallRoot(run)) {
            InstallLog::Info(
                L"Uninstalling, repair or maintenance - use installed product definition.  Relaunch "
                L"required.");
            relaunch = true;
        } else {
            InstallLog::Info(
                L"Uninstalling, repair or maintenance - already using installed product definition.  "
                L"Relaunch not required.");
            relaunch = false;
        }
    }

    // 45.
    if (!run.rootFolderFinalizedBefore2ndSequence) {
        InstallLog::Info(
            std::string("Install Dir not finalized yet. This is normal for first time install. Check again later."));
    } else if (!run.setupIni || !run.setupIni->getProperty(L"SKIPCACHING")) {
        bool installedIsNewer = false;
        if (!UpdateInstalledEngine(run.installData, run.earlyInstallDir, installedIsNewer, true)) {
            InstallLog::Error(std::string("Can't update the installed zavrel executables.  Aborting."));
            ShowMessageDialog(run.installData, L"#UpdateFailed.title#", L"#UpdateEngineFailed.message#");
            return kExitError;
        }
        if (installedIsNewer) {
            InstallLog::Info(std::string("Installed Zavrel is newer. Relaunch required."));
            relaunch = true;
        }
    }

    // 46.
    if (run.pendingRunner && !run.resume) {
        InstallLog::Info(std::string("Detected in-progress transaction, but not running in resume mode."));
        InstallLog::Info(std::string("Discarding command-line properties (if any) and relaunching in resume mode."));
        // A silent run's provider answers the default without waiting: Yes, so that an
        // unattended run finishes the interrupted transaction instead of leaving it pending.
        const auto options =
            MessageDialogHelper::MakeOptions(run.installData->GetStringResolver(), L"#PreviousTerm.message#",
                                             L"#PreviousTerm.title#", StandardMessageValues::YesNo, 3, 0);
        if (run.installData->GetMessageDialogProvider()->DisplayMessage(*options) != 0) {
            InstallLog::Info(std::string("Elected not to resume.  Exiting."));
            return kExitCancelled;
        }
        CommandLineOptionUtil::SetDoTypeOption(relaunchOptions, DO_RESUME,
                                               run.pendingRunner->GetProductId()->getId().GetResolvedID());
        relaunchOptions->erase(READ_RESPONSE_FILE);
        // A run that was silent through its response file stays silent without it: the
        // resumed run must not wait for a user that an unattended run does not have.
        if (isSilent(run)) CommandLineOptionUtil::SetOption(relaunchOptions, SILENT, L"");
        relaunchProperties =
            CommandLineOptionUtil::MergeCommandLineProperties(CommandLineParser(), run.firstSequenceBank);
        CommandLineOptionUtil::SetOption(relaunchOptions, BOOTSTRAPPER_FOLDER, withBackslash(run.earlyInstallDir));
        relaunch = true;
    }

    // 47.
    if (!relaunch) return std::nullopt;
    InstallLog::Info(std::string("Relaunching installed zavrel..."));
    if (run.installiverseLock) run.installiverseLock->unlock();
    if (run.rootLock) run.rootLock->unlock();
    if (run.upgradeInfo.installedAtCurrentRevisionOrHigher) {
        auto [doType, value] = CommandLineOptionUtil::GetDoTypeOption(relaunchOptions);
        if (doType != DO_RESUME) {
            if (doType == END_OF_OPTIONS) doType = DO_INSTALL;
            CommandLineOptionUtil::SetDoTypeOption(
                relaunchOptions, doType,
                CommandLineOptionUtil::GetProductIdFromCommandLine(*run.options, run.setupIni));
        }
    }
    const std::wstring installedEngine = withBackslash(run.earlyInstallDir) + L"InstallData\\zavrel\\";
    CommandLineOptionUtil::SetOption(relaunchOptions, ENGINE_FOLDER, installedEngine);
    CommandLineOptionUtil::SetOption(relaunchOptions, LOG_FILE, run.installData->GetLogsFolder());
    CommandLineOptionUtil::SetOption(relaunchOptions, SKIP_FIRST_SEQUENCE_DIALOGS, L"");
    InstallLog::Info(L"Relaunching " + InstallerConstants::EngineExeName + L": " + installedEngine +
                     InstallerConstants::EngineExeName);

    run.pendingRunner.reset();
    run.manifest.reset();
    run.currentState.reset();
    if (!run.earlyInstallDir.empty()) InstalliverseHelper::CloseManifestDBs(run.earlyInstallDir);
    int exitCode = kExitError;
    terminal::Phase(L"Handing the run over to the installed engine: " + installedEngine +
                    InstallerConstants::EngineExeName);
    if (!RelaunchEngine(relaunchOptions, relaunchProperties, exitCode)) {
        InstallLog::Error(L"The installed engine could not be started.");
        return kExitError;
    }
    // The installed engine did the run and showed it: its outcome is this run's.
    terminal::NoteHandOver();
    return exitCode;
}

/// Step 50.
void compareManifestWithComputedState(const RunState& run) {
    if (!run.manifest || run.currentState->GetEnabledInstallEntries()->empty()) {
        InstallLog::Info(std::string("Skip checking DUs installed in manifest vs. calculated from current state."));
        return;
    }
    InstallLog::Info(std::string("Checking DUs installed in manifest vs. calculated from current state."));
    const std::wstring cacheFolder = withBackslash(run.installFolder) + L"InstallData\\InstallCache\\";
    const std::wstring finalizationFile = cacheFolder + kDUFinalizationInfoFileName;
    if (optionGiven(run, RESUME_AFTER_CACHE)) {
        InstallLog::Info(std::string("This is a resume after the caching so we are skipping this part  "));
        InstallLog::Info(std::string("Previous logs would have logged the information about this part of code"));
    } else if (PocoWrapper::File(finalizationFile).exists()) {
        const auto computed =
            GetProcessedInstallState(run.currentState, run.models, run.debug, ReadFinalizationCache, cacheFolder);
        if (computed && !LogDUSetDifferences(*computed->GetRevisionedDUIds(), *run.currentState->GetRevisionedDUIds()))
            InstallLog::Info(std::string("Preferring DUs which are marked in the manifest as installed..."));
    } else {
        InstallLog::Info(std::string(
            "Skipping the compare which was supposed to happen between GetProcessedInstallState and nembra . "));
        InstallLog::Info(std::string("This will happen in the first time install with the newer version of zavrel "));
        InstallLog::Info(std::string("Skipping this will not effect anything. It is just a check. "));
    }
    InstallLog::Info(std::string("Done checking DUs installed in manifest vs. calculated from current state."));
}

/// Step 51: a patch's newer DU variants from "vunit" overlaid onto the install cache.
PhaseEnd overlayPatchDUs(RunState& run) {
    if (run.productEntry.type != InstallEntryType::Patch || run.currentInstallMode != InstallMode::Install ||
        run.pendingRunner) {
        InstallLog::Info(std::string("Skip DU overlay since it isn't installing patch."));
        return std::nullopt;
    }
    InstallLog::Info(std::string("Installing patch: checking vdunit for du cache overlay..."));
    const std::wstring vunit = withBackslash(run.bootstrapperFolder) + L"vunit\\";
    if (!PocoWrapper::File(vunit).isDirectory()) return std::nullopt;
    InstallLog::Info(L"Found vunit folder under " + vunit);
    std::vector<PatchUtil::DUToInline> pairs;
    if (!PatchUtil::GetDUsToInline(vunit, run.earlyInstallDir, pairs, run.models)) {
        InstallLog::Error(std::string("Found vunit in CD but could not overlay any DU."));
        return kExitError;
    }
    if (pairs.empty()) {
        InstallLog::Info(std::string("All target DUs in cache are up to date - skipping inlining..."));
        return std::nullopt;
    }
    for (const auto& [source, destination] : pairs) {
        if (!PatchUtil::OverlayDU(source, destination, run.earlyInstallDir, run.models)) {
            InstallLog::Error(L"Failed to overlay du from " + source + L" to " + destination);
            return kExitError;
        }
        InstallLog::Info(L"Successfully overlaid du from " + source + L" to " + destination);
    }
    bool existed = false;
    run.manifest = InstalliverseHelper::OpenManifest(run.earlyInstallDir, run.installData, run.models,
                                                     run.installiverseId, existed, run.debug);
    if (!run.manifest) AssertionFailed("pInstalliverse", kSource, 1963, L"");
    run.currentState = run.manifest->GetCurrentProcessedInstallState(true);
    if (!run.currentState) AssertionFailed("currentProcessedInstallState", kSource, 1966, L"");
    return std::nullopt;
}

/// Step 52: the target's DU index, and the patch product's DUs.
void calculateTarget(RunState& run) {
    const auto target = FeatureUtil::CalculateTargetProcessedInstallState(
        run.product, run.currentState, run.bootstrapperFolder, run.models, false, run.debug);
    run.targetDUIndex = target->GetDUIndex();
    if (run.productEntry.type == InstallEntryType::Patch) {
        const auto dus = target->GetDUsForInstallEntry(run.productEntry.id);
        if (PatchUtil::GetPatchInstances(run.product)->empty()) {
            InstallLog::Info(
                std::string("Detected non-componentized patch (all DUs will be considered for patching)."));
            run.product = PatchUtil::CreatePatchProduct(run.loadedProduct, dus);
        } else {
            InstallLog::Info(std::string(
                "Detected componentized patch (only DUs in patch instances will be considered for patching)."));
            const auto overEmpty = FeatureUtil::CalculateTargetProcessedInstallState(
                run.product, EmptyInstallState::GetProcessedInstallState(), run.bootstrapperFolder, run.models, false,
                run.debug);
            PatchUtil::CheckProductDUsAgainstFeatures(run.product, dus, overEmpty->GetDUIndex());
        }
    } else if (!PatchUtil::GetPatchInstances(run.product)->empty()) {
        AssertionFailed(
            "PatchUtil::GetPatchInstances(pProductModel)->empty()", kSource, 2007,
            L"Instances with installType 'patch' are only allowed on products whose productType is 'patch'.");
    }
}

/// Steps 53 and 54: resolvers and the framework bank for the target.
PhaseEnd rebuildBanksForTarget(RunState& run) {
    // 53.
    run.installData->SetBaseStatePropertyResolver(
        std::make_shared<PropertyResolver>(run.currentState->GetDUIndex(), run.product));
    run.installData->SetPropertyResolver(std::make_shared<PropertyResolver>(run.targetDUIndex, run.product));
    run.installData->SetPropertyAttributeProvider(
        CreatePropertyAttributeProvider(run.product, run.targetDUIndex, run.installData->GetPropertyResolver()));

    // 54.
    std::shared_ptr<IPropertyProvider> response;
    if (optionGiven(run, READ_RESPONSE_FILE))
        response = LoadResponseFile(*run.options, run.installData, READ_RESPONSE_FILE);
    if (run.resumeAfterCache) response = LoadResponseFile(*run.options, run.installData, RESUME_AFTER_CACHE);
    if (optionGiven(run, CACHE) && run.cacheFileExists)
        response = LoadResponseFile(*run.options, run.installData, CACHE);
    if (!response) response = LoadResponseFile(*run.options, run.installData, READ_RESPONSE_FILE);
    // A response file that went missing since start-up ends the run as it did there.
    if (!response) return kExitError;
    const auto defaults =
        GetDefaultProperties(nullptr, run.product, run.targetDUIndex, run.installData->GetPropertyResolver());
    BuildFrameworkPropertyBank(run.options->GetPropertyBank(), response, defaults, run.installData, false,
                               run.product->getIsTrue64BitProduct());
    return std::nullopt;
}

/// The lower-cased ids of the features whose instances require at least one DU of the index.
std::set<std::wstring> featuresWithDUs(const std::shared_ptr<InstallModel::IFeature>& root,
                                       const std::shared_ptr<InstallModel::IDUIndex>& index) {
    std::set<std::wstring> ids;
    const auto features = InstallModelHelper::GetAllFeatures(root);
    for (const auto& feature : *features) {
        auto dus = std::make_shared<DUSet>();
        InstallModelHelper::CollectRequiredDUsOfFeature(dus, feature, index);
        if (!dus->empty()) ids.insert(PocoWrapper::toLower(feature->getId()));
    }
    return ids;
}

/// Step 56.
PhaseEnd selectFeatures(RunState& run) {
    const auto rootFeature = run.product->getRootFeature();
    // 1.
    auto installed =
        FeatureUtil::GetInstalledFeatureIds(run.product->getId().GetResolvedID(), rootFeature, run.currentState);
    if (!installed) {
        if (run.currentInstallMode != InstallMode::Install && !run.pendingRunner)
            InstallLog::Error(L"Could not find product install entry in current install state.");
        installed = std::make_shared<std::set<std::wstring>>();
    }
    // 2.
    run.featureProvider = std::make_shared<FeatureInfoFromEngineProvider>();
    run.featureTree = CreateFeatureInfoTree(rootFeature, installed, run.featureProvider,
                                            run.currentInstallMode == InstallMode::Install, true);
    run.featureProvider->SetFeatureParentMap(run.featureTree);
    // 3.
    const auto bank = run.installData->GetPropBank();
    std::wstring features = bank->getValue(kFeaturesProperty);
    if (run.currentInstallMode == InstallMode::Uninstall && !features.empty()) {
        InstallLog::Error(L"Feature list provided in uninstall mode.  Ignoring feature list.");
        features.clear();
    }
    if (run.pendingRunner) {
        // 4.
        InstallLog::Info(L"In-progress transaction detected.  Ignoring feature list.");
        FeatureUtil::AdjustFeatureStatesToDelta(run.featureTree, run.productEntry.id,
                                                run.pendingRunner->GetInstallDelta(), run.currentState->GetDUIndex());
    } else if (run.currentInstallMode == InstallMode::Uninstall) {
        // 5.
        run.featureTree->SetInstallingState(InstallingState::Uninstall);
    } else if (run.currentInstallMode == InstallMode::Repair && features.empty()) {
        // A repair that names no features repairs what is installed: left at no change, the
        // features would give an empty transaction that reports success and repairs nothing.
        InstallLog::Info(L"No feature list given for the repair: every installed feature is repaired.");
        run.featureTree->SetInstallingState(InstallingState::Repair);
    } else {
        // 6.
        if (!features.empty())
            FeatureUtil::SetFeatureStatesFromList(run.featureTree, run.currentInstallMode, features);
        else if (bank->getProperty(kFeaturesProperty))
            run.featureTree->SetInstallingState(InstallingState::NoChange);
        if (FeatureUtil::GetFeatureListString(run.featureTree, false, true).empty()) {
            InstallLog::Error(
                L"No features set to install from feature list.  Attempting to set hidden default-install "
                L"features which are children of the root feature to install...");
            const auto withDUs = featuresWithDUs(rootFeature, run.targetDUIndex);
            const auto children = run.featureTree->GetChildren();
            for (const auto& child : *children) {
                if (child->GetDisplay() == InstallModel::FeatureDisplay::Hidden &&
                    child->GetDefaultState() == InstallModel::FeatureDefaultState::Install &&
                    withDUs.count(PocoWrapper::toLower(*child->GetId())) != 0) {
                    child->SetInstallingState(InstallingState::Install);
                    break;
                }
            }
            if (FeatureUtil::GetFeatureListString(run.featureTree, false, true).empty()) {
                InstallLog::Error(L"No features to install.  Exiting...");
                return kExitError;
            }
        }
    }
    // 7.
    InstallLog::Info(L"Default object model from product model: " +
                     ObjectModel::ToSuffix(ObjectModel::FromString(run.product->getDefaultObjectModel())));
    run.actionDeclarations = ActionDeclarationProvider::Create(run.product->getActionDeclarations());
    return std::nullopt;
}

}  // namespace

/// Steps 37 to 56.
PhaseEnd runInstallModePhase(RunState& run) {
    if (auto end = takeLocksAndOpenManifest(run)) return end;  // 37-39
    logInstallEntries(run);                                    // 40
    if (auto end = checkPendingTransaction(run)) return end;   // 41
    if (auto end = decideInstallMode(run)) return end;         // 42-43
    if (auto end = endWhenAlreadyInstalled(run)) return end;
    showMode(run);
    if (auto end = relaunchWhenNeeded(run)) return end;        // 44-47

    // 48. The UI lifecycle and the progress page of the preparation.
    run.uiLifecycle = CreateUILifecycle(isSilent(run), run.newDialogs, run.product->getDialogDeclarations2());
    run.preparationMonitor =
        OpenPreparationProgress(*run.uiLifecycle, run.engineFolder, *run.installData->GetPropBankWithSpecials(),
                                run.installData->GetStringResolver());

    // 49.
    run.installFolder = run.installData->GetPropBank()->getValue(kInstallDirProperty);

    compareManifestWithComputedState(run);                  // 50
    if (auto end = overlayPatchDUs(run)) return end;        // 51
    calculateTarget(run);                                   // 52
    if (auto end = rebuildBanksForTarget(run)) return end;  // 53-54

    // 55. The installed language packs stay selected.
    if (run.currentInstallMode != InstallMode::Install) {
        const auto entry = InstallStateMigrator::MakeProductInstallEntry(*run.product);
        const auto langPacks = LangPackUtil::GetInstalledLangPacksFromState(run.currentState, entry.productDU.w_str());
        std::wstring joined;
        for (const auto& langPack : *langPacks) joined += (joined.empty() ? L"" : L";") + langPack;
        run.installData->GetPropBank()->setValue(kSelectedLanguagePacksProperty, joined);
    }

    return selectFeatures(run);  // 56
}

}  // namespace engine_run
