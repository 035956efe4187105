// PreTransactionBench.cpp — the engine's work before and after an install transaction on
// generated packages of 1,000, 10,000 and 100,000 property-only DUs, so that the growth per
// decade of DUs reads straight off the output (time at 10k over time at 1k, and 100k over 10k;
// linear growth is 10x).
//
// The packages, written once per size under a temporary system root:
//   - C:\pkg<N>\: one product (revision 1) whose ten features each hold one instance of a
//     tenth of the DUs; every DU but the first requires the DU at half its number (a binary
//     tree of requirements: as many edges as vertices) and sets one property at the top of its
//     install sequence. Its German language pack (langs\de\) holds a localized DU for every
//     tenth DU, each requiring its core DU;
//   - C:\upd<N>\: revision 2 of the product, in which every tenth DU is at revision 2; the same
//     language pack.
//
// The pipelines run the engine's steps in the order of a run (the install phase of the driver,
// the transaction runner), with the installer log written to a file at the engine's level, as a
// run writes it; each step's time is a counter of its own (milliseconds per iteration):
//   - BM_InstallPipeline: a fresh install with the language pack selected, on a root whose
//     install cache already holds every DU (the copying itself is left out);
//   - BM_UpdatePipeline: the update of that install (installed manifest present) to the
//     package of revision 2, whose cache also holds the new revisions.
// Before the transaction ("pre_ms"): model load, manifest, current state, feature tree, target
// state (calculator, processed state, variant check), delta, the target moved onto the cache,
// root sequences, bundle check, cycle checks and the registration. The DU phases are left out:
// their element bookkeeping is bound by its commits (TransactionRunnerBench); their output, one
// property per DU, is put into the bank untimed. After the transaction ("after_ms"): the keep
// set, the DU properties, the commit (with the inventory), the committed state and pruning of
// the runner, then the driver's steps: current state, finalisation file, the installed-DU check,
// pruning, caching policy and the errors-and-warnings scan of the log.
//
// Single steps on the install's models, already loaded:
//   - BM_TargetStateAndDelta: the target install state with the language pack, processed, and
//     the delta;
//   - BM_RootSequences: the DU activation and ordering into both root sequences;
//   - BM_DUCycleCheck: the dependency graph of the target state with its cycle check.
// Every benchmark checks its result (DUs in the target state, properties in the install
// sequence, committed DUs, pruned revisions). Making the packages and roots of 100,000 DUs
// takes minutes: ZAVREL_PRETRANSACTION_ROOT names a folder that keeps them between runs.
#include "state/EnableAllFeatureInfoProvider.h"

#include <zavrel/core/InstallMode.h>
#include <zavrel/core/cache/InstallCache.h>
#include <zavrel/core/installiverse/InstallRootPaths.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ISeedElement.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/runner/InstallTransactionRunner.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/DUOrdering.h>
#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/state/TargetInstallStateCalculator.h>
#include <zavrel/core/state/ZavrelValidation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>

#include <TempSystemRoot.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFeatures = 10;
constexpr int kLocalizedEvery = 10;  ///< one DU in ten has a German language-pack DU
constexpr int kUpdatedEvery = 10;    ///< the update raises one DU in ten to revision 2
const std::wstring kSuite = L"p.suite-4.0";
const std::wstring kEngineFolder = L"C:\\Zavrel\\";
const std::wstring kLogFile = L"C:\\Logs\\zavrel.log";

std::wstring Number(int n) { return std::to_wstring(n); }
/// The media of revision 1 and of the update, per size.
std::wstring Media(int count) { return L"C:\\pkg" + Number(count) + L"\\"; }
std::wstring UpdateMedia(int count) { return L"C:\\upd" + Number(count) + L"\\"; }
std::wstring ProductFolder(const std::wstring& media) { return media + L"dunit\\p-1.0-core-nu\\"; }
/// The install roots: one that stays fresh (its cache filled once) and one holding the install.
std::wstring FreshRoot(int count) { return L"C:\\Fresh" + Number(count) + L"\\"; }
std::wstring InstalledRoot(int count) { return L"C:\\Installed" + Number(count) + L"\\"; }

std::string duName(int n, const char* locale = "core") { return "gen.du" + std::to_string(n) + "-1.0-" + locale + "-nu"; }
std::string duRef(int n, const char* locale = "core") { return "gen.du" + std::to_string(n) + "-1.0-" + locale; }

