// SamplePackageTransactionTest.cpp — whole transactions of the sample package (samples/package)
// on a real install root: the engine caches the target's DU folders, the runner installs,
// uninstalls or rolls back the product, and every native action of the sample runs through the
// journal entries of the library of test actions (the sample ships no action libraries).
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

#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnvironmentVariable;

const std::wstring kEngineFolder = L"C:\\Zavrel\\";
const std::wstring kPkg = L"C:\\pkg\\";
const std::wstring kRoot = L"C:\\Root";
const std::wstring kCache = L"C:\\Root\\InstallData\\InstallCache\\";
const std::wstring kProductDU = L"quenex.reports-4.0-core-nu";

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
/// "<action id>-<bundle>" ("<action id>" without a bundle argument); the sample declares every
/// execute entry under its action's id, so another entry point is the rollback.
class SampleActionExecutor final : public IActionExecutor {
public:
    explicit SampleActionExecutor(std::wstring engineFolder) : engineFolder_(std::move(engineFolder)) {}
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext> context, std::shared_ptr<IActionExecuteData> data) override {
        const std::wstring action = *data->GetActionId();
        const bool rollback = *data->GetEntryPoint() != action;
        const auto bundle = action.find(L"DUBundle") != std::wstring::npos ? context->GetArgument(L"bundle") : nullptr;
        const std::wstring name = bundle && !bundle->empty() ? action + L"-" + *bundle : action;
        DynamicLibrary library(PathUtil::AddTrailingBackslash(engineFolder_) + L"ZavrelTestActions.dll",
                               rollback ? L"JournalRollback" : L"JournalExecute");
        if (!library) return ActionResult::Failed;
        return library.as<ActionEntryPoint>()(std::make_shared<NamedActionContext>(std::move(context), name));
    }

private:
    std::wstring engineFolder_;
};

class SamplePackageTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path engine = Host(kEngineFolder);
        fs::create_directories(engine);
        fs::copy_file(testprograms::buildFolder() / "libZavrelTestActions.so", engine / "libZavrelTestActions.so");
        fs::create_directories(Host(kPkg));
        fs::copy(testsupport::samplePackageFolder(), Host(kPkg), fs::copy_options::recursive);
        // The bundles the sample's DUs install (the sample ships none): the cache must hold
        // what an uninstall needs.
        for (const auto& [du, bundle] : {std::pair{"reports.server-4.0-core-64", "reports.server.msi"},
                                         std::pair{"reports.server-4.0-core-32", "reports.server.msi"},
                                         std::pair{"reports.common-4.0-core-nu", "reports.common.msi"},
                                         std::pair{"quenex.reports.arp-4.0-core-nu", "quenex.reports.arp.msi"}})
            std::ofstream(Host(kPkg + L"dunit\\") / du / bundle) << "bundle";
        ResetActionExecutorRegistry();
        ActionExecutorRegistry::SetNativeExecutorFactory(
            [](const std::wstring& folder) { return std::make_shared<SampleActionExecutor>(folder); });

        product = manager->GetProductModel(kPkg + L"dunit\\" + kProductDU + L"\\");
        ASSERT_NE(product, nullptr);
        installData = std::make_shared<InstallData>(kEngineFolder, kPkg, nullptr);
        auto specials = std::make_shared<BasicPropertyBank>();
        specials->setValue(L"$user.name", L"tester");
        specials->setValue(L"$zavrel$folder", kEngineFolder);
        installData->SetSpecialPropBank(specials);
        installData->SetLogsFolder(L"C:\\Logs\\");
        installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", kRoot + L"\\");
        bool existed = false;
        manifest = InstalliverseHelper::OpenManifest(kRoot, installData, manager, L"quenex.suite-4.0", existed, false);
        ASSERT_NE(manifest, nullptr);
        ASSERT_TRUE(InstallCache::GetInstance()->InitializeCachePath(kRoot + L"\\"));
    }
    void TearDown() override {
        manifest.reset();
        InstalliverseHelper::CloseManifestDBs(kRoot);
        ResetActionExecutorRegistry();
    }

    fs::path Host(const std::wstring& path) const { return platform::toHostPath(path); }
    std::vector<std::string> Journal() const {
        std::vector<std::string> lines;
        std::ifstream in(journalFile);
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, " end") == 0) lines.push_back(line.substr(0, line.size() - 4));
        return lines;
    }
    std::set<std::wstring> Cached() const {
        std::set<std::wstring> revisions;
        for (const auto& du : fs::directory_iterator(Host(kCache)))
            for (const auto& revision : fs::directory_iterator(du.path()))
                revisions.insert(du.path().filename().wstring() + L"," + revision.path().filename().wstring());
        return revisions;
    }
    std::set<std::wstring> Installed() const {
        std::set<std::wstring> ids;
        const auto revisions = manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds();
        for (const auto& id : *revisions) ids.insert(id.w_str());
        return ids;
    }

    /// One transaction of the product from the installed state to `target`, as the engine
    /// driver runs it: the resolvers over the states set up, the runner created and run.
    bool Run(const std::shared_ptr<IProcessedInstallState>& current, const std::shared_ptr<IProcessedInstallState>& target,
             InstallMode mode, std::set<RevisionedID> reinstall = {}) {
        installData->SetPropertyResolver(std::make_shared<PropertyResolver>(target->GetDUIndex(), product));
        installData->SetBaseStatePropertyResolver(std::make_shared<PropertyResolver>(current->GetDUIndex(), product));
        const auto delta = InstallCalculator::CalculateDelta(
            current, target, std::make_shared<const std::set<RevisionedID>>(std::move(reinstall)), false);
        const auto runner = InstallTransactionRunner::Create(installData, product, manifest, delta, manager, current,
                                                             target, mode, false);
        return runner->Run(CreateSilentProgressMonitor());
    }
    /// Installing the product with its default features, or upgrading the installed product to
    /// `product` with the server selected: the DU folders cached first, the target pointing into
    /// the cache.
    bool Install(InstallMode mode = InstallMode::Install) {
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        std::shared_ptr<IInstallState> planned;
        if (mode == InstallMode::Upgrade) {
            planned = InstallStateMigrator::RemoveProduct(current, product->getId().GetResolvedID(), manager);
            planned = InstallStateMigrator::AddProduct(planned, product, {L"ReportsServer"}, L"C:\\pkg2\\dunit\\", manager);
        } else {
            planned = FeatureUtil::CalculateTargetInstallState(product, current, kPkg, manager, false);
        }
        EXPECT_EQ(InstallCache::GetInstance()->CacheDUs(planned, CreateSilentProgressMonitor(), installData),
                  CacheDUsResult::Cached);
        const auto target = GetProcessedInstallState(InstallStateMigrator::MigrateDUFolders(planned, kCache), manager,
                                                     false, NoFinalizationCache, L"");
        return Run(current, target, mode);
    }
    bool Uninstall() {
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        const auto state = InstallStateMigrator::RemoveProduct(current, product->getId().GetResolvedID(), manager);
        return Run(current, GetProcessedInstallState(state, manager, false, NoFinalizationCache, L""),
                   InstallMode::Uninstall);
    }

    testsupport::TempSystemRoot systemRoot;
    fs::path journalFile = systemRoot.path() / "journal.txt";
    ScopedEnvironmentVariable journal{"ZAVREL_TEST_JOURNAL", journalFile.c_str()};
    testsupport::LogCapture log{systemRoot.path()};
    std::shared_ptr<InstallModelManager> manager = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<InstallData> installData;
    std::shared_ptr<Nembra> manifest;
};

const std::set<std::wstring> kInstalled{L"quenex.reports-4.0-core-nu,4.0.1.0", L"reports.common-4.0-core-nu,4.0.1.2",
                                        L"reports.server-4.0-core-64,4.0.1.5", L"setup.core-4.0-core-nu,4.0.1.0",
                                        L"setup.core.prime-4.0-core-nu,4.0.1.0"};
using Lines = std::vector<std::string>;

