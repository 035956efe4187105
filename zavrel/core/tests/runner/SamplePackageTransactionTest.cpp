// SamplePackageTransactionTest.cpp — whole transactions of the sample package (samples/package)
// on a real install root: the engine caches the target's DU folders, the runner installs,
// uninstalls, repairs, upgrades (to samples/upgrade) or rolls back the product, and every native
// action of the sample runs through the journal entries of the library of test actions.
#include "runner/SampleMachine.h"

#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "SourceTree.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

namespace {

using namespace samplemachine;
using testsupport::ScopedEnvironmentVariable;

class SamplePackageTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSamplePackages(testprograms::buildFolder(), testsupport::sourceTreeFolder() / "samples");
        machine = std::make_unique<Machine>();
        ASSERT_TRUE(machine->Ready());
    }
    void TearDown() override { machine.reset(); }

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
        const auto revisions = machine->manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds();
        for (const auto& id : *revisions) ids.insert(id.w_str());
        return ids;
    }
    static bool Run(const std::shared_ptr<InstallTransactionRunner>& runner) {
        EXPECT_NE(runner, nullptr);
        return runner && runner->Run(CreateSilentProgressMonitor());
    }
    bool Install(InstallMode mode = InstallMode::Install) { return Run(machine->CreateInstall(mode)); }
    bool Uninstall() { return Run(machine->CreateUninstall()); }

    testsupport::TempSystemRoot systemRoot;
    fs::path journalFile = systemRoot.path() / "journal.txt";
    ScopedEnvironmentVariable journal{"ZAVREL_TEST_JOURNAL", journalFile.c_str()};
    testsupport::LogCapture log{systemRoot.path()};
    std::unique_ptr<Machine> machine;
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
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    const std::string inventory = testsupport::readFile(Host(kRoot + L"\\InstallData\\inventory.txt"));
    EXPECT_NE(inventory.find("(4.0.1.0)"), std::string::npos);
    // A later run's recovery finds nothing unfinished and writes the inventory again from the
    // installed state, as it was.
    EXPECT_EQ(InstallTransactionRunner::Recover(machine->manifest, machine->installData, machine->manager), nullptr);
    EXPECT_EQ(testsupport::readFile(Host(kRoot + L"\\InstallData\\inventory.txt")), inventory);
    EXPECT_FALSE(log.contains("RevisionedID not found")) << log.text();

    fs::remove(journalFile);
    ASSERT_TRUE(Uninstall());
    EXPECT_EQ(Journal(), (Lines{"UninstallDUBundle-reports.server.msi execute", "UninstallDUBundle-reports.common.msi execute"}));
    EXPECT_TRUE(Installed().empty());
    // Only the product itself stays cached after its uninstall.
    EXPECT_EQ(Cached(), (std::set<std::wstring>{L"quenex.reports-4.0-core-nu,4.0.1.0"}));
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
}

TEST_F(SamplePackageTransactionTest, AFailingServerConfigurationRollsTheInstallBack) {
    ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", "ConfigureServer:2");
    EXPECT_FALSE(Install());
    EXPECT_EQ(Journal(), (Lines{"InstallDUBundle-reports.common.msi execute", "InstallDUBundle-reports.server.msi execute",
                                "ConfigureServer execute", "InstallDUBundle-reports.server.msi rollback",
                                "InstallDUBundle-reports.common.msi rollback"}));
    EXPECT_TRUE(Installed().empty());
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_FALSE(fs::exists(Host(kRoot + L"\\InstallData\\InvocationData")));
}

TEST_F(SamplePackageTransactionTest, RepairAndUpgradeToTheSecondRevision) {
    ASSERT_TRUE(Install());
    fs::remove(journalFile);
    const auto current = machine->manifest->GetCurrentProcessedInstallState(false);
    EXPECT_TRUE(Run(machine->Create(current, current, InstallMode::Repair,
                                    {RevisionedID(L"reports.server-4.0-core-64,4.0.1.5")})));
    EXPECT_EQ(Journal(), (Lines{"UninstallDUBundle-reports.server.msi execute",
                                "InstallDUBundle-reports.server.msi execute", "ConfigureServer execute"}));
    EXPECT_EQ(Installed(), kInstalled);

    // The second revision: the package with the upgrade's changes copied over it.
    machine->product = machine->SecondRevision();
    ASSERT_NE(machine->product, nullptr);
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
