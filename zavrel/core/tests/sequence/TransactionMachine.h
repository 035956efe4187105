// TransactionMachine.h — a small install transaction on a real install root under the current
// system root: a package with a product and a DU of journal actions (the library of test
// actions in the engine folder), the install root's manifests opened through the engine's
// handle, and a run that registers or recovers the transaction, walks its install sequence with
// the DU sequence executor and commits or abandons it. Used by the executor tests and by the
// program the kill test starts (zavrel_core_transaction_child).
#pragma once

#include "sequence/ActionExecutorRegistryReset.h"
#include "sequence/ResultSequences.h"
#include "seed/DUSequences.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/DUSequenceExecutor.h>
#include <zavrel/core/sequence/SequenceExecutionTracker.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/util/PathUtil.h>

#include <platform/HostPath.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace txmachine {

namespace fs = std::filesystem;

inline const std::wstring kEngineFolder = L"C:\\Zavrel\\";
inline const std::wstring kPackage = L"C:\\pkg\\";
inline const std::wstring kDUFolder = L"C:\\pkg\\dunit\\";
inline const std::wstring kRoot = L"C:\\Root";
inline const std::wstring kCache = L"C:\\Root\\InstallData\\InstallCache\\";
inline const std::wstring kInstalliverse = L"p.suite-4.0";
inline const std::wstring kJournalDU = L"test.journal-1.0-core-64";

/// Runs an action by loading the library the data names from the engine folder.
class LibraryExecutor final : public IActionExecutor {
public:
    explicit LibraryExecutor(std::wstring engineFolder) : engineFolder_(std::move(engineFolder)) {}
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override {
        DynamicLibrary library(PathUtil::AddTrailingBackslash(engineFolder_) + *data->GetSourceName(), *data->GetEntryPoint());
        if (!library) return ActionResult::Failed;
        return library.as<ActionEntryPoint>()(std::move(context));
    }

private:
    std::wstring engineFolder_;
};

/// The product's seed: one feature whose instance needs the journal DU.
inline const char* kProductSeed = R"(<?xml version="1.0" encoding="utf-8"?>
<productSeed><product id="p-1.0-core-nu" type="core" revision="1" defaultObjectModel="64" schemaVersion="4" productShortName="p" installiverseId="p.suite-4.0" minimumZavrelVersion="4.0.0.0"><feature id="root"><feature id="f.main"><instance id="i.main" installType="product"><deploymentUnitRef ref="test.journal-1.0-core" defaultObjectModel="64"/></instance></feature></feature></product><productSequence/><productSequence/><productSequence/></productSeed>
)";

/// The journal DU: its install sequence runs the journal action four times with a property
/// element between the second and the third.
inline std::string JournalDUSeed(int actions) {
    std::string seed = R"(<?xml version="1.0" encoding="utf-8"?>
<duseed>
  <deploymentUnit id="test.journal-1.0-core-64" revision="1" schemaVersion="4" sizeInCache="1"/>
  <properties>
    <propertyDeclaration id="Mark" defaultValue=""/>
  </properties>
  <actionDeclaration id="Journal">
    <source name="ZavrelTestActions.dll" type="sharedlib">
      <execute entryPoint="JournalExecute"/>
      <rollback entryPoint="JournalRollback"/>
    </source>
    <param name="Name"/>
    <param name="Result" default=""/>
  </actionDeclaration>
  <actionDeclaration id="Outputs">
    <source name="ZavrelTestActions.dll" type="sharedlib"><execute entryPoint="WriteOutputs"/></source>
    <param name="Value" default="v"/>
    <output id="Out" property="Received"/>
  </actionDeclaration>
  <install>
)";
    for (int i = 0; i < actions; ++i) {
        const std::string name(1, static_cast<char>('a' + i));
        seed += "    <action id=\"Journal\"><arg name=\"Name\" value=\"" + name + "\"/></action>\n";
        if (i == 1) seed += "    <property id=\"Mark\" value=\"after-[Mark]b\"/>\n";
    }
    seed += "  </install>\n  <uninstall>\n    <action id=\"Journal\"><arg name=\"Name\" value=\"u\"/></action>\n"
            "    <action id=\"Outputs\"/>\n  </uninstall>\n</duseed>\n";
    return seed;
}