std::string productSeed(const std::string& id, const char* type, const std::string& revision, const std::string& features) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"" + id + "\" type=\"" + type +
           "\" revision=\"" + revision +
           "\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"p\" installiverseId=\"p.suite-4.0\" "
           "minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\">" +
           features + "</feature></product><productSequence/><productSequence/><productSequence/></productSeed>\n";
}

std::string duSeed(const std::string& id, int revision, const std::string& required, const std::string& ref) {
    std::string seed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"" + id + "\" revision=\"" +
                       std::to_string(revision) + "\" schemaVersion=\"4\" sizeInCache=\"1\">";
    if (!required.empty()) seed += "<requiredDeploymentUnit ref=\"" + required + "\"/>";
    return seed + "</deploymentUnit><properties><propertyDeclaration id=\"P\" defaultValue=\"v\"/></properties><install>"
                  "<property id=\"" + ref + "$P\" value=\"set\"/></install><uninstall/></duseed>\n";
}

/// Writes a package of `count` DUs below `media`: the product at `revision`, each DU at the
/// revision `revisionOf` gives, and the German language pack.
template <typename RevisionOf>
void WritePackage(const std::wstring& media, int count, int revision, RevisionOf revisionOf) {
    const fs::path host = platform::toHostPath(media);
    std::string features;
    const int perFeature = count / kFeatures;
    for (int f = 0; f < kFeatures; ++f) {
        features += "<feature id=\"f" + std::to_string(f) + "\"><instance id=\"i" + std::to_string(f) +
                    "\" installType=\"product\">";
        for (int n = f * perFeature; n < (f + 1) * perFeature; ++n)
            features += "<deploymentUnitRef ref=\"" + duRef(n) + "\" defaultObjectModel=\"nu\"/>";
        features += "</instance></feature>";
    }
    testsupport::writeFile(host / "dunit" / "p-1.0-core-nu" / "product.seed.xml",
                           productSeed("p-1.0-core-nu", "core", std::to_string(revision), features));
    for (int n = 0; n < count; ++n)
        testsupport::writeFile(host / "dunit" / duName(n) / "seed.xml",
                               duSeed(duName(n), revisionOf(n), n > 0 ? duRef((n - 1) / 2) : "", duRef(n)));

    const fs::path langs = host / "langs" / "de" / "dunit";
    std::string localized = "<feature id=\"de\"><instance id=\"i.de\" installType=\"product\">";
    for (int n = 0; n < count; n += kLocalizedEvery)
        localized += "<deploymentUnitRef ref=\"" + duRef(n, "de") + "\" defaultObjectModel=\"nu\"/>";
    localized += "</instance></feature>";
    testsupport::writeFile(langs / "p-1.0-de-nu" / "product.seed.xml", productSeed("p-1.0-de-nu", "de", "1", localized));
    for (int n = 0; n < count; n += kLocalizedEvery)
        testsupport::writeFile(langs / duName(n, "de") / "seed.xml", duSeed(duName(n, "de"), 1, duRef(n), duRef(n, "de")));
}

int LocalizedDUs(int count) { return (count + kLocalizedEvery - 1) / kLocalizedEvery; }
/// The DUs of a target: every DU, its localized ones and the two products.
std::size_t TargetDUs(int count) { return static_cast<std::size_t>(count + LocalizedDUs(count) + 2); }
bool IsUpdated(int n) { return n % kUpdatedEvery == 0; }

/// The run's data: engine and media folders, the user, the install root and the log folder.
std::shared_ptr<InstallData> MakeInstallData(const std::wstring& media, const std::wstring& root) {
    auto installData = std::make_shared<InstallData>(kEngineFolder, media, nullptr);
    auto specials = std::make_shared<BasicPropertyBank>();
    specials->setValue(L"$user.name", L"user");
    specials->setValue(L"$zavrel$folder", kEngineFolder);
    installData->SetSpecialPropBank(specials);
    installData->SetLogsFolder(root + L"InstallData\\logs\\");
    installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", root);
    return installData;
}

/// The number of property elements in a root sequence's own list (where the DUs put theirs).
std::size_t CountProperties(const std::shared_ptr<InstallModel::IRootSequence>& sequence) {
    std::size_t properties = 0;
    for (const auto& element : *sequence->getChildElements()) {
        if (element && element->GetType() == InstallModel::SeedElementType::PropertyElement) ++properties;
    }
    return properties;
}

