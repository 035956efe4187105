// InstallTransactionRunner.cpp — one install transaction: registration, the uninstall and install
// DU phases, rollback and abandonment, or DU properties, commit and cache pruning; and the
// rebuild of an unfinished transaction from the manifests.
#include <zavrel/core/runner/InstallTransactionRunner.h>

#include <zavrel/core/cache/InstallCache.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/progress/SubProgressMonitor.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/sequence/DUOrdering.h>
#include <zavrel/core/sequence/DUSequenceExecutor.h>
#include <zavrel/core/sequence/SeedElementCoordinates.h>
#include <zavrel/core/sequence/SequenceDump.h>
#include <zavrel/core/sequence/SequenceExecutionTracker.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/LastTransactionValue.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>

#include <platform/Registry.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <utility>

namespace {

// Carries one install transaction from registration to commit or abandonment, and rebuilds an
// interrupted one from the manifest so that it can go on. A runner is made either fresh or
// recovered; both share the same state object, in which the phase flags and coordinates say where
// to start. Running it executes the uninstall sequence, then the install sequence, each starting
// from a recorded property bank. A failed install phase leads to the rollback of the uninstall
// sequence and then to abandonment. After a commit the cache is pruned, and the record of the
// running transaction is deleted last.
constexpr int kMainUnits = 3680;
// The four shares below add up to the main total: 100 + 3500 + 30 + 50 = 3680. Change one and the
// total must follow, or the progress no longer ends at its full length.
constexpr int kRegistrationUnits = 100;
constexpr int kPhaseUnits = 3500;
constexpr int kPropertyUnits = 30;
constexpr int kPruneUnits = 50;

const std::wstring kInstallDirId = L"setup.core.prime-4.0-core$InstallDir";
const std::wstring kUILanguageId = L"setup.core.prime-4.0-core$SetupUILanguage";

std::wstring Text(const std::shared_ptr<IStringResolver>& resolver, const std::wstring& id) {
    return StringLibraryUtility::LookupScopedString(resolver, L"", id);
}

const wchar_t* Bool(bool value) { return value ? L"true" : L"false"; }

/// A Windows path that names its drive or share: "X:\..." or "\\server\...".
bool IsAbsoluteRoot(const std::wstring& path) {
    // A drive needs the slash after its colon, so L"C:" and L"C:dir" fail, as they depend on a
    // current directory. A share needs two backslashes followed by something other than a third.
    if (path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
}

[[noreturn]] void Refuse(const std::wstring& why) {
    // The exception is thrown without the reason, so the log entry is where the reason is kept.
    // Run calls this only before it registers a transaction, so a refused fresh run leaves none
    // registered.
    InstallLog::Error(why);
    throw InstallTransactionRunnerException();
}

/// Deletes the value that points the engine at the unfinished transaction of the installiverse
/// (and the keys it leaves empty); a root without one is no fault.
void DeleteLastTransactionRecord(const std::wstring& installiverseId) {
    const std::uint32_t deleted = DeleteLastTransactionValue(installiverseId);
    if (deleted != platform::kErrorSuccess && deleted != platform::kErrorInvalidParameter)
        InstallLog::Info("DeleteRegistryKey:: no last transaction value to delete.");
}

}  // namespace

class InstallTransactionRunner::Impl {
public:
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<Nembra> manifest;
    std::shared_ptr<const IInstallDelta> installDelta;
    std::shared_ptr<IInstallModelManager> modelManager;
    std::shared_ptr<IProcessedInstallState> currentState;
    std::shared_ptr<IProcessedInstallState> targetState;
    // Held as a number; the value of InstallMode::Unknown marks a runner rebuilt by Recover, and
    // both Run and ExecutePhase branch on it.
    std::int32_t installMode = static_cast<std::int32_t>(InstallMode::Install);
    std::wstring userName;
    // Empty in a fresh runner until Run registers the transaction; a recovered runner gets it from
    // the manifest.
    std::wstring transactionId;
    // Together with isForward this names the phase to start in: false/true is the uninstall,
    // true/true the install, true/false the rollback of the install and false/false the rollback
    // of the uninstall. The defaults start a fresh run at the uninstall phase.
    bool isInstall = false;
    bool isForward = true;
    std::vector<std::int32_t> resumeCoordinates{0};
    // Belongs to the element at resumeCoordinates, so it is passed to the first phase of a run and
    // to no later one.
    bool done = false;
    bool skipDUSequence = false;
    bool leaveRecordToCaller = false;
    bool phaseBankSet = false;  ///< a phase of this Run has set the bank the phases start from