/// Writes the engine folder (with the library of test actions taken from `buildFolder`) and
/// the package under the current system root.
inline void WritePackage(const fs::path& buildFolder, int actions = 4) {
    const fs::path engine = platform::toHostPath(kEngineFolder);
    fs::create_directories(engine);
    fs::copy_file(buildFolder / "libZavrelTestActions.so", engine / "libZavrelTestActions.so",
                  fs::copy_options::overwrite_existing);
    const fs::path dunit = platform::toHostPath(kDUFolder);
    fs::create_directories(dunit / "p-1.0-core-nu");
    fs::create_directories(dunit / "test.journal-1.0-core-64");
    std::ofstream(dunit / "p-1.0-core-nu" / "product.seed.xml") << kProductSeed;
    std::ofstream(dunit / "test.journal-1.0-core-64" / "seed.xml") << JournalDUSeed(actions);
    // The install cache holds both DUs, as the engine caches them before a transaction runs.
    const fs::path cache = platform::toHostPath(kCache);
    fs::create_directories(cache / "p-1.0-core-nu" / "1");
    fs::create_directories(cache / "test.journal-1.0-core-64" / "1");
    std::ofstream(cache / "p-1.0-core-nu" / "1" / "product.seed.xml") << kProductSeed;
    std::ofstream(cache / "test.journal-1.0-core-64" / "1" / "seed.xml") << JournalDUSeed(actions);
}

/// The second revision of the product and of its DU: on other media (C:\pkg2\dunit\) and, as
/// the engine caches them before the upgrade runs, in the install cache beside the first.
inline void WriteSecondRevision(int actions = 4) {
    std::string product = kProductSeed;
    product.replace(product.find("revision=\"1\""), 12, "revision=\"2\"");
    std::string seed = JournalDUSeed(actions);
    seed.replace(seed.find("revision=\"1\""), 12, "revision=\"2\"");
    const fs::path media = platform::toHostPath(L"C:\\pkg2\\dunit");
    const fs::path cache = platform::toHostPath(kCache);
    for (const fs::path& folder : {media / "p-1.0-core-nu", cache / "p-1.0-core-nu" / "2"}) {
        fs::create_directories(folder);
        std::ofstream(folder / "product.seed.xml") << product;
    }
    for (const fs::path& folder : {media / "test.journal-1.0-core-64", cache / "test.journal-1.0-core-64" / "2"}) {
        fs::create_directories(folder);
        std::ofstream(folder / "seed.xml") << seed;
    }
}

/// The DU's install (or uninstall) sequence as the sequencer would hand it over: a root sequence
/// of result actions (references bound to their declarations) and property elements.
inline std::shared_ptr<InstallModel::IRootSequence> InstallSequenceOf(const InstallModel::IDeploymentUnit& du,
                                                                      bool uninstall = false) {
    const auto iaf = du.getIAFData();
    auto root = std::make_shared<InstallModel::RootSequence>(
        std::make_shared<const RevisionedID>(du.getId()),
        uninstall ? InstallModel::RootSequenceType::Uninstall : InstallModel::RootSequenceType::Install);
    const auto& seed = uninstall ? iaf->uninstallRootSequence : iaf->installRootSequence;
    for (const auto& child : *seed->getChildElements()) {
        if (auto ref = std::dynamic_pointer_cast<InstallModel::IActionRef>(child)) {
            for (const auto& declaration : iaf->actionDeclarations)
                if (*declaration->getId() == *ref->getId())
                    root->GetChildElements()->push_back(std::make_shared<InstallModel::ResultAction>(declaration, ref));
        } else {
            root->GetChildElements()->push_back(child);
        }
    }
    return root;
}

/// Everything one engine run needs for the transaction.
struct Machine {
    Machine() {
        ResetActionExecutorRegistry();
        ActionExecutorRegistry::SetNativeExecutorFactory(
            [](const std::wstring& folder) { return std::make_shared<LibraryExecutor>(folder); });
        manager = std::make_shared<InstallModelManager>();
        product = manager->GetProductModel(kDUFolder + L"p-1.0-core-nu\\");
        du = manager->GetDUModel(kDUFolder + kJournalDU + L"\\", true);
        installData = std::make_shared<InstallData>(kEngineFolder, kPackage, nullptr);
        installData->SetSpecialPropBank(std::make_shared<BasicPropertyBank>());
        installData->SetLogsFolder(L"C:\\Logs\\");
        bool existed = false;
        manifest = InstalliverseHelper::OpenManifest(kRoot, installData, manager, kInstalliverse, existed, false);
    }
    ~Machine() {
        manifest.reset();
        InstalliverseHelper::CloseManifestDBs(kRoot);
        ResetActionExecutorRegistry();
    }