/// Removes the regular files directly in the root's InstallData folder (the manifests, the
/// inventory, the finalisation file), leaving the install cache.
void RemoveManifestFiles(const std::wstring& root) {
    const fs::path folder = platform::toHostPath(root + L"InstallData\\");
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.is_regular_file()) fs::remove(entry.path(), ignored);
}

/// Copies the regular files directly in one folder into another (made when missing).
void CopyFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
}

/// Accumulated time per step, reported as counters in milliseconds per iteration.
class StepClock {
public:
    /// Ends the step running (if any) and starts `name`.
    void Start(const char* name) {
        Stop();
        current_ = name;
        started_ = std::chrono::steady_clock::now();
    }
    /// Ends the step running.
    void Stop() {
        if (!current_) return;
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - started_;
        totals_[current_] += spent.count();
        current_ = nullptr;
    }
    void Report(benchmark::State& state, const std::vector<const char*>& pre, const std::vector<const char*>& after) const {
        const auto sum = [&](const std::vector<const char*>& steps, const char* counter) {
            double total = 0;
            for (const char* step : steps) {
                const auto found = totals_.find(step);
                const double ms = found == totals_.end() ? 0.0 : found->second;
                state.counters[step] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
                total += ms;
            }
            state.counters[counter] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
        };
        sum(pre, "pre_ms");
        sum(after, "after_ms");
    }

private:
    std::map<std::string, double> totals_;
    const char* current_ = nullptr;
    std::chrono::steady_clock::time_point started_;
};

const std::vector<const char*> kPreSteps = {"load",      "manifest", "current",   "features",  "target",
                                            "delta",     "migrate",  "sequences", "bundles",   "cycles",
                                            "register"};
const std::vector<const char*> kAfterSteps = {"keep",     "properties", "commit",  "committed", "prune1",
                                              "current2", "finfile",    "check",   "prune2",    "policy",
                                              "scan"};

/// The log of the run: a file at the engine's level, the keyword file in the engine folder.
void OpenLog() {
    std::error_code ignored;
    const fs::path log = platform::toHostPath(kLogFile);
    fs::remove(log, ignored);
    fs::create_directories(log.parent_path(), ignored);
    InstallLog::AddFileLogTarget(kLogFile, false, kEngineFolder, InstallLog::LogLevel::Debug);
}

/// What one pipeline run reports for its checks.
struct PipelineResult {
    std::size_t targetDUs = 0;
    std::size_t installed = 0;
    std::size_t propertiesSequenced = 0;
    std::size_t toInstall = 0;
    std::size_t toUninstall = 0;
    std::size_t cachedProperties = 0;
    bool registered = false;
};

