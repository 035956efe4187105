// SampleMachine.h — whole transactions of the sample package (samples/package) on the install
// root C:\Root under the current system root, as the engine runs them: the target's DU folders
// cached first, the runner created (or recovered) and run. The sample ships no action
// libraries: every native action runs as a journal entry of the library of test actions.
// Used by the sample package tests and by the kill test's program (its "sample-*" scenarios).
#pragma once

#include "sequence/ActionExecutorRegistryReset.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/cache/InstallCache.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/runner/InstallTransactionRunner.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/util/DynamicLibrary.h>
#include <zavrel/core/util/PathUtil.h>

#include <platform/HostPath.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace samplemachine {

namespace fs = std::filesystem;

inline const std::wstring kEngineFolder = L"C:\\Zavrel\\";
inline const std::wstring kPkg = L"C:\\spkg\\";
inline const std::wstring kUpgradePkg = L"C:\\spkg2\\";
inline const std::wstring kRoot = L"C:\\Root";
inline const std::wstring kCache = L"C:\\Root\\InstallData\\InstallCache\\";
inline const std::wstring kProductDU = L"quenex.reports-4.0-core-nu";

/// The action's context, answering the journal entries' "Name" with the name the executor
/// gives and their "Result" with nothing; everything else goes to the real context.
class NamedActionContext final : public IActionContext {
public:
    NamedActionContext(std::shared_ptr<IActionContext> inner, std::wstring name)
        : inner_(std::move(inner)), name_(std::move(name)) {}
    void LogMessage(Severity severity, const std::wstring& message) override { inner_->LogMessage(severity, message); }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        if (name == L"Name") return std::make_shared<std::wstring>(name_);
        if (name == L"Result") return std::make_shared<std::wstring>();
        return inner_->GetArgument(name);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { inner_->SetProperty(name, value); }
    void PercentComplete(std::int32_t percent) override { inner_->PercentComplete(percent); }
    bool IsCanceled() override { return inner_->IsCanceled(); }

private:
    std::shared_ptr<IActionContext> inner_;
    std::wstring name_;
};

/// Runs each native action of the sample as a journal entry of the test library: named
/// "<action id>-<bundle file>" for the bundle actions (the file name of their "DUBundle"), else
/// "<action id>"; an entry point other than the action's id or the framework's uninstall entry
/// is the rollback.
class SampleActionExecutor final : public IActionExecutor {
public:
    explicit SampleActionExecutor(std::wstring engineFolder) : engineFolder_(std::move(engineFolder)) {}
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override {
        const std::wstring action = *data->GetActionId();
        const std::wstring entryPoint = *data->GetEntryPoint();
        const bool rollback = entryPoint != action && !(action == L"UninstallDUBundle" && entryPoint == L"UnInstallDUBundle");
        const auto bundle = action.find(L"DUBundle") != std::wstring::npos ? context->GetArgument(L"DUBundle") : nullptr;
        const std::wstring bundleFile = bundle ? bundle->substr(bundle->find_last_of(L'\\') + 1) : std::wstring();
        const std::wstring name = !bundleFile.empty() ? action + L"-" + bundleFile : action;
        DynamicLibrary library(PathUtil::AddTrailingBackslash(engineFolder_) + L"ZavrelTestActions.dll",
                               rollback ? L"JournalRollback" : L"JournalExecute");
        if (!library) return ActionResult::Failed;
        return library.as<ActionEntryPoint>()(std::make_shared<NamedActionContext>(std::move(context), name));
    }

private:
    std::wstring engineFolder_;
};

/// Writes the engine folder (the test library from `buildFolder`), the sample package from
/// `samples` (the source tree's samples folder) at C:\spkg\ and its second revision (the
/// package with samples/upgrade copied over it) at C:\spkg2\, each with stand-ins of the
/// bundles its DUs install, which the sample does not ship and an uninstall needs cached.
inline void WriteSamplePackages(const fs::path& buildFolder, const fs::path& samples) {
    const fs::path engine = platform::toHostPath(kEngineFolder);
    fs::create_directories(engine);
    fs::copy_file(buildFolder / "libZavrelTestActions.so", engine / "libZavrelTestActions.so",
                  fs::copy_options::overwrite_existing);
    for (const auto& [folder, overlay] : {std::pair{kPkg, ""}, std::pair{kUpgradePkg, "upgrade"}}) {
        const fs::path package = platform::toHostPath(folder);
        fs::remove_all(package);
        fs::create_directories(package);
        fs::copy(samples / "package", package, fs::copy_options::recursive);
        if (*overlay != '\0')
            fs::copy(samples / overlay, package, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const auto& [du, bundle] : {std::pair{"reports.server-4.0-core-64", "reports.server.msi"},
                                         std::pair{"reports.server-4.0-core-32", "reports.server.msi"},
                                         std::pair{"reports.common-4.0-core-nu", "reports.common.msi"},
                                         std::pair{"quenex.reports.arp-4.0-core-nu", "quenex.reports.arp.msi"}})
            std::ofstream(package / "dunit" / du / bundle) << "bundle";
    }
}

