// RunState.h — the working data of one engine run, shared by its phases: the start-up
// (RunEngine.cpp), the install-mode phase (RunInstallMode.cpp) and the install phase
// (RunInstallPhase.cpp). Private to the driver.
//
// A run is numbered step by step, and the phases' comments name their steps by those numbers
// (a step's parts as 41.2, a function's own sub-steps as 1., 2. inside it):
//   1-36   start-up: options, log, folders, product, banks, the first product sequence and
//          whether the install root is fixed;
//   37-56  install mode: locks, manifest, pending transaction, install mode, relaunch, features;
//   57-90  install phase: the transaction, its sequences and commit, up to the end of the run;
//   91     the end: the errors and warnings of the logs collected, the run's holdings released.
#pragma once

#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/driver/EngineSpecialProperties.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <zavrel/core/CommandLineParser.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/ProductSequenceExecutor.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/core/ui/UILayer.h>
#include <zavrel/core/util/LinkUtil.h>
#include <zavrel/core/progress/SubProgressMonitor.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class NamedMutex;
}
class ActionDeclarationProvider;
class FeatureInfoFromEngineProvider;
class IProgressMonitor;
class InstallTransactionRunner;

namespace engine_run {

inline constexpr std::int64_t kMinimumLogSpace = 5000000;
inline constexpr const wchar_t* kInstallDirProperty = L"setup.core.prime-4.0-core$InstallDir";
inline constexpr const wchar_t* kRootDirFinalizedProperty = L"_$IsRootDirFinalized";
inline constexpr const wchar_t* kFeaturesProperty = L"_$features";
inline constexpr const wchar_t* kSelectedLanguagePacksProperty = L"_$SelectedLanguagePacks";

/// The run's working data; shared objects live until the run returns.
struct RunState {
    std::shared_ptr<CommandLineParser> options;
    bool debug = false;
    bool cacheFileExists = false;
    std::wstring logFile;
    std::wstring engineFolder;
    std::wstring bootstrapperFolder;
    bool launchedFromInstallRoot = false;
    bool engine32BitOnly = false;
    bool resume = false;
    // The resume flag as the detection of the product's DU folder takes it: set while the run
    // resumes a transaction that the root's manifest records as not committed. A resume whose
    // transaction was committed already (it only finishes what the stopped run left), and every
    // detection once this run's transaction has ended, find the folder as any run on the root.
    bool resumeDetection = false;
    bool resumeAfterCache = false;
    /// A resume after cache whose pages nobody can answer (neither a display nor a script):
    /// its install phase stays silent instead of waiting on them.
    bool unansweredInstallPhase = false;
    bool skipDUSequence = false;
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<InstallModelManager> models;
    std::shared_ptr<IPropertyProvider> setupIni;
    ResolvedID productId;
    std::wstring productDUFolder;
    std::shared_ptr<InstallModel::IProduct> product;        // pProductModel
    std::shared_ptr<InstallModel::IProduct> loadedProduct;  // as loaded
    InstallEntry productEntry;
    bool newDialogs = false;
    std::shared_ptr<const InstallModel::ProductSequenceList> sequences;
    std::wstring installiverseId;
    std::shared_ptr<InstallModel::IProduct> patchProduct;
    std::shared_ptr<InstallModel::DUMapIndex> duIndex;
    std::shared_ptr<IProcessedInstallState> emptyState;
    std::vector<std::shared_ptr<PropertyStackElementList>> pageDeclarations;
    InstallMode finalInstallMode = InstallMode::Unknown;
    // The state the install-mode phase starts from.
    std::wstring earlyInstallDir;
    bool installRootFromRegistry = false;
    bool rootFolderFinalizedBefore2ndSequence = false;
    // The link that stands for a media folder whose path is too long; removed when the run ends.
    LinkUtil mediaLink;
    // This engine was started by another engine, which handed the run over to it.
    bool handedOver = false;
    // The record of a transaction in progress ("LastTransactionPath") as the run found it: an
    // earlier run on that root that did not finish. Empty for a handed-over engine, whose
    // record is its launching engine's.
    std::wstring earlierTransactionRecord;
    // The install root this run recorded as the root of its transaction in progress; the
    // record goes when the run ends, unless a transaction is left unfinished there.
    std::wstring recordedTransactionRoot;