/// One run of the engine's steps before and after the transaction on `root` from `media`:
/// the install (nothing installed yet) or the update (the root holds an install).
PipelineResult RunPipeline(const std::wstring& media, const std::wstring& root, bool update, StepClock& clock,
                           benchmark::State& state) {
    PipelineResult result;
    const auto installData = MakeInstallData(media, root);
    const auto cache = InstallCache::GetInstance();
    const auto monitor = CreateSilentProgressMonitor();
    const std::wstring installDataFolder = root + L"InstallData\\";
    const std::wstring cacheFolder = InstallRootPaths::GetInstallCacheDir(root);
    state.ResumeTiming();

    clock.Start("load");
    const auto models = std::make_shared<InstallModelManager>();
    const auto product = models->GetProductModel(ProductFolder(media));

    clock.Start("manifest");
    if (!cache->InitializeCachePath(root)) state.SkipWithError("cache root");
    bool existed = false;
    auto manifest = InstalliverseHelper::OpenManifest(root, installData, models, kSuite, existed, false);
    if (!manifest->ConvertToLatestSchema()) state.SkipWithError("schema");

    clock.Start("current");
    auto current = manifest->GetCurrentProcessedInstallState(true);
    if (update) {
        // The maintenance run's check of the manifest against the state the finalisation file gives.
        const auto computed = GetProcessedInstallState(current, models, false, ReadFinalizationCache, cacheFolder);
        if (!computed || *computed->GetRevisionedDUIds() != *current->GetRevisionedDUIds())
            state.SkipWithError("the finalisation file disagrees with the manifest");
    }

    clock.Start("features");
    const auto rootFeature = product->getRootFeature();
    auto installedFeatures = FeatureUtil::GetInstalledFeatureIds(product->getId().GetResolvedID(), rootFeature, current);
    if (!installedFeatures) installedFeatures = std::make_shared<std::set<std::wstring>>();
    const auto tree = CreateFeatureInfoTree(rootFeature, installedFeatures, std::make_shared<EnableAllFeatureInfoProvider>(),
                                            !update, true);
    tree->SetInstallingState(InstallingState::Install);

    clock.Start("target");
    const auto selected = std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"de"});
    auto target = GetProcessedInstallState(
        TargetInstallStateCalculator::CalculateTargetInstallState(current, product, media + L"dunit\\", tree, media,
                                                                  selected, models),
        models, true, WriteFinalizationCache, installDataFolder);
    (void)ZavrelValidation::CheckTargetStateVariants(target);

    clock.Start("delta");
    const auto delta = InstallCalculator::GetInstallDelta(current, target, tree, true, product);

    clock.Start("migrate");
    target = GetProcessedInstallState(InstallStateMigrator::MigrateDUFolders(target, cacheFolder), models, false,
                                      WriteFinalizationCache, installDataFolder);
    current = manifest->GetCurrentProcessedInstallState(true);

    clock.Start("sequences");
    const auto sequences = CalculateRootSequences(delta, current, target, ObjectModel::_64, models);

    clock.Start("bundles");
    if (!cache->CheckForMissingDUBundles(sequences.uninstallSequencedDUs, current, models, media))
        state.SkipWithError("bundles");

    clock.Start("cycles");
    CheckDUCycles(current);
    CheckDUCycles(target);

    clock.Start("register");
    const std::wstring transaction = manifest->RegisterCurrentTransaction(
        update ? InstallMode::Upgrade : InstallMode::Install, product->getId(), target, delta, L"user", L"en",
        installData->GetBasePropBank(), installData->GetStringResolver(), true);
    clock.Stop();

    // What the DU phases leave: the property each installed DU set, in the bank.
    state.PauseTiming();
    result.targetDUs = target->GetRevisionedDUIds()->size();
    result.propertiesSequenced = CountProperties(sequences.installSequence);
    result.toInstall = delta->GetDUsToInstall()->size();
    result.toUninstall = delta->GetDUsToUninstall()->size();
    result.registered = !transaction.empty();
    const auto bank = installData->GetBasePropBank();
    for (const auto& du : *delta->GetDUsToInstall())
        if (du.w_str().rfind(L"gen.", 0) == 0) bank->setValue(du.GetRefID().w_str() + L"$P", L"set");
    const auto targetIndex = target->GetDUIndex();
    installData->SetPropertyAttributeProvider(
        CreatePropertyAttributeProvider(product, targetIndex, std::make_shared<PropertyResolver>(targetIndex, product)));
    state.ResumeTiming();

    clock.Start("keep");
    std::set<RevisionedID> keep = GetTransactionKeepSet(product, current, target, models);
    keep.insert(product->getId());

    clock.Start("properties");
    manifest->UpdateDUProperties(installData->GetPropBank(), delta->GetDUsToUninstall(), target,
                                 installData->GetPropertyAttributeProvider());

    clock.Start("commit");
    manifest->CommitCurrentTransaction(transaction, delta, installData->GetStringResolver(), product);

    clock.Start("committed");
    const auto committed = manifest->GetCurrentProcessedInstallState(true);

    clock.Start("prune1");
    if (!cache->PruneDUs(committed, keep, monitor, installData->GetStringResolver())) state.SkipWithError("prune");

    clock.Start("current2");
    current = manifest->GetCurrentProcessedInstallState(true);

    clock.Start("finfile");
    if (!MoveDuFinalizationInfo(root)) state.SkipWithError("finalisation file");

    clock.Start("check");
    const bool consistent = *manifest->GetManifestInstalledDUIds() == *target->GetRevisionedDUIds();

    clock.Start("prune2");
    if (!cache->PruneDUs(current, {}, monitor, installData->GetStringResolver())) state.SkipWithError("prune");

    clock.Start("policy");
    if (!cache->ApplyDUCachingPolicy(current, monitor, installData, models)) state.SkipWithError("policy");

    clock.Start("scan");
    (void)InstallLog::GetInfoAfterParsingTheFilesSpecifiedInXML(true);
    clock.Stop();

    state.PauseTiming();
    result.installed = consistent ? current->GetRevisionedDUIds()->size() : 0;
    result.cachedProperties = manifest->LoadCachedDUProperties(nullptr)->getPropertyIds()->size();
    manifest.reset();
    InstalliverseHelper::CloseManifestDBs(root);
    return result;
}