    bool Run(const std::shared_ptr<IProgressMonitor>& monitor);

private:
    bool ExecutePhase(const RootSequences& rootSequences, const std::wstring& installRoot,
                      const std::wstring& transactionId, const std::shared_ptr<Nembra>& manifest,
                      const UserErrorSettings& settings, bool isInstall, bool isForward,
                      std::vector<std::int32_t> coordinates, bool resume, bool done,
                      const std::shared_ptr<IProgressMonitor>& monitor);
    bool Abandon(const std::wstring& installRoot);
};

InstallTransactionRunner::InstallTransactionRunner(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::wstring GetCurrentUserName(const std::shared_ptr<InstallData>& installData) {
    // An empty name is logged and returned, not thrown; Run later refuses a fresh transaction
    // without a user.
    std::wstring user = installData->GetPropBankWithSpecials()->getValue(L"$user.name");
    if (user.empty()) InstallLog::Error("Could not retrieve current user id.");
    return user;
}

void RemoveInvocationData(const std::wstring& installRoot) {
    // The root must end in a backslash, because the folder name is simply appended to it.
    FileUtil::RemoveFolder(PocoWrapper::Path(installRoot + L"InstallData\\InvocationData\\"));
}

std::pair<int, int> SplitPhaseUnits(std::size_t installDUs, std::size_t uninstallDUs) {
    std::size_t nI = installDUs, nU = uninstallDUs;
    // With no DUs on either side the whole range goes to the install phase.
    if (nI == 0 && nU == 0) return {0, kPhaseUnits};
    // A phase without DUs still gets a small share, as if it had a tenth of the other's count plus
    // one. With 20 installs and no uninstalls, nU becomes 3 and the uninstall phase gets 3 / 23 of
    // 3500, cut to 456.
    if (nI == 0) nI = nU / 10 + 1;
    if (nU == 0) nU = nI / 10 + 1;
    const int uninstallUnits =
        static_cast<int>(static_cast<double>(nU) / static_cast<double>(nI + nU) * static_cast<double>(kPhaseUnits));
    // Taking the install share as the remainder makes both add up to 3500 exactly, whatever the
    // cast cut off: 456 leaves 3044.
    return {uninstallUnits, kPhaseUnits - uninstallUnits};
}

std::shared_ptr<InstallTransactionRunner> InstallTransactionRunner::Create(
    std::shared_ptr<InstallData> installData, std::shared_ptr<InstallModel::IProduct> product,
    std::shared_ptr<Nembra> manifest, std::shared_ptr<const IInstallDelta> installDelta,
    std::shared_ptr<IInstallModelManager> modelManager, std::shared_ptr<IProcessedInstallState> currentState,
    std::shared_ptr<IProcessedInstallState> targetState, InstallMode installMode, bool skipDUSequence) {
    auto impl = std::make_shared<Impl>();
    // Must come before installData is moved from on the next line.
    impl->userName = GetCurrentUserName(installData);
    impl->installData = std::move(installData);
    impl->product = std::move(product);
    impl->manifest = std::move(manifest);
    impl->installDelta = std::move(installDelta);
    impl->modelManager = std::move(modelManager);
    impl->currentState = std::move(currentState);
    impl->targetState = std::move(targetState);
    impl->installMode = static_cast<std::int32_t>(installMode);
    impl->skipDUSequence = skipDUSequence;
    return std::make_shared<InstallTransactionRunner>(impl);
}

std::shared_ptr<InstallTransactionRunner> InstallTransactionRunner::Recover(
    std::shared_ptr<Nembra> manifest, std::shared_ptr<InstallData> installData,
    std::shared_ptr<IInstallModelManager> modelManager) {
    const auto info = manifest->GetLastTransactionInfo();
    if (!info) {
        // A run stopped after its commit or abandonment landed but before the inventory was
        // rewritten leaves it naming a transaction in progress: rewrite it from the installed
        // state (the working manifest is emptied after each commit and abandonment).
        manifest->WriteInstalledInventory();
        return nullptr;
    }
    // The delta is not read back but computed again from the current state, the working state and
    // the recorded ids of reinstalled DUs, so all three are gathered first.
    auto currentState = manifest->GetCurrentProcessedInstallState(false);
    auto targetState = manifest->GetWorkingProcessedInstallState();
    const auto reinstalled = manifest->GetReinstalledDUIds(info->transactionId);

    // The target state is asked first. A product that the transaction removes may have no folder
    // there, so the current state is the second source.
    std::wstring productFolder = targetState ? targetState->GetDUFolder(info->productId) : std::wstring();
    if (productFolder.empty() && currentState) productFolder = currentState->GetDUFolder(info->productId);
    INSTALL_ASSERT_MSG(!productFolder.empty(), L"No DUFolder for product du: " + info->productId.w_str());
    auto product = modelManager->GetProductModel(productFolder);
    // Refuse does not return, so the product is non-null from here on.
    if (!product)
        Refuse(L"Cannot resume transaction " + info->transactionId + L": no product model of " +
               info->productId.w_str() + L" could be loaded from " + productFolder);

    std::wstring coordinatesText;
    bool isInstall = false, isForward = true, done = false;
    // False means that no sequence element was recorded; the out parameters are then ignored and
    // the starting point is worked out from the delta.
    const bool hasElement = manifest->GetLastTransactionElement(coordinatesText, isInstall, isForward, done);
    auto delta = InstallCalculator::CalculateDelta(currentState, targetState, reinstalled, true);

    auto impl = std::make_shared<Impl>();
    if (hasElement) {
        impl->resumeCoordinates = StringToCoordinates(coordinatesText);
        impl->isInstall = isInstall;
        impl->isForward = isForward;
        impl->done = done;
    } else {
        const auto uninstallDUs = delta->GetDUsToUninstall();
        // Without DUs to uninstall the run starts directly at the install phase, at coordinate 0;
        // otherwise it starts at the uninstall phase, as a fresh run does.
        impl->isInstall = !uninstallDUs || uninstallDUs->empty();
        impl->isForward = true;
        impl->done = false;
        impl->resumeCoordinates = {0};
    }
    InstallLog::Info("Recovered transaction data.");
    InstallLog::Info(L"  Resume coordinates: " + (hasElement ? coordinatesText : std::wstring(L"0")));
    InstallLog::Info(std::wstring(L"  isInstall: ") + Bool(impl->isInstall) + L"  done: " + Bool(impl->done) +
                     L"  isForward: " + Bool(impl->isForward));
    if (reinstalled && !reinstalled->empty()) {
        InstallLog::Info("  Repair DUs:");
        for (const auto& id : *reinstalled) InstallLog::Info(L"    " + id.w_str());
    }
    impl->installData = std::move(installData);
    impl->product = std::move(product);
    impl->manifest = std::move(manifest);
    impl->installDelta = std::move(delta);
    impl->modelManager = std::move(modelManager);
    impl->currentState = std::move(currentState);
    impl->targetState = std::move(targetState);
    // Marks the runner as recovered: Run then skips registration and the user check, and
    // ExecutePhase may fall back to the bank recorded at registration.
    impl->installMode = static_cast<std::int32_t>(InstallMode::Unknown);
    // The user is the one who registered the transaction, not the one running the recovery.
    impl->userName = info->installUserId;
    impl->transactionId = info->transactionId;
    impl->skipDUSequence = false;
    return std::make_shared<InstallTransactionRunner>(impl);
}

bool InstallTransactionRunner::Run(const std::shared_ptr<IProgressMonitor>& monitor) { return impl_->Run(monitor); }
// Takes effect only if called before Run reaches its commit or abandonment; from then on deleting
// the record is the caller's task.
void InstallTransactionRunner::LeaveTransactionRecordToCaller() { impl_->leaveRecordToCaller = true; }
std::wstring InstallTransactionRunner::GetUserName() const { return impl_->userName; }
// Returns the product model itself, not its id.
std::shared_ptr<InstallModel::IProduct> InstallTransactionRunner::GetProductId() const { return impl_->product; }
std::shared_ptr<const IInstallDelta> InstallTransactionRunner::GetInstallDelta() const { return impl_->installDelta; }
std::shared_ptr<IProcessedInstallState> InstallTransactionRunner::GetTargetState() const { return impl_->targetState; }

// Returns true after a commit and false after an abandonment; a refusal throws. The checks come
// first, so that a fresh transaction is registered only once its root, user, cache and needed
// bundles are known to be there.
bool InstallTransactionRunner::Impl::Run(const std::shared_ptr<IProgressMonitor>& monitor) {
    const std::wstring installDir = installData->GetPropBank()->getValue(kInstallDirId);
    if (!IsAbsoluteRoot(installDir))
        Refuse(L"Install transaction refused: the install root \"" + installDir + L"\" is not an absolute path.");
    // The folder paths built further down append to this root without adding a separator.
    const std::wstring installRoot = PathUtil::AddTrailingBackslash(installDir);
    const bool recovered = installMode == static_cast<std::int32_t>(InstallMode::Unknown);
    if (!recovered && userName.empty())
        Refuse(L"Install transaction refused: the current user could not be read, so the transaction could not be "
               L"resumed by its user.");

    const auto installDUs = installDelta->GetDUsToInstall();
    const auto uninstallDUs = installDelta->GetDUsToUninstall();
    const auto specials = installData->GetPropBankWithSpecials();
    const UserErrorSettings settings(specials->getValue(L"$isSilent"), specials->getValue(L"$zavrel$folder"),
                                     installData->GetLogsFolder(), specials->getValue(L"$debug"));
    const ObjectModel objectModel = ObjectModel::FromString(product->getDefaultObjectModel());
    // Either id set may be null, which counts as no DUs.
    const auto [uninstallUnits, installUnits] =
        SplitPhaseUnits(installDUs ? installDUs->size() : 0, uninstallDUs ? uninstallDUs->size() : 0);
    const auto strings = installData->GetStringResolver();

    auto main = SubProgressMonitor::Create(monitor, Text(strings, L"framework.StartInstallDriver"), kMainUnits);
    const RootSequences rootSequences =
        CalculateRootSequences(installDelta, currentState, targetState, objectModel, modelManager);
    const auto cache = InstallCache::GetInstance();
    if (!cache->InitializeCachePath(installRoot))
        Refuse(L"Install transaction refused: the install cache of \"" + installRoot + L"\" cannot be created.");
    if (!cache->CheckForMissingDUBundles(rootSequences.uninstallSequencedDUs, currentState, modelManager,
                                         installData->GetBootstrapperFolder()))
        Refuse(L"Install transaction refused: DU bundles the transaction needs are missing.");

    if (recovered) {
        // A recovered transaction is already registered, so the units for that step are taken out
        // of the total instead of being reported as work.
        main->setTotal(main->remainingWork() - kRegistrationUnits);
    } else {
        main->subTask(Text(strings, L"framework.UpdateManifest"));
        // Done for a fresh transaction alone: a recovered one keeps the invocation data of the run
        // it continues.
        RemoveInvocationData(installRoot);
        InstallLog::Info("Checking current processed install state for DU cycles...");
        // Both states are checked before registration, so a cycle that makes the check throw
        // leaves no transaction registered.
        CheckDUCycles(currentState);
        InstallLog::Info("Checking target processed install state for DU cycles...");
        CheckDUCycles(targetState);
        InstallLog::Info("Done checking processed install states for DU cycles.");
        // From here on the manifest knows the transaction, and Recover can rebuild it if the run
        // stops.
        transactionId = manifest->RegisterCurrentTransaction(
            static_cast<InstallMode>(installMode), product->getId(), targetState, installDelta, userName,
            installData->GetPropBank()->getValue(kUILanguageId), installData->GetBasePropBank(), strings, isInstall);
        main->worked(kRegistrationUnits);
        main->subTask(L"");
    }
    INSTALL_ASSERT_MSG(!transactionId.empty(), L"Empty transaction id.");

    bool failed = false;
    bool doneFlag = done;
    // Runs one phase inside its own slice of the progress range. With skipDUSequence set nothing
    // is executed and the phase counts as successful, so a forward run goes straight on to the
    // commit.
    auto phase = [&](const wchar_t* taskId, int units, bool install, bool forward, std::vector<std::int32_t> coords,
                     bool resume) {
        main->setTaskName(Text(strings, taskId));
        auto phaseMonitor = main->getSubRange(units);
        bool ok = true;
        if (!skipDUSequence)
            ok = ExecutePhase(rootSequences, installRoot, transactionId, manifest, settings, install, forward,
                              std::move(coords), resume, doneFlag, phaseMonitor);
        // The flag describes the resumed element only; carried into the next phase it would be
        // applied to an element of another sequence.
        doneFlag = false;
        return ok;
    };

    // This phase is skipped when a recovered run had already reached the install phase or was
    // rolling back. If it fails, the install phase has not begun, so the transaction is abandoned
    // at once.
    if (!isInstall && isForward) {
        failed = !phase(L"framework.UninstallDUs", uninstallUnits, false, true, resumeCoordinates, true);
        if (failed) return Abandon(installRoot);
    }
    // Coordinates belong to one sequence. If the uninstall phase ran first in this run, the
    // install phase starts at {0} without resuming; the saved coordinates apply only if the run
    // was recovered in the install phase itself.
    if (isForward)
        failed = !phase(L"framework.InstallDUs", installUnits, true, true,
                        isInstall ? resumeCoordinates : std::vector<std::int32_t>{0}, isInstall);
    // Reached only by a recovered run that stopped while rolling back the install. Undoing an
    // install removes DUs, hence the uninstall text, but the progress share is still that of the
    // install phase.
    if (isInstall && !isForward)
        failed = phase(L"framework.UninstallDUs", installUnits, true, false, resumeCoordinates, true) || failed;
    // Entered after a failed install phase and by each run recovered during a rollback. It
    // reverses the uninstall sequence, which puts the removed DUs back, hence the install text.
    if (failed || !isForward) {
        // Only a run recovered inside this very rollback has coordinates that fit it. After a
        // failed install the rollback gets an empty list and no resume flag.
        const bool resumeHere = !isInstall && !isForward;
        // The phase call stands before the || so that an earlier failure cannot short-circuit the
        // rollback away. A rollback phase returns true, which makes failed true here: a
        // transaction that was rolled back ends in Abandon and does not reach the commit.
        failed = phase(L"framework.InstallDUs", uninstallUnits, false, false,
                       resumeHere ? resumeCoordinates : std::vector<std::int32_t>{}, resumeHere) ||
                 failed;
        if (failed) return Abandon(installRoot);
    }

    // Commit.
    main->setTaskName(Text(strings, L"framework.InstallFinalize"));
    main->subTask(L"");
    std::set<RevisionedID> keep = GetTransactionKeepSet(product, currentState, targetState, modelManager);
    // The product's own id is added by hand, so it is protected from pruning even when the
    // computed set comes back empty.
    keep.insert(product->getId());
    manifest->UpdateDUProperties(installData->GetPropBank(), uninstallDUs, targetState,
                                 installData->GetPropertyAttributeProvider());
    main->worked(kPropertyUnits);
    manifest->CommitCurrentTransaction(transactionId, installDelta, strings, product);
    auto pruneMonitor = main->getSubRange(kPruneUnits);
    // The committed state, read anew: the DUs this transaction installed are its entries' DUs,
    // so pruning never removes them.
    const auto committed = manifest->GetCurrentProcessedInstallState(true);
    // The transaction is already committed at this point, so files that could not be removed are
    // logged and the result stays true.
    if (!cache->PruneDUs(committed, keep, pruneMonitor, strings))
        InstallLog::Error("PruneDUFiles: failed to remove some files.");
    pruneMonitor->done();
    main->subTask(L"");
    RemoveInvocationData(installRoot);
    // The record of the transaction in progress goes last: a run stopped before is still
    // recorded, and the next run finishes the pruning and the rest.
    if (!leaveRecordToCaller) DeleteLastTransactionRecord(product->getInstalliverseId());
    main->done();
    return true;
}

// Ends the transaction without a commit. As after a commit, the record goes last, so a run stopped
// earlier in these steps is still recorded. It returns false so that Run can pass the result
// straight on.
bool InstallTransactionRunner::Impl::Abandon(const std::wstring& installRoot) {
    manifest->AbandonCurrentTransaction();
    RemoveInvocationData(installRoot);
    if (!leaveRecordToCaller) DeleteLastTransactionRecord(product->getInstalliverseId());
    return false;
}

// Runs one sequence in one direction: it picks the sequence, prepares the property banks in
// installData, lets the executor work and, going forward, adds the output to the base bank for the
// next phase. False means that a forward execution gave no output; a rollback returns true
// whatever came of it.
bool InstallTransactionRunner::Impl::ExecutePhase(const RootSequences& rootSequences, const std::wstring& installRoot,
                                                  const std::wstring& transactionId,
                                                  const std::shared_ptr<Nembra>& manifest,
                                                  const UserErrorSettings& settings, bool install, bool forward,
                                                  std::vector<std::int32_t> coordinates, bool resume, bool elementDone,
                                                  const std::shared_ptr<IProgressMonitor>& monitor) {
    InstallLog::Debug(std::wstring(L"** ") + (forward ? L"EXECUTE" : L"ROLLBACK") + L" " +
                      (install ? L"INSTALLING" : L"UNINSTALLING") + L" DUs...");
    const auto& sequence = install ? rootSequences.installSequence : rootSequences.uninstallSequence;
    const auto& phaseDUs = install ? rootSequences.installSequencedDUs : rootSequences.uninstallSequencedDUs;
    // Leaves before any bank is touched: an empty phase records no properties and does not set
    // phaseBankSet, which the fallback for resumed transactions below relies on.
    if (!sequence || !sequence->getChildElements() || sequence->getChildElements()->empty()) {
        InstallLog::Debug("  ...nothing to do...");
        return true;
    }
    SequenceDump::DumpSequence(sequence);
    // Install and uninstall get separate folders under the transaction's id, so the data of the
    // two phases does not mix.
    const std::wstring invocationFolder = installRoot + L"InstallData\\InvocationData\\" + transactionId + L"\\" +
                                          (install ? L"install" : L"uninstall") + L"\\";
    // A rollback needs the recorded progress even when it is not resumed itself, since it has to
    // know what the forward phase did. Only a forward phase that starts from scratch gets new
    // data.
    const auto resumeData = (resume || !forward)
                                ? RecoverResumeData(sequence, install, forward, elementDone, coordinates, manifest)
                                : DUSequenceExecutor::CreateResumeData(sequence);
    auto refIds = std::make_shared<std::set<RefID>>();
    for (const auto& du : *phaseDUs) refIds->insert(du.GetRefID());
    // DUs to install are described by the target state, DUs to uninstall by the current one, so
    // the index follows the phase.
    const auto duIndex = (install ? targetState : currentState)->GetDUIndex();
    std::shared_ptr<IPropertyResolver> resolver = install
                                                      ? std::make_shared<PropertyResolver>(duIndex, product)
                                                      : installData->GetBaseStatePropertyResolver();
    // Covers an uninstall for which installData holds no base-state resolver; the one built here
    // uses the current state's index.
    if (!resolver) resolver = std::make_shared<PropertyResolver>(duIndex, product);

    const auto defaults = GetDefaultProperties(std::make_shared<std::set<RevisionedID>>(*phaseDUs), product, duIndex,
                                               resolver);
    const auto cached = manifest->LoadCachedDUProperties(refIds);
    // These setters change the installData shared by both phases, so each phase replaces the
    // defaults, cached values and attributes of the one before.
    installData->SetDefaultPropBank(defaults);
    installData->SetCachedPropBank(cached);
    const auto attributes = CreatePropertyAttributeProvider(product, duIndex, resolver);
    installData->SetPropertyAttributeProvider(attributes);
    InstallLog::Debug("Default properties:");
    PropertyUtil::DumpPropertyBank(defaults, attributes);
    InstallLog::Debug("Cached properties:");
    PropertyUtil::DumpPropertyBank(cached, attributes);

    auto preExecute = manifest->GetPreExecuteProperties(install);
    const auto holdsProperties = [](const std::shared_ptr<IPropertyBank>& bank) {
        const auto ids = bank ? bank->getPropertyIds() : nullptr;
        return ids && !ids->empty();
    };
    // An empty bank counts as not recorded, just like a missing one.
    bool recorded = holdsProperties(preExecute);
    if (!recorded && install && installMode == static_cast<std::int32_t>(InstallMode::Unknown) && !phaseBankSet) {
        // A resumed transaction whose install phase comes first here and never recorded its
        // bank: the run that registered it stopped before the phase's first element, and the
        // uninstall phase had nothing to do. The phase starts from that run's bank as the
        // registration recorded it (under the uninstall phase), not from this run's properties;
        // it is the phase's own record from now on.
        const auto registered = manifest->GetPreExecuteProperties(false);
        if (holdsProperties(registered)) {
            preExecute = registered;
            recorded = true;
            manifest->CachePreExecuteProperties(registered, true);
        }
    }
    // A recorded bank replaces the current one, so a resumed phase or a rollback sees the
    // properties its phase began with and not the output that later steps chained on. Without a
    // record, the current bank is saved now, before the first element runs, for such a later run.
    if (recorded)
        installData->SetBasePropBank(preExecute);
    else
        manifest->CachePreExecuteProperties(installData->GetBasePropBank(), install);
    phaseBankSet = true;

    const auto tracker = std::make_shared<SequenceExecutionTracker>(!install, manifest);
    const auto output = DUSequenceExecutor::Execute(resumeData, forward, invocationFolder, installData, resolver,
                                                    duIndex, settings, tracker, monitor);
    if (!forward) return true;
    if (!output) return false;
    // This is how the install phase comes to see what the uninstall phase produced; the chained
    // bank is also the one that UpdateDUProperties reads at commit.
    installData->SetBasePropBank(ChainedPropertyBank::Create(installData->GetBasePropBank(), output));
    return true;
}

// Works out which DUs pruning must spare. It reduces an install state to the products that matter
// to this transaction, processes the result again and collects the DUs its install entries
// require. Run calls it before the commit, with the states the transaction started from and aims
// at.
std::set<RevisionedID> GetTransactionKeepSet(const std::shared_ptr<InstallModel::IProduct>& product,
                                             const std::shared_ptr<IProcessedInstallState>& currentState,
                                             const std::shared_ptr<IProcessedInstallState>& targetState,
                                             const std::shared_ptr<IInstallModelManager>& modelManager) {
    const RevisionedID productId = product->getId();
    const ResolvedID productResolved = productId.GetResolvedID();
    const auto currentIds = currentState->GetRevisionedDUIds();
    bool installed = false;
    // Compares resolved ids, so another revision of the product also counts as installed.
    for (const auto& id : *currentIds)
        if (id.GetResolvedID() == productResolved) installed = true;

    std::shared_ptr<IInstallState> state;
    // A product new to the machine needs only its own entry, taken from the target state because
    // the current one does not have it.
    if (!installed) {
        const InstallEntry entry = InstallStateMigrator::MakeProductInstallEntry(*product);
        state = InstallStateMigrator::FilterToInstallEntry(targetState, entry.id);
    } else {
        std::shared_ptr<IProcessedInstallState> reference = currentState;
        // If the current state holds the product in another revision only, as when revision 1 is
        // being replaced by revision 2, the target state is the one that must describe it.
        if (currentIds->count(productId) == 0) {
            reference = targetState;
            const auto targetIds = targetState->GetRevisionedDUIds();
            INSTALL_ASSERT_MSG(targetIds->count(productId) != 0,
                               L"Could not find current product revision in current or target install state.");
        }
        // Kept are the products whose enabled entries hold the transaction's product DU: the
        // product itself and every other product that holds it, except a patch none of whose
        // patch instances names it.
        const auto enabled = reference->GetEnabledInstallEntries();
        std::map<std::wstring, ResolvedID> entryProducts;
        for (const auto& entry : *enabled) entryProducts.emplace(entry.id, entry.productDU);
        std::map<ResolvedID, RevisionedID> resolvedToRevisioned;
        const auto referenceIds = reference->GetRevisionedDUIds();
        for (const auto& id : *referenceIds) resolvedToRevisioned.emplace(id.GetResolvedID(), id);
        std::set<ResolvedID> kept;
        const auto haves = reference->GetInstallEntryDUHaveInfos(productResolved);
        for (const auto& have : *haves) {
            const auto entry = entryProducts.find(have.first);
            // Entries that are not enabled are missing from the map and cannot keep a product.
            if (entry == entryProducts.end()) continue;
            const ResolvedID& ieProduct = entry->second;
            const auto revision = resolvedToRevisioned.find(ieProduct);
            INSTALL_ASSERT_MSG(revision != resolvedToRevisioned.end(),
                               L"Install entry not found in install state: " + ieProduct.w_str());
            const std::wstring folder = reference->GetDUFolder(revision->second);
            INSTALL_ASSERT_MSG(!folder.empty(),
                               L"Could not find folder for ie with revisioned id: " + revision->second.w_str());
            const auto model = modelManager->GetProductModel(folder);
            INSTALL_ASSERT_MSG(model, L"Could not parse product model from folder: " + folder);
            // The product is exempt from the patch test, so it is not dropped for failing to name
            // itself.
            if (ieProduct.w_str() != productResolved.w_str() &&
                InstallStateMigrator::IsDUOutsidePatchInstances(model, productResolved))
                continue;
            kept.insert(ieProduct);
        }
        // Every other product is left out of the computation; a language pack stays exactly
        // when its core product is kept. Removing a core product takes its language packs
        // along, so an entry already gone is passed over.
        state = reference;
        // Walks the entries of the unreduced reference while state is replaced, so removals do not
        // disturb the loop.
        for (const auto& entry : *enabled) {
            const ResolvedID& r = entry.productDU;
            if (kept.count(r) != 0) continue;
            if (r.Locale() != L"core" && kept.count(LangPackUtil::GetCoreID(r)) != 0) continue;
            // Read again on each pass, because an earlier removal may have taken this entry along.
            const auto left = state->GetEnabledInstallEntries();
            const bool present = std::any_of(left->begin(), left->end(),
                                             [&](const InstallEntry& e) { return e.productDU.w_str() == r.w_str(); });
            if (present) state = InstallStateMigrator::RemoveProduct(state, r, modelManager);
        }
    }
    const auto processed = GetProcessedInstallState(state, modelManager, false, NoFinalizationCache, L"");
    std::set<RevisionedID> keep;
    // Without a processed state the set stays empty, and the caller has to add whatever must
    // survive in any case.
    if (processed) keep = FeatureUtil::GetRequiredDUsOfInstallEntries(product, processed->GetDUIndex()).first;
    return keep;
}
