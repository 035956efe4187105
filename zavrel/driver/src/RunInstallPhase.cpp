// RunInstallPhase.cpp — the last phase of a run: the second product sequence, the install root
// and its lock, the install-phase progress, the target state, the log moved into the root, the
// installed engine, the manifest schema, the delta and the DU cache, the install transaction,
// the third product sequence, the cache's pruning, and the end of the run.
//
// The phase's states, in order (each later one implies the earlier):
//   1. sequence 2 done, or skipped for a pending transaction;
//   2. install root and its lock fixed (the root lock is held to the end of the run);
//   3. install-phase progress open (the preparation progress closed before sequence 2's pages);
//   4. manifest open, target computed; the log in the root once the target is not empty;
//   5. installed engine updated, schema converted, DUs cached (a new transaction only);
//   6. current folder moved to the log folder for the transaction and sequence 3, then back;
//   7. transaction run; sequence 3 shown whatever its outcome (its pages report it);
//   8. cache pruned, caching policy applied, run finished.
// An end before 8 leaves the log where it is and collects no errors and warnings.
#include <zavrel/driver/EngineSpecialProperties.h>
#include <zavrel/driver/FailedActionsFile.h>
#include <zavrel/driver/InstallZavrelUtil.h>
#include <zavrel/driver/ResponseFiles.h>
#include <zavrel/driver/RunEngine.h>
#include <zavrel/driver/RunSteps.h>
#include <zavrel/driver/StartupPropertyHelpers.h>
#include <zavrel/driver/ZavrelUtil.h>

#include "RunState.h"

#include <zavrel/driver/Terminal.h>

#include <zavrel/core/cache/InstallCache.h>
#include <zavrel/core/cost/DiskCoster.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/SelectedLangPacks.h>
#include <zavrel/core/properties/SimplePropertyProvider.h>
#include <zavrel/core/runner/InstallTransactionRunner.h>
#include <zavrel/core/sequence/ActionDeclarationProvider.h>
#include <zavrel/core/sequence/InstallStateCalculations.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/state/TargetInstallStateCalculator.h>
#include <zavrel/core/state/ZavrelValidation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/uilayer/UILifecycles.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>

#include <Poco/Exception.h>

#include <cstdio>
#include <set>
#include <string>