/// The packages of one size and the two roots of the pipelines, made once per size.
class Sized {
public:
    explicit Sized(int count) : count_(count) {
        const fs::path made = platform::toHostPath(L"C:\\made" + Number(count));
        if (fs::exists(made)) return;  // a kept system root holds this size already
        WritePackage(Media(count), count, 1, [](int) { return 1; });
        WritePackage(UpdateMedia(count), count, 2, [](int n) { return IsUpdated(n) ? 2 : 1; });
        // The fresh root's cache holds what the install caches. The installed root holds the
        // install, whose manifest and finalisation file are saved aside to start each update
        // from, and its cache also what the update caches.
        Cache(FreshRoot(count), Media(count));
        Cache(InstalledRoot(count), Media(count));
        Install(InstalledRoot(count), Media(count));
        Cache(InstalledRoot(count), UpdateMedia(count));
        CopyFiles(platform::toHostPath(InstalledRoot(count) + L"InstallData\\"), SavedFolder());
        fs::copy_file(FinalizationFile(), SavedFolder() / "cache.config");
        testsupport::writeFile(made, "");
    }

    int count() const { return count_; }

    /// The installed root as the install left it: its manifest files and finalisation file put
    /// back, and the cached revisions an earlier update pruned copied in again.
    void RestoreInstalledRoot() const {
        RemoveManifestFiles(InstalledRoot(count_));
        CopyFiles(SavedFolder(), platform::toHostPath(InstalledRoot(count_) + L"InstallData\\"));
        fs::remove(platform::toHostPath(InstalledRoot(count_) + L"InstallData\\cache.config"));
        fs::copy_file(SavedFolder() / "cache.config", FinalizationFile(), fs::copy_options::overwrite_existing);
        const fs::path media = platform::toHostPath(Media(count_) + L"dunit\\");
        const auto restore = [&](const std::string& name) {
            const fs::path folder = CacheRoot() / name / "1";
            if (!fs::exists(folder)) fs::copy(media / name, folder, fs::copy_options::recursive);
        };
        restore("p-1.0-core-nu");
        for (int n = 0; n < count_; n += kUpdatedEvery) restore(duName(n));
    }

    /// Whether the update's pruning removed revision 1 of the updated DUs and kept revision 2.
    bool UpdatePruned() const {
        for (int n = 0; n < count_; n += kUpdatedEvery)
            if (fs::exists(CacheRoot() / duName(n) / "1") || !fs::exists(CacheRoot() / duName(n) / "2")) return false;
        return true;
    }

private:
    fs::path SavedFolder() const { return platform::toHostPath(L"C:\\saved" + Number(count_) + L"\\"); }
    fs::path CacheRoot() const { return platform::toHostPath(InstallRootPaths::GetInstallCacheDir(InstalledRoot(count_))); }
    fs::path FinalizationFile() const { return CacheRoot() / "DufinalizationInfo.config"; }

    /// Caches every DU of the package's install (with the language pack) in the root.
    static void Cache(const std::wstring& root, const std::wstring& media) {
        const auto models = std::make_shared<InstallModelManager>();
        const auto product = models->GetProductModel(ProductFolder(media));
        InstallStateMigrator::InstanceIdList instances;
        for (int f = 0; f < kFeatures; ++f) instances.push_back(L"i" + Number(f));
        auto state = InstallStateMigrator::AddProduct(EmptyInstallState::GetProcessedInstallState(), product, instances,
                                                      media + L"dunit\\", models);
        const auto languagePack = models->GetProductModel(media + L"langs\\de\\dunit\\p-1.0-de-nu\\");
        state = InstallStateMigrator::AddProduct(state, languagePack, {L"i.de"}, media + L"langs\\de\\dunit\\", models);
        const auto cache = InstallCache::GetInstance();
        if (!cache->InitializeCachePath(root) ||
            cache->CacheDUs(state, CreateSilentProgressMonitor(), nullptr) != CacheDUsResult::Cached)
            throw std::runtime_error("the DUs could not be cached");
    }