    // Install-mode phase
    // The bank the first product sequence wrote (null when it was skipped for a resume).
    std::shared_ptr<IPropertyBank> firstSequenceBank;
    // The single-engine locks (held while the pointer lives; the installiverse lock first, so
    // that it is given back after the root lock).
    std::shared_ptr<platform::NamedMutex> installiverseLock;
    std::shared_ptr<platform::NamedMutex> rootLock;
    bool manifestExists = false;
    std::shared_ptr<Nembra> manifest;
    std::shared_ptr<IProcessedInstallState> currentState;
    std::shared_ptr<InstallTransactionRunner> pendingRunner;
    // The mode the pending transaction was recorded with (Unknown without one): what the resumed
    // transaction does, for the pages that report it.
    InstallMode pendingTransactionMode = InstallMode::Unknown;
    UpgradeInfo upgradeInfo;
    InstallMode currentInstallMode = InstallMode::Unknown;
    std::shared_ptr<IUILifecycle> uiLifecycle;
    std::shared_ptr<IProgressMonitor> preparationMonitor;
    std::wstring installFolder;
    std::shared_ptr<InstallModel::IDUIndex> targetDUIndex;
    std::shared_ptr<IFeatureInfo> featureTree;
    std::shared_ptr<FeatureInfoFromEngineProvider> featureProvider;
    std::shared_ptr<ActionDeclarationProvider> actionDeclarations;

    // Install phase
    // The install-phase progress and the monitor divided into its steps.
    std::shared_ptr<IProgressMonitor> installProgress;
    std::shared_ptr<SubProgressMonitor> installMonitor;
};

inline bool optionGiven(const RunState& run, OptionIds id) { return run.options->FindOption(id) != nullptr; }

inline std::wstring firstArgument(const RunState& run, OptionIds id) {
    const auto arguments = run.options->FindOption(id);
    return arguments && !arguments->empty() ? arguments->front() : std::wstring();
}

inline bool isSilent(const RunState& run) { return CommandLineOptionUtil::IsSilentRun(*run.options, run.cacheFileExists); }

/// True when two folder texts name the same folder: letter case and one trailing backslash
/// aside.
bool sameFolder(const std::wstring& first, const std::wstring& second);

/// Records `installRoot` as the root of this run's transaction in progress.
void recordTransactionRoot(RunState& run, const std::wstring& installRoot);

/// The end of any run that returns: the record of the transaction in progress that this run
/// made goes, unless the root's manifest holds a transaction that did not finish (the next run
/// resumes it). Never throws: a record that cannot be checked stays.
void forgetTransactionRecord(RunState& run);

/// The engine run record, built from the current state.
inline EngineRunInfo runInfo(const RunState& run) {
    return MakeEngineRunInfo(run.installData, *run.options, run.debug, run.cacheFileExists, false);
}

/// What a phase answers: no value to go on with the next phase, else the run's exit code.
using PhaseEnd = std::optional<int>;

/// The UI special properties of the product, installed as the special bank.
void setUpUIProperties(RunState& run);

/// The UI layer of a product sequence, chosen by the kind of pages and the run.
std::shared_ptr<IUILayer> selectFirstSequenceLayer(const RunState& run);

/// What a UI layer of a product sequence is made from: the product's declarations and the
/// install data's resolvers, bank and string resolver as they stand.
UILayerArguments sequenceLayerArguments(const RunState& run);

/// Steps 1 to 36: options, log, folders, product, banks, the first product sequence and
/// whether the install root is fixed.
PhaseEnd runStartUp(RunState& run, const std::vector<std::wstring>& arguments);

/// Steps 37 to 56: locks, manifest, pending transaction, install mode, relaunch, features.
PhaseEnd runInstallModePhase(RunState& run);

/// Steps 57 to 90: the install phase, up to the end of the run.
PhaseEnd runInstallPhase(RunState& run);

/// The failed actions noted in the install data, as Error lines of the log (the terminal shows
/// them with the log's other errors): whoever started the run must see why it did not end as a
/// plain success. True when there were any.
bool reportFailedActions(const RunState& run);

/// The end of a run that reached its normal end (a final install mode other than Unknown):
/// the log lines matching the configured keywords collected into the errors-and-warnings file,
/// with its closing lines.
void collectErrorsAndWarnings(const RunState& run);

}  // namespace engine_run