    /// The target of installing the product, from the installed state, with its DUs in the cache.
    std::shared_ptr<IProcessedInstallState> Target() {
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        auto state = InstallStateMigrator::AddProduct(current, product, {L"i.main"}, kDUFolder, manager);
        state = InstallStateMigrator::MigrateDUFolders(state, kCache);
        return GetProcessedInstallState(state, manager, false, NoFinalizationCache, L"");
    }

    /// The target of uninstalling the product from the installed state.
    std::shared_ptr<IProcessedInstallState> UninstallTarget() {
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        const auto state = InstallStateMigrator::RemoveProduct(current, product->getId().GetResolvedID(), manager);
        return GetProcessedInstallState(state, manager, false, NoFinalizationCache, L"");
    }

    /// The target of upgrading the installed product to `next` (WriteSecondRevision), its DUs
    /// in the cache.
    std::shared_ptr<IProcessedInstallState> UpgradeTarget(const std::shared_ptr<InstallModel::IProduct>& next) {
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        auto state = InstallStateMigrator::RemoveProduct(current, next->getId().GetResolvedID(), manager);
        state = InstallStateMigrator::AddProduct(state, next, {L"i.main"}, L"C:\\pkg2\\dunit\\", manager);
        state = InstallStateMigrator::MigrateDUFolders(state, kCache);
        return GetProcessedInstallState(state, manager, false, NoFinalizationCache, L"");
    }

    /// Sets up the resolver and attribute provider over a state's DUs.
    void UseState(const std::shared_ptr<IProcessedInstallState>& state) {
        duIndex = state->GetDUIndex();
        resolver = std::make_shared<PropertyResolver>(duIndex, product);
        installData->SetPropertyResolver(resolver);
        installData->SetPropertyAttributeProvider(CreatePropertyAttributeProvider(product, duIndex, resolver));
    }

    std::shared_ptr<IPropertyBank> Execute(const std::shared_ptr<DUSequenceExecutor::ResumeData>& resume, bool isForward,
                                           const std::shared_ptr<ISequenceExecutionTracker>& tracker,
                                           std::shared_ptr<IProgressMonitor> monitor = nullptr) {
        const UserErrorSettings settings(L"true", kEngineFolder, L"C:\\Logs\\", L"false");
        return DUSequenceExecutor::Execute(resume, isForward, L"C:\\Root\\InstallData\\InvocationData\\0\\", installData,
                                           resolver, duIndex, settings, tracker,
                                           monitor ? monitor : CreateSilentProgressMonitor());
    }

    std::shared_ptr<InstallModelManager> manager;
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<InstallModel::IDeploymentUnit> du;
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<Nembra> manifest;
    std::shared_ptr<InstallModel::IDUIndex> duIndex;
    std::shared_ptr<IPropertyResolver> resolver;
};

/// How one run ended.
enum RunOutcome : int { Committed = 0, NothingToResume = 4, Abandoned = 3 };

/// The user's cancel, the same in a run and in the run that resumes it after a kill: canceled
/// (while canceling is enabled) once the journal (ZAVREL_TEST_JOURNAL) records a completed
/// execute run of the action named by ZAVREL_TEST_CANCEL_AFTER.
class JournalCancelMonitor final : public IProgressMonitor {
public:
    JournalCancelMonitor(std::string journal, const std::string& action)
        : journal_(std::move(journal)), line_(action + " execute end") {}
    void beginTask(const std::wstring&, int) override {}
    int remainingWork() override { return 1000; }
    void worked(int) override {}
    void done() override {}
    void setTaskName(const std::wstring&) override {}
    void subTask(const std::wstring&) override {}
    bool isCanceled() override {
        if (!enabled_) return false;
        std::ifstream in(journal_);
        for (std::string line; std::getline(in, line);)
            if (line == line_) return true;
        return false;
    }
    void setCanceled(bool) override {}
    void enableCancel(bool enable) override { enabled_ = enable; }

private:
    std::string journal_;
    std::string line_;
    bool enabled_ = true;
};