    /// Installs the package, language pack selected, into the root through the transaction
    /// runner (without DU phases) and moves the finalisation file into the cache, as a run does.
    void Install(const std::wstring& root, const std::wstring& media) const {
        const auto installData = MakeInstallData(media, root);
        const auto models = std::make_shared<InstallModelManager>();
        const auto product = models->GetProductModel(ProductFolder(media));
        bool existed = false;
        auto manifest = InstalliverseHelper::OpenManifest(root, installData, models, kSuite, existed, false);
        const auto current = manifest->GetCurrentProcessedInstallState(true);
        const auto tree = CreateFeatureInfoTree(product->getRootFeature(), std::make_shared<std::set<std::wstring>>(),
                                                std::make_shared<EnableAllFeatureInfoProvider>(), true, false);
        tree->SetInstallingState(InstallingState::Install);
        const auto selected = std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"de"});
        const auto target = GetProcessedInstallState(
            InstallStateMigrator::MigrateDUFolders(
                TargetInstallStateCalculator::CalculateTargetInstallState(current, product, media + L"dunit\\", tree, media,
                                                                          selected, models),
                InstallRootPaths::GetInstallCacheDir(root)),
            models, false, WriteFinalizationCache, root + L"InstallData\\");
        const auto delta = InstallCalculator::GetInstallDelta(current, target, tree, false, product);
        // The run has its attribute provider from the sequences before (the phases would set it).
        installData->SetPropertyAttributeProvider(CreatePropertyAttributeProvider(
            product, target->GetDUIndex(), std::make_shared<PropertyResolver>(target->GetDUIndex(), product)));
        const auto runner = InstallTransactionRunner::Create(installData, product, manifest, delta, models, current, target,
                                                             InstallMode::Install, true);
        if (!runner->Run(CreateSilentProgressMonitor()) || !MoveDuFinalizationInfo(root) ||
            manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds()->size() != TargetDUs(count_))
            throw std::runtime_error("the install did not commit every DU");
        manifest.reset();
        InstalliverseHelper::CloseManifestDBs(root);
    }

    int count_;
};

/// The system root of the packages: a temporary one, or the folder named by
/// ZAVREL_PRETRANSACTION_ROOT, kept with what it holds from one run to the next (making the
/// sizes up to 100,000 DUs takes minutes; remove the folder once the generator changes).
void UseSystemRoot() {
    if (const char* kept = std::getenv("ZAVREL_PRETRANSACTION_ROOT"); kept != nullptr && *kept != '\0') {
        fs::create_directories(kept);
        ::setenv("ZAVREL_SYSTEM_ROOT", fs::absolute(kept).c_str(), 1);
        return;
    }
    static testsupport::TempSystemRoot root;
}

Sized& SizedOf(int count) {
    static const bool rootSet = (UseSystemRoot(), true);
    (void)rootSet;
    static std::map<int, std::unique_ptr<Sized>> sizes;
    auto& sized = sizes[count];
    if (!sized) {
        testsupport::writeFile(platform::toHostPath(kEngineFolder) / "KeywordsToMine.config",
                               "<?xml version=\"1.0\"?>\n<ErrorTextList><ErrorText Value=\"Error:\"/>"
                               "<ErrorText Value=\"UploadDFO Failed\"/></ErrorTextList>\n");
        sized = std::make_unique<Sized>(count);
    }
    return *sized;
}

void BM_InstallPipeline(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Sized& sized = SizedOf(count);
    StepClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveManifestFiles(FreshRoot(count));
        OpenLog();
        const PipelineResult result = RunPipeline(Media(count), FreshRoot(count), false, clock, state);
        InstallLog::close();
        state.ResumeTiming();
        if (!result.registered || result.targetDUs != TargetDUs(count) || result.installed != TargetDUs(count) ||
            result.toInstall != TargetDUs(count) || result.propertiesSequenced != static_cast<std::size_t>(count + LocalizedDUs(count)) ||
            result.cachedProperties != static_cast<std::size_t>(count + LocalizedDUs(count)))
            return state.SkipWithError("the install did not go through whole");
    }
    (void)sized;
    clock.Report(state, kPreSteps, kAfterSteps);
    state.SetComplexityN(count);
}