namespace engine_run {

namespace {

constexpr int kInstallPhaseUnits = 4650;
constexpr int kEngineUpdateUnits = 200;
constexpr int kCachingUnits = 400;
constexpr int kTransactionUnits = 4000;
constexpr int kStatesWorked = 50;
constexpr int kResumedWorked = 600;

std::wstring uiText(const RunState& run, const std::wstring& id) {
    return StringLibraryUtility::LookupScopedString(run.installData->GetStringResolver(), L"", id);
}

std::wstring installDataFolder(const std::wstring& root) {
    return PathUtil::AddTrailingBackslash(root) + L"InstallData\\";
}

/// The bank chain of a product sequence of this phase, for the pages of a run in `mode`.
void buildBankChain(RunState& run, int resultCode, const std::shared_ptr<IProcessedInstallState>& currentState,
                    const std::shared_ptr<IProcessedInstallState>& fixedTarget, const std::wstring& duFolder,
                    InstallMode mode, bool maintenance, bool forbidSilent) {
    SequenceBankChainInputs in;
    in.product = run.product;
    in.duIndex = run.targetDUIndex;
    in.rootFeatureInfo = run.featureTree;
    in.currentProcessedState = currentState;
    in.fixedTargetState = fixedTarget;
    in.currentInstallState = currentState;
    in.duSourceFolder = duFolder;
    in.calculations = CreateInstallStateCalculations();
    in.actionDeclarations = run.actionDeclarations;
    in.prerequisiteEvaluator = std::make_shared<ProductSequenceExecutor>();
    in.ui.targetObjectModel = ObjectModel::FromString(run.product->getDefaultObjectModel());
    in.ui.installMode = mode;
    in.ui.wasCanceled = resultCode != 0;
    in.ui.runInfo = MakeEngineRunInfo(run.installData, *run.options, run.debug, run.cacheFileExists, forbidSilent);
    in.ui.models = run.models;
    in.ui.resume = run.resumeDetection;
    in.ui.productDUFolder = run.productDUFolder;
    in.ui.maintenance = maintenance;
    const auto prerequisites = BuildSequenceBankChain(run.installData, in);
    if (run.featureProvider) run.featureProvider->SetPropertyBank(prerequisites);
}

std::wstring invocationFolder(const RunState& run, int sequence) {
    return run.installData->GetLogsFolder() + L"InvocationData\\" + std::to_wstring(sequence) + L"\\";
}

bool hasEnabledEntry(const std::shared_ptr<IProcessedInstallState>& state) {
    const auto enabled = state ? state->GetEnabledInstallEntries() : nullptr;
    return enabled && !enabled->empty();
}

/// A check of the installation that failed after the transaction: the message goes through
/// the run's provider (a silent run logs it) and the run ends with an error, in order.
int failedConsistencyCheck(const RunState& run, const std::wstring& title, const std::wstring& text) {
    InstallLog::Error(text);
    ShowMessageDialog(run.installData, title, text);
    return kExitError;
}

/// From here every failed action of the transaction is kept in the root's InstallData before
/// the walk goes past it (the keeper rewrites the whole list at each note), under the key of the
/// transaction in progress. A resumed transaction first takes back what its stopped run kept.
void keepFailedActions(RunState& run, const std::wstring& installRoot) {
    const std::wstring path = FailedActionsFilePath(installRoot);
    if (run.pendingRunner) {
        const auto rows = run.manifest->GetCurrentManifest()->GetTransactions();
        const auto kept = ReadFailedActions(path);
        if (kept && !kept->actions.empty() && !rows->empty() && rows->back().commit == 0 &&
            kept->transaction == TransactionKey(rows->back())) {
            InstallLog::Info("The stopped run of this transaction noted " + std::to_string(kept->actions.size()) +
                             " failed action(s); they are reported at this run's end.");
            run.installData->RestoreFailedActions(kept->actions);
        }
    }
    // The manifest is the run's; the keeper reads it only while the transaction runs.
    const std::weak_ptr<Nembra> manifest = run.manifest;
    run.installData->SetFailedActionKeeper([manifest, path](const std::vector<FailedAction>& actions) {
        const auto held = manifest.lock();
        const auto rows = held ? held->GetCurrentManifest()->GetTransactions() : nullptr;
        if (!rows || rows->empty() || rows->back().commit != 0)
            throw Poco::IllegalStateException("No transaction in progress to keep the failed actions for",
                                              PocoWrapper::toNarrow(path));
        WriteFailedActions(path, {TransactionKey(rows->back()), actions});
    });
}

}  // namespace

bool reportFailedActions(const RunState& run) {
    const auto failed = run.installData->GetFailedActions();
    if (failed.empty()) return false;
    InstallLog::Error("The run completed, but " + std::to_string(failed.size()) +
                      " of its actions failed; what they should have done is missing:");
    for (const auto& action : failed) InstallLog::Error(L"  " + action);
    return true;
}

/// Steps 57 to 90.
PhaseEnd runInstallPhase(RunState& run) {
    const auto& sequences = *run.sequences;
    const auto dialogs = run.product->getDialogDeclarations();
    const auto dialogs2 = run.product->getDialogDeclarations2();
    const ObjectModel objectModel = ObjectModel::FromString(run.product->getDefaultObjectModel());
    const bool installLike =
        run.currentInstallMode == InstallMode::Install || run.currentInstallMode == InstallMode::Upgrade;

    // 57. Where this run's DUs come from.
    const std::wstring duSourceFolder = installLike ? LangPackUtil::GetDUFolderRoot(L"", run.bootstrapperFolder)
                                                    : GetInstallCacheDir(run.earlyInstallDir);
    const bool maintenance = run.currentInstallMode == InstallMode::Maintenance;

    // 58. The bank chain of sequence 2.
    buildBankChain(run, 0, run.currentState, nullptr, duSourceFolder, run.currentInstallMode, maintenance, false);

    // 59. Properties cached in the manifest.
    std::shared_ptr<IPropertyProvider> cached = EmptyPropertyProvider::GetInstance();
    if (run.manifestExists && run.manifest) cached = LoadCachedProperties(run.manifest, run.product, run.targetDUIndex);
    run.installData->SetCachedPropBank(cached);
    InstallLog::Debug(std::string("Cached properties:"));
    PropertyUtil::DumpPropertyBank(cached, run.installData->GetPropertyAttributeProvider());
    FixUpSetupUILanguage(run.installData, true);

    // 60. Product sequence 2, or its skip for a pending transaction.
    if (run.pendingRunner) {
        InstallLog::Info(L"Skipping product sequence #2");
        run.uiLifecycle->CloseProgressMonitor();
        run.uiLifecycle->SetPageSequence(
            dialogs2, run.installData->GetPropBankWithSpecials(),
            run.manifest->GetPreExecuteProperties(run.currentInstallMode != InstallMode::Uninstall));
    } else {
        const auto coster = std::make_shared<DiskCoster::DiskCoster>(run.currentState, run.product, run.models,
                                                                     duSourceFolder, run.installData);
        const std::wstring folder = invocationFolder(run, 1);
        const auto& second = sequences.at(1);
        ProductSequenceExecutor::DumpProductSequence(second);
        ProductSequenceExecutor::CheckProductSequence(second, run.installData, dialogs);
        const auto layer = run.uiLifecycle->CreateUILayer(sequenceLayerArguments(run));
        run.uiLifecycle->CloseProgressMonitor();
        const auto result = ProductSequenceExecutor::ExecuteProductSequence(
            second, layer, dialogs, run.actionDeclarations, folder, run.featureTree,
            run.installData->GetPropertyAttributeProvider(), run.installData, objectModel, coster, true, true);
        FileUtil::RemoveFolder(PocoWrapper::Path(folder));
        if (!result.writtenProperties) {
            if (isSilent(run)) {
                InstallLog::Error(L"The second product sequence failed in a silent run.");
                return kExitError;
            }
            InstallLog::Info(L"The second product sequence returned no properties; the run ends.");
            return kExitCancelled;
        }
        if (result.dialogPropertyIds) run.pageDeclarations.push_back(result.dialogPropertyIds);
        run.installData->SetBasePropBank(
            ChainedPropertyBank::Create(run.installData->GetBasePropBank(), result.writtenProperties));
        if (!FixUpInstallDir(run.installData->GetPropBank(), run.product->getIsTrue64BitProduct()))
            AssertionFailed("FixUpRootFolder(installData->GetPropBank (), pProductModel->getIsTrue64BitProduct())",
                            "main", 2266, L"");
    }

    // 61. The install root of this phase, and its lock when it is fixed only now.
    std::wstring installRootDir = run.installFolder;
    if (installRootDir.empty()) AssertionFailed("!installRootDir.empty ()", "main", 2275, L"");
    if (!run.rootFolderFinalizedBefore2ndSequence) {
        installRootDir = run.installData->GetPropBank()->getValue(kInstallDirProperty);
        InstallLog::Info(L"Finalized Install root after second product sequence: " + installRootDir);
        terminal::NoteInstallFolder(installRootDir);
        terminal::Phase(L"Install folder: " + installRootDir);
        run.rootLock = AcquireEngineMutex(InstallRootMutexName(installRootDir), L"root folder");
        if (!run.rootLock) return kExitError;
    }

    // 62. The features may turn a maintenance run into a repair or an uninstall.
    FeatureUtil::DumpFeatureTree(run.featureTree);
    const InstallingState rootState = run.featureTree->GetInstallingState(true);
    if (rootState == InstallingState::Repair) {
        run.currentInstallMode = InstallMode::Repair;
        InstallLog::Info(std::string("User selected repair for maintenance."));
    } else if (rootState == InstallingState::Uninstall && run.currentInstallMode != InstallMode::Uninstall) {
        run.currentInstallMode = InstallMode::Uninstall;
        InstallLog::Info(std::string("User selected uninstall for maintenance."));
    }

    // An install whose selection the prerequisites of sequence 2 emptied would add the product
    // without any instance: it ends here, as a run whose feature list selects nothing does.
    if (installLike && !run.pendingRunner && FeatureUtil::GetFeatureListString(run.featureTree, true, true).empty()) {
        InstallLog::Error(L"No features to install.  Exiting...");
        return kExitError;
    }

    // An uninstall whose root feature cannot be removed (its prerequisites disabled it) would
    // run a transaction that changes nothing and report success.
    if (run.currentInstallMode == InstallMode::Uninstall && !run.pendingRunner &&
        run.featureTree->GetInstallingState(true) != InstallingState::Uninstall) {
        InstallLog::Error(
            L"The product's features cannot be removed (they are disabled); nothing to uninstall.  Exiting...");
        return kExitError;
    }

    // 63 to 65. Response files.
    const auto responseAttributes =
        CreatePropertyAttributeProvider(run.product, run.targetDUIndex, run.installData->GetPropertyResolver());
    const auto writeResponse = [&](OptionIds option) {
        return WriteResponseFile(firstArgument(run, option), run.pageDeclarations, responseAttributes,
                                 run.installData->GetStringResolver(), run.featureTree, run.installData);
    };
    if (optionGiven(run, WRITE_RESPONSE_FILE)) {
        if (!writeResponse(WRITE_RESPONSE_FILE)) return kExitError;
        InstallLog::Info(std::string("Response file written.  Exiting now."));
        return kExitCompleted;
    }
    const bool cachingRun = optionGiven(run, CACHE);
    if (cachingRun && !run.cacheFileExists) {
        if (!writeResponse(CACHE)) return kExitError;
        InstallLog::Info(std::string("Response file written. It is a case of phase wise install"));
    }

    // 66. The lifecycle again, keeping what the first one holds (a wizard's controller).
    // A resume after cache shows its install phase, unless nobody can answer its pages.
    const bool silent = run.resumeAfterCache ? run.unansweredInstallPhase : isSilent(run);
    run.uiLifecycle = CreateUILifecycle(silent, run.newDialogs, dialogs2, run.uiLifecycle);
    run.installProgress = terminal::ShowProgress(OpenInstallProgress(*run.uiLifecycle, run.engineFolder,
                                                                     *run.installData->GetPropBankWithSpecials(),
                                                                     run.installData->GetStringResolver()));

    // 67. The install-phase monitor.
    run.installProgress->enableCancel(false);
    const std::wstring taskName = uiText(run, L"framework.StartInstallDriver");
    run.installProgress->beginTask(taskName, kInstallPhaseUnits);
    run.installMonitor = SubProgressMonitor::Create(run.installProgress, taskName, kInstallPhaseUnits);
    auto& monitor = *run.installMonitor;

    // 68. The cache of this root.
    if (!InstallCache::GetInstance()->InitializeCachePath(installRootDir))
        InstallLog::Warn(L"The install cache could not be set up under " + installRootDir);

    // 69. The manifest of a root fixed only now.
    if (!run.manifestExists) {
        InstallLog::Info(L"Opening manifest...");
        recordTransactionRoot(run, installRootDir);
        bool existed = false;
        run.manifest = InstalliverseHelper::OpenManifest(installRootDir, run.installData, run.models,
                                                         run.installiverseId, existed, run.debug);
        if (!run.manifest) return kExitError;
        if (existed) {
            InstallLog::Warn(L"Unexpectedly found a manifest under: " + installRootDir);
            if (const auto suspended = InstallTransactionRunner::Recover(run.manifest, run.installData, run.models)) {
                InstallLog::Error(L"Found a suspended transaction -- this is unexpected.");
                if (PocoWrapper::icompare(suspended->GetUserName(), GetCurrentUserName(run.installData)) != 0)
                    ShowMessageDialog(run.installData, L"#PreviousTerm.title#", L"#PreviousTermOtherUser.message#");
                else
                    ShowInternalErrorDialog(run.installData, L"#InternalErrorExit.message#");
                return kExitError;
            }
            if (hasEnabledEntry(run.manifest->GetCurrentProcessedInstallState(false))) {
                InstallLog::Error(
                    L"Programming error - non-empty manifest under installdir but root folder only "
                    L"finalized after second sequence..");
                InstallLog::Error(L"Check InstallDir registry key: " +
                                  GetInstalliverseRegistryKey(run.installiverseId) + L", path: Path");
                ShowInternalErrorDialog(run.installData, L"#InternalErrorExit.message#");
                return kExitError;
            }
        }
        run.currentState = run.manifest->GetCurrentProcessedInstallState(true);
    }

    // 70. The target state.
    monitor.subTask(uiText(run, L"framework.GetInstallStates"));
    std::shared_ptr<IProcessedInstallState> targetState;
    if (run.pendingRunner) {
        targetState = run.pendingRunner->GetTargetState();
    } else {
        const auto languages = LangPackUtil::GetSelectedLangPacks(run.installData);
        const auto selected = std::make_shared<const std::set<std::wstring>>(languages->begin(), languages->end());
        const auto targetInstallState = TargetInstallStateCalculator::CalculateTargetInstallState(
            run.currentState, run.product, duSourceFolder, run.featureTree, run.bootstrapperFolder, selected,
            run.models);
        if (!targetInstallState) AssertionFailed("targetInstallState", "main", 2486, L"");
        targetState = GetProcessedInstallState(targetInstallState, run.models, true, WriteFinalizationCache,
                                               installDataFolder(installRootDir));
    }
    monitor.worked(kStatesWorked);

    // 71. Every enabled core product of the target has instances.
    const auto targetEntries = targetState->GetEnabledInstallEntries();
    for (const auto& entry : *targetEntries) {
        if (entry.productDU.Locale() != L"core") continue;
        const auto instances = targetState->GetInstances(entry.id);
        if (!instances || instances->empty())
            AssertionFailed("false", "main", 2505,
                            L"The following install entry is marked as installed in the target install state but with "
                            L"no instances installed: " +
                                entry.id);
    }

    // 72. The log moves into the root once something will be installed there.
    const bool targetEmpty = IsInstallStateEmpty(*targetState);
    if (!targetEmpty && !RelocateLogFile(run.installData, installDataFolder(installRootDir) + L"logs\\", run.debug))
        InstallLog::Warn(L"The log stays where it was.");

    // 73.
    InstallLog::Info(std::string("Checking 32-bit vs 64-bit DUs..."));
    if (!ZavrelValidation::CheckTargetStateVariants(targetState))
        InstallLog::Info(std::string("32-bit vs 64-bit DU mismatches found."));

    // 74.
    monitor.setTaskName(uiText(run, L"framework.InstallSetup"));
    bool cancelled = false;

    // 75 to 78. The runner: the pending one, or a new one after the engine update, the schema,
    // the delta and the caching.
    std::shared_ptr<InstallTransactionRunner> runner;
    if (run.pendingRunner) {
        runner = run.pendingRunner;
        monitor.worked(kResumedWorked);
    } else {
        const bool skipCaching = IsCachingSkipped(run.setupIni);
        if (!skipCaching) {
            const auto range = monitor.getSubRange(kEngineUpdateUnits);
            range->subTask(uiText(run, L"framework.UpdateZavrel"));
            bool updated = false;
            if (!UpdateInstalledEngine(run.installData, installRootDir, updated, false)) {
                InstallLog::Error(std::string("Can't update the installed zavrel executables.  Aborting."));
                ShowMessageDialog(run.installData, L"#UpdateFailed.title#", L"#UpdateEngineFailed.message#");
                return kExitError;
            }
            range->subTask(uiText(run, L"framework.DoneUpdatingEngine"));
            range->done();
        } else {
            monitor.setTotal(monitor.remainingWork() - kEngineUpdateUnits);
        }

        if (!run.manifest->ConvertToLatestSchema()) {
            InstallLog::Error(
                std::string("Failure detected during attempted manifest conversion to latest schema.  Exiting..."));
            ShowInternalErrorDialog(run.installData, L"#InternalErrorExit.message#");
            return kExitError;
        }
        const auto delta =
            InstallCalculator::GetInstallDelta(run.currentState, targetState, run.featureTree, true, run.product);

        if (!installLike) {
            monitor.setTotal(monitor.remainingWork() - kCachingUnits);
        } else if (skipCaching) {
            InstallLog::Info(
                std::string("** SKIPCACHING set in setup.ini. Skipping CACHING DUs. Should only be used for debugging "
                            "purposes..."));
        } else {
            std::vector<std::pair<std::wstring, std::wstring>> copiedFolders;
            const CacheDUsResult cached = InstallCache::GetInstance()->CacheDUs(
                targetState, monitor.getSubRange(kCachingUnits), run.installData, &copiedFolders);
            if (cached == CacheDUsResult::Failed) {
                InstallLog::Error(L"CacheDUs - failed to cache DUs.");
                ShowMessageDialog(run.installData, L"#UpdateFailed.title#", L"#UpdateCacheFailed.message#");
                return kExitError;
            }
            if (cachingRun) {
                // A caching run ends here; it says the cache is complete only when it is.
                if (cached == CacheDUsResult::Canceled) {
                    InstallLog::Info(L"Caching was cancelled; the cache is not complete.");
                    return kExitCancelled;
                }
                InstallLog::Info(
                    std::string("Cache is complete will resume from installation when user will try to resume"));
                const auto options =
                    MessageDialogHelper::MakeOptions(run.installData->GetStringResolver(), L"#CachingDone#",
                                                     L"#CachingDoneTitle#", StandardMessageValues::Ok, 0, 0);
                (void)run.installData->GetMessageDialogProvider()->DisplayMessage(*options);
                return kExitCompleted;
            }
            cancelled = monitor.isCanceled();
            if (!cancelled) {
                InstallLog::Info(std::string("Resetting target install state to point at cache..."));
                // A DU folder copied just now holds the bytes its model was read from: the
                // copy's model is that one, not a second reading of the same seed.
                if (run.models)
                    for (const auto& [source, copy] : copiedFolders) run.models->AdoptCopiedDUFolder(source, copy);
                targetState = GetProcessedInstallState(
                    InstallStateMigrator::MigrateDUFolders(targetState, GetInstallCacheDir(installRootDir)), run.models,
                    run.debug, WriteFinalizationCache, installDataFolder(installRootDir));
            }
        }
        runner =
            InstallTransactionRunner::Create(run.installData, run.product, run.manifest, delta, run.models,
                                             run.currentState, targetState, run.currentInstallMode, run.skipDUSequence);
    }

    // The record of the transaction in progress stays until the run's work after the
    // transaction is done too (forgetTransactionRecord at the run's end): a run stopped before
    // that is recorded, and the next run finishes what it left.
    runner->LeaveTransactionRecordToCaller();
    keepFailedActions(run, installRootDir);

    // 79. What the transaction is checked against afterwards, and the state it starts from.
    const auto targetDUIds = targetState->GetRevisionedDUIds();
    const auto keptTarget = targetState;
    run.currentState = run.manifest->GetCurrentProcessedInstallState(true);

    // 80. The bank chain of the install phase.
    buildBankChain(run, 0, run.currentState, keptTarget, GetInstallCacheDir(installRootDir), run.currentInstallMode,
                   maintenance, false);

    // 81. The transaction runs in the log folder.
    const std::wstring startingFolder = FileUtil::GetCurrentDir();
    if (startingFolder.empty())
        InstallLog::Error(
            L"Failed to get current directory.  Will still change current directory during installation, "
            L"but changing back won't happen.");
    else
        InstallLog::Info(L"Current directory: " + startingFolder);
    const std::wstring logFolder = run.installData->GetLogsFolder();
    if (FileUtil::SetCurrentDir(logFolder))
        InstallLog::Info(L"Changed current directory to " + logFolder + L" for duration of the installation");
    else
        InstallLog::Error(L"Failed to change current directory to " + logFolder + L" for duration of the installation");

    // 82. The transaction.
    bool succeeded = false;
    if (!monitor.isCanceled()) {
        const auto range = monitor.getSubRange(kTransactionUnits);
        succeeded = runner->Run(range);
        if (succeeded) range->done();
    }
    // The transaction has ended: nothing more is noted, and the product's folder is found as on
    // any root whose transaction was committed or rolled back.
    run.installData->SetFailedActionKeeper(nullptr);
    run.resumeDetection = false;
    run.currentState = run.manifest->GetCurrentProcessedInstallState(true);
    terminal::EndProgress();
    if (!succeeded)
        terminal::Phase(monitor.isCanceled() ? L"The installation was cancelled; its changes were undone."
                                             : L"The installation failed; its changes were undone.");

    // 83. A failed transaction that left nothing installed takes the log back to the temporary folder.
    if (!succeeded && !hasEnabledEntry(run.currentState) &&
        !RelocateLogFile(run.installData, PathUtil::AddTrailingBackslash(PocoWrapper::Path::temp()), run.debug))
        InstallLog::Warn(L"The log stays where it was.");

    // 84. After a successful transaction: the finalisation file and the installed DUs.
    if (succeeded) {
        if (!MoveDuFinalizationInfo(installDataFolder(installRootDir) + kDUFinalizationInfoFileName, installRootDir))
            InstallLog::Warn(L"The DU finalisation file could not be moved into the install cache.");
        InstallLog::Info(std::string("Checking DUs installed in manifest vs. calculated from target state."));
        if (!LogDUSetDifferences(*run.manifest->GetManifestInstalledDUIds(), *targetDUIds))
            return failedConsistencyCheck(run, L"Internal Error",
                                          L"The set of DUs marked as installed does not match the set of DUs in the "
                                          L"target install state.");
        InstallLog::Info(std::string("Done checking DUs installed in manifest vs. calculated from target state."));
    }
    const int resultCode = succeeded ? 0 : (cancelled ? 1 : 2);

    // 85. The bank chain of sequence 3, over the cache unless the caching was cancelled.
    std::wstring sequence3DUFolder = duSourceFolder;
    if (!cancelled) {
        InstallLog::Info(std::string("Updating product property bank to point at cache..."));
        sequence3DUFolder = GetInstallCacheDir(installRootDir);
    }
    // The pages of a resumed transaction report what it did: the mode it was recorded with (a
    // resumed run decides no mode of its own, or the maintenance of the installed product).
    const bool resumedTransaction = run.pendingRunner && run.pendingTransactionMode != InstallMode::Unknown;
    const InstallMode sequence3Mode = resumedTransaction ? run.pendingTransactionMode : run.currentInstallMode;
    buildBankChain(run, resultCode, run.currentState, nullptr, sequence3DUFolder, sequence3Mode,
                   resumedTransaction ? sequence3Mode == InstallMode::Maintenance : maintenance, run.resumeAfterCache);

    // 86. Product sequence 3.
    run.installData->SetPropertyAttributeProvider(
        CreatePropertyAttributeProvider(run.product, run.targetDUIndex, run.installData->GetPropertyResolver()));
    const auto& third = sequences.at(2);
    ProductSequenceExecutor::DumpProductSequence(third);
    ProductSequenceExecutor::CheckProductSequence(third, run.installData, dialogs);
    const std::wstring folder3 = invocationFolder(run, 2);
    if (succeeded) run.installProgress->done();
    const auto layer3 = run.uiLifecycle->CreateUILayer3(sequenceLayerArguments(run));
    run.uiLifecycle->StopProgressMonitor();
    const auto result3 = ProductSequenceExecutor::ExecuteProductSequence(
        third, layer3, dialogs, run.actionDeclarations, folder3, run.featureTree,
        run.installData->GetPropertyAttributeProvider(), run.installData, objectModel, nullptr, true, true);
    FileUtil::RemoveFolder(PocoWrapper::Path(folder3));
    if (!result3.writtenProperties) {
        InstallLog::Error(
            L"Invalid return value from third product sequence (e.g. cancel or unknown dialog return value).  "
            L"Attempting to ignore and continue...");
        ShowInternalErrorDialog(run.installData, L"#InternalErrorContinue.message#");
    } else {
        run.installData->SetBasePropBank(
            ChainedPropertyBank::Create(run.installData->GetBasePropBank(), result3.writtenProperties));
    }

    // 87.
    if (!startingFolder.empty()) {
        if (FileUtil::SetCurrentDir(startingFolder))
            InstallLog::Info(L"Changed current directory back to " + startingFolder + L" after the installation");
        else
            InstallLog::Error(L"Failed to change current directory back to " + startingFolder +
                              L" after the installation");
    }

    // 88. A root that keeps products must be found again by its uninstall.
    if (succeeded && !targetEmpty) {
        const std::wstring key = GetInstalliverseRegistryKey(run.installiverseId);
        if (ReadInstallerPath(run.installiverseId).empty())
            return failedConsistencyCheck(
                run, L"",
                L"Missing installdir reg key for installiverse, required for uninstall.\n  Key: " + key +
                    L"\n  Value: Path");
    }

    // 89. Pruning and the caching policy; neither ends the run.
    const auto cache = InstallCache::GetInstance();
    if (!cache->PruneDUs(run.currentState, {}, CreateSilentProgressMonitor(), run.installData->GetStringResolver()))
        InstallLog::Error(std::string("PruneDUs: failed to remove some files."));
    if (!cache->ApplyDUCachingPolicy(run.currentState, CreateSilentProgressMonitor(), run.installData, run.models))
        InstallLog::Error(std::string("ApplyDUCachingPolicy: failed to apply caching policy."));

    // 90. Finish.
    const bool nothingInstalled = succeeded ? targetEmpty : !hasEnabledEntry(run.currentState);
    run.manifest.reset();
    FinishRun(run.installData, run.installiverseId, nothingInstalled);
    // The run's errors and warnings are collected for the mode its pages reported: a resumed
    // transaction's own (its run decided none), so a resumed install writes its file too.
    run.finalInstallMode = sequence3Mode;
    if (succeeded) return reportFailedActions(run) ? kExitCompletedWithFailedActions : kExitCompleted;
    return cancelled ? kExitCancelled : kExitError;
}

/// Step 91, first part: the errors and warnings of the logs, the failed actions of the
/// transaction (the scan keeps only the lines its keyword list names), and the closing lines.
void collectErrorsAndWarnings(const RunState& run) {
    if (run.finalInstallMode == InstallMode::Unknown) return;
    (void)InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(run.finalInstallMode != InstallMode::Uninstall);
    const std::wstring path = InstallLog::GetConsolidatedErrorPath();
    if (path.empty()) return;
    std::FILE* file = std::fopen(platform::toHostPath(path).c_str(), "a+");
    if (!file) {
        InstallLog::Error(L"The errors and warnings file could not be opened: " + path);
        return;
    }
    if (run.installData && !run.installData->GetFailedActions().empty()) {
        std::fprintf(file, "\n%s \n", "Actions that failed in this run (the run went on past them):");
        for (const auto& action : run.installData->GetFailedActions())
            std::fprintf(file, "  %s \n", PocoWrapper::toNarrow(action).c_str());
    }
    std::fprintf(file, "\n%s \n",
                 "For errors of the product's diagnostic uploads, see the product's support resources.");
    std::fprintf(file, "%s \n", "Contact system administrator for other errors");
    std::fclose(file);
}

}  // namespace engine_run