TEST_F(SamplePackageTransactionTest, InstallThenUninstallTheSampleProduct) {
    ASSERT_TRUE(Install());
    // The install sequences in DU order (the shared libraries before the server they require),
    // the server configured after the files are in place.
    EXPECT_EQ(Journal(), (Lines{"InstallDUBundle-reports.common.msi execute", "InstallDUBundle-reports.server.msi execute",
                                "ConfigureServer execute"}));
    EXPECT_EQ(Installed(), kInstalled);
    // The product's entry holds every DU of the package (but the language pack): all stay cached.
    std::set<std::wstring> entryDUs = kInstalled;
    entryDUs.insert({L"quenex.reports.arp-4.0-core-nu,4.0.1.0", L"quenex.reports.shortcut-4.0-core-nu,4.0.1.0",
                     L"reports.server-4.0-core-32,4.0.1.5"});
    EXPECT_EQ(Cached(), entryDUs);
    EXPECT_EQ(manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_NE(testsupport::readFile(Host(kRoot + L"\\InstallData\\inventory.txt")).find("(4.0.1.0)"), std::string::npos);

    fs::remove(journalFile);
    ASSERT_TRUE(Uninstall());
    EXPECT_EQ(Journal(), (Lines{"UninstallDUBundle-reports.server.msi execute", "UninstallDUBundle-reports.common.msi execute"}));
    EXPECT_TRUE(Installed().empty());
    // Only the product itself stays cached after its uninstall.
    EXPECT_EQ(Cached(), (std::set<std::wstring>{L"quenex.reports-4.0-core-nu,4.0.1.0"}));
    EXPECT_EQ(manifest->GetLastTransactionInfo(), nullptr);
}

TEST_F(SamplePackageTransactionTest, AFailingServerConfigurationRollsTheInstallBack) {
    ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", "ConfigureServer:2");
    EXPECT_FALSE(Install());
    EXPECT_EQ(Journal(), (Lines{"InstallDUBundle-reports.common.msi execute", "InstallDUBundle-reports.server.msi execute",
                                "ConfigureServer execute", "InstallDUBundle-reports.server.msi rollback",
                                "InstallDUBundle-reports.common.msi rollback"}));
    EXPECT_TRUE(Installed().empty());
    EXPECT_EQ(manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_FALSE(fs::exists(Host(kRoot + L"\\InstallData\\InvocationData")));
}

TEST_F(SamplePackageTransactionTest, RepairAndUpgradeToTheSecondRevision) {
    ASSERT_TRUE(Install());
    fs::remove(journalFile);

    const auto current = manifest->GetCurrentProcessedInstallState(false);

    EXPECT_TRUE(Run(current, current, InstallMode::Repair, {RevisionedID(L"reports.server-4.0-core-64,4.0.1.5")}));
    EXPECT_EQ(Journal(), (Lines{"UninstallDUBundle-reports.server.msi execute",
                                "InstallDUBundle-reports.server.msi execute", "ConfigureServer execute"}));
    EXPECT_EQ(Installed(), kInstalled);

    // The second revision: the package with the upgrade's changes copied over it.
    const fs::path upgrade = Host(L"C:\\pkg2");
    fs::copy(testsupport::samplePackageFolder(), upgrade, fs::copy_options::recursive);
    fs::copy(testsupport::sourceTreeFolder() / "samples" / "upgrade", upgrade,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(upgrade / "dunit" / "reports.server-4.0-core-64" / "reports.server.msi") << "bundle";
    product = manager->GetProductModel(L"C:\\pkg2\\dunit\\" + kProductDU + L"\\");
    ASSERT_NE(product, nullptr);
    fs::remove(journalFile);
    ASSERT_TRUE(Install(InstallMode::Upgrade));
    EXPECT_EQ(Journal(), (Lines{"UninstallDUBundle-reports.server.msi execute",
                                "InstallDUBundle-reports.server.msi execute", "ConfigureServer execute"}));
    std::set<std::wstring> upgraded = kInstalled;
    upgraded.erase(L"quenex.reports-4.0-core-nu,4.0.1.0");
    upgraded.erase(L"reports.server-4.0-core-64,4.0.1.5");
    upgraded.insert(L"quenex.reports-4.0-core-nu,4.0.2.0");
    upgraded.insert(L"reports.server-4.0-core-64,4.0.2.0");
    EXPECT_EQ(Installed(), upgraded);
    // The first revision's folders are pruned after the commit.
    const auto cached = Cached();
    EXPECT_EQ(cached.count(L"reports.server-4.0-core-64,4.0.1.5"), 0u);
    EXPECT_EQ(cached.count(L"quenex.reports-4.0-core-nu,4.0.1.0"), 0u);
    for (const auto& id : upgraded) EXPECT_EQ(cached.count(id), 1u);
}

}  // namespace