void BM_UpdatePipeline(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Sized& sized = SizedOf(count);
    StepClock clock;
    const std::size_t updated = static_cast<std::size_t>((count + kUpdatedEvery - 1) / kUpdatedEvery) + 1;  // and the product
    for (auto _ : state) {
        state.PauseTiming();
        sized.RestoreInstalledRoot();
        OpenLog();
        const PipelineResult result = RunPipeline(UpdateMedia(count), InstalledRoot(count), true, clock, state);
        InstallLog::close();
        const bool pruned = sized.UpdatePruned();
        state.ResumeTiming();
        if (!result.registered || result.targetDUs != TargetDUs(count) || result.installed != TargetDUs(count) ||
            result.toInstall != updated || result.toUninstall != updated ||
            result.propertiesSequenced != updated - 1 || !pruned)
            return state.SkipWithError("the update did not go through whole");
    }
    clock.Report(state, kPreSteps, kAfterSteps);
    state.SetComplexityN(count);
}

/// The install's models and states, for the benchmarks of single steps.
struct Steps {
    explicit Steps(int duCount) : count(duCount) {
        (void)SizedOf(count);
        product = manager->GetProductModel(ProductFolder(Media(count)));
        current = EmptyInstallState::GetProcessedInstallState();
        tree = CreateFeatureInfoTree(product->getRootFeature(), std::make_shared<std::set<std::wstring>>(),
                                     std::make_shared<EnableAllFeatureInfoProvider>(), true, false);
        tree->SetInstallingState(InstallingState::Install);
        target = Target();
        delta = InstallCalculator::GetInstallDelta(current, target, tree, false, product);
    }

    std::shared_ptr<IProcessedInstallState> Target() const {
        const auto selected = std::make_shared<const std::set<std::wstring>>(std::set<std::wstring>{L"de"});
        return GetProcessedInstallState(
            TargetInstallStateCalculator::CalculateTargetInstallState(current, product, Media(count) + L"dunit\\", tree,
                                                                      Media(count), selected, manager),
            manager, false, NoFinalizationCache, L"");
    }

    int count;
    std::shared_ptr<IInstallModelManager> manager = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<IProcessedInstallState> current;
    std::shared_ptr<IFeatureInfo> tree;
    std::shared_ptr<IProcessedInstallState> target;
    std::shared_ptr<InstallDelta> delta;
};

Steps& StepsOf(int count) {
    static std::unique_ptr<Steps> steps;
    if (!steps || steps->count != count) {
        steps.reset();
        steps = std::make_unique<Steps>(count);
    }
    return *steps;
}

void BM_TargetStateAndDelta(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Steps& steps = StepsOf(count);
    for (auto _ : state) {
        const auto target = steps.Target();
        const auto delta = InstallCalculator::GetInstallDelta(steps.current, target, steps.tree, false, steps.product);
        if (target->GetRevisionedDUIds()->size() != TargetDUs(count) || delta->GetDUsToInstall()->size() != TargetDUs(count))
            return state.SkipWithError("wrong target state or delta");
    }
    state.SetComplexityN(count);
}

void BM_RootSequences(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Steps& steps = StepsOf(count);
    for (auto _ : state) {
        const auto sequences = CalculateRootSequences(steps.delta, steps.current, steps.target, ObjectModel::_64, steps.manager);
        if (CountProperties(sequences.installSequence) != static_cast<std::size_t>(count + LocalizedDUs(count)))
            return state.SkipWithError("not every DU's property was sequenced");
    }
    state.SetComplexityN(count);
}

void BM_DUCycleCheck(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Steps& steps = StepsOf(count);
    for (auto _ : state) CheckDUCycles(steps.target);  // throws on a cycle
    state.SetComplexityN(count);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int count : {1000, 10000, 100000}) b->Arg(count);
    b->Unit(benchmark::kMillisecond)->Complexity();
}

}  // namespace

// Wall-clock time: the pipelines write the manifests, the log and the cache's files.
BENCHMARK(BM_InstallPipeline)->Apply(Sizes)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UpdatePipeline)->Apply(Sizes)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TargetStateAndDelta)->Apply(Sizes);
BENCHMARK(BM_RootSequences)->Apply(Sizes);
BENCHMARK(BM_DUCycleCheck)->Apply(Sizes);