/// Everything one engine run needs for a transaction of the sample product.
struct Machine {
    Machine() {
        ResetActionExecutorRegistry();
        ActionExecutorRegistry::SetNativeExecutorFactory(
            [](const std::wstring& folder) { return std::make_shared<SampleActionExecutor>(folder); });
        manager = std::make_shared<InstallModelManager>();
        product = manager->GetProductModel(kPkg + L"dunit\\" + kProductDU + L"\\");
        installData = std::make_shared<InstallData>(kEngineFolder, kPkg, nullptr);
        auto specials = std::make_shared<BasicPropertyBank>();
        specials->setValue(L"$user.name", L"tester");
        specials->setValue(L"$zavrel$folder", kEngineFolder);
        installData->SetSpecialPropBank(specials);
        installData->SetLogsFolder(L"C:\\Logs\\");
        installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", kRoot + L"\\");
        bool existed = false;
        manifest = InstalliverseHelper::OpenManifest(kRoot, installData, manager, L"quenex.suite-4.0", existed, false);
        cacheReady = InstallCache::GetInstance()->InitializeCachePath(kRoot + L"\\");
    }
    ~Machine() {
        manifest.reset();
        InstalliverseHelper::CloseManifestDBs(kRoot);
        ResetActionExecutorRegistry();
    }
    bool Ready() const { return product && manifest && cacheReady; }

    /// The product's second revision, from C:\spkg2\ (WriteSamplePackages).
    std::shared_ptr<InstallModel::IProduct> SecondRevision() {
        return manager->GetProductModel(kUpgradePkg + L"dunit\\" + kProductDU + L"\\");
    }

    /// A new transaction of `product` from the installed state to `target`, the resolvers
    /// over the states set up as the engine driver sets them.
    std::shared_ptr<InstallTransactionRunner> Create(const std::shared_ptr<IProcessedInstallState>& current,
                                                     const std::shared_ptr<IProcessedInstallState>& target,
                                                     InstallMode mode, std::set<RevisionedID> reinstall = {}) {
        installData->SetPropertyResolver(std::make_shared<PropertyResolver>(target->GetDUIndex(), product));
        installData->SetBaseStatePropertyResolver(std::make_shared<PropertyResolver>(current->GetDUIndex(), product));
        const auto delta = InstallCalculator::CalculateDelta(
            current, target, std::make_shared<const std::set<RevisionedID>>(std::move(reinstall)), false);
        return InstallTransactionRunner::Create(installData, product, manifest, delta, manager, current, target, mode,
                                                false);
    }
    /// Installing the product with its default features, or (Upgrade) replacing the installed
    /// product by `product` with the server selected: the DU folders cached first, the target
    /// pointing into the cache. Null when the caching fails.
    std::shared_ptr<InstallTransactionRunner> CreateInstall(InstallMode mode = InstallMode::Install) {
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        std::shared_ptr<IInstallState> planned;
        if (mode == InstallMode::Upgrade) {
            planned = InstallStateMigrator::RemoveProduct(current, product->getId().GetResolvedID(), manager);
            planned = InstallStateMigrator::AddProduct(planned, product, {L"ReportsServer"}, kUpgradePkg + L"dunit\\",
                                                       manager);
        } else {
            planned = FeatureUtil::CalculateTargetInstallState(product, current, kPkg, manager, false);
        }
        if (InstallCache::GetInstance()->CacheDUs(planned, CreateSilentProgressMonitor(), installData) !=
            CacheDUsResult::Cached)
            return nullptr;
        const auto target = GetProcessedInstallState(InstallStateMigrator::MigrateDUFolders(planned, kCache), manager,
                                                     false, NoFinalizationCache, L"");
        return Create(current, target, mode);
    }
    std::shared_ptr<InstallTransactionRunner> CreateUninstall() {
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        const auto state = InstallStateMigrator::RemoveProduct(current, product->getId().GetResolvedID(), manager);
        return Create(current, GetProcessedInstallState(state, manager, false, NoFinalizationCache, L""),
                      InstallMode::Uninstall);
    }
    /// The unfinished transaction, with the resolvers over its states; null when there is none.
    std::shared_ptr<InstallTransactionRunner> Recover() {
        auto runner = InstallTransactionRunner::Recover(manifest, installData, manager);
        if (runner) {
            product = runner->GetProductId();
            installData->SetPropertyResolver(
                std::make_shared<PropertyResolver>(runner->GetTargetState()->GetDUIndex(), product));
        }
        return runner;
    }

    std::shared_ptr<InstallModelManager> manager;
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<Nembra> manifest;
    bool cacheReady = false;
};

}  // namespace samplemachine