/// The monitor of a run: JournalCancelMonitor when ZAVREL_TEST_CANCEL_AFTER names an action,
/// else none (a silent one).
inline std::shared_ptr<IProgressMonitor> RunMonitor() {
    const char* action = std::getenv("ZAVREL_TEST_CANCEL_AFTER");
    const char* journal = std::getenv("ZAVREL_TEST_JOURNAL");
    if (action == nullptr || *action == '\0' || journal == nullptr) return nullptr;
    return std::make_shared<JournalCancelMonitor>(journal, action);
}

/// One engine run of the install transaction, as the runner drives it: a new transaction when
/// the manifest holds no unfinished one (unless `resumeOnly`), else the recorded one resumed in
/// its recorded direction. `afterWrite` is called after each protocol write (registration,
/// element start, element done with the next one started, the last element done, commit or
/// abandonment) with its running number.
inline RunOutcome RunTransaction(Machine& machine, bool resumeOnly, const std::function<void(int)>& afterWrite) {
    int writes = 0;
    auto wrote = [&] { afterWrite(++writes); };
    auto& manifest = *machine.manifest;
    const auto root = InstallSequenceOf(*machine.du);

    std::wstring transactionId;
    std::shared_ptr<const IInstallDelta> delta;
    std::shared_ptr<DUSequenceExecutor::ResumeData> resume;
    bool isForward = true;
    const auto current = manifest.GetCurrentProcessedInstallState(false);
    if (const auto info = manifest.GetLastTransactionInfo()) {
        transactionId = info->transactionId;
        const auto target = manifest.GetWorkingProcessedInstallState();
        machine.UseState(target);
        delta = InstallCalculator::CalculateDelta(current, target, manifest.GetReinstalledDUIds(transactionId), false);
        std::wstring coordinates = L"0";
        bool isInstall = true, done = false;
        manifest.GetLastTransactionElement(coordinates, isInstall, isForward, done);
        resume = RecoverResumeData(root, isInstall, isForward, done, StringToCoordinates(coordinates), machine.manifest);
    } else {
        if (resumeOnly) return NothingToResume;
        const auto target = machine.Target();
        machine.UseState(target);
        delta = InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
        auto bank = std::make_shared<BasicPropertyBank>();
        bank->setValue(L"test.journal-1.0-core-64$Mark", L"m");
        transactionId = manifest.RegisterCurrentTransaction(InstallMode::Install, machine.product->getId(), target, delta,
                                                            L"user", L"en", bank, nullptr, true);
        wrote();
        resume = DUSequenceExecutor::CreateResumeData(root);
    }

    class Tracker final : public ISequenceExecutionTracker {
    public:
        Tracker(std::shared_ptr<Nembra> m, std::function<void()> w)
            : inner_(false, std::move(m)), wrote_(std::move(w)) {}
        void ElementStarted(const std::shared_ptr<const SeedElementCoordinates>& c, bool isForward) override {
            inner_.ElementStarted(c, isForward);
            wrote_();
        }
        void ElementDone(const std::shared_ptr<IPropertyBank>& bank) override {
            inner_.ElementDone(bank);
            wrote_();
        }
        void ElementDoneAndNextStarted(const std::shared_ptr<IPropertyBank>& bank,
                                       const std::shared_ptr<const SeedElementCoordinates>& next, bool isForward) override {
            inner_.ElementDoneAndNextStarted(bank, next, isForward);
            wrote_();
        }

    private:
        SequenceExecutionTracker inner_;
        std::function<void()> wrote_;
    };
    const auto result = machine.Execute(resume, isForward, std::make_shared<Tracker>(machine.manifest, wrote), RunMonitor());
    // A phase resumed backward ends in abandonment whatever it returns.
    if (!result || !isForward) {
        manifest.AbandonCurrentTransaction();
        wrote();
        return Abandoned;
    }
    manifest.CommitCurrentTransaction(transactionId, delta, nullptr, machine.product);
    wrote();
    return Committed;
}

}  // namespace txmachine
