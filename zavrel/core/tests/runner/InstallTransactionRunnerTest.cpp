// InstallTransactionRunnerTest.cpp — whole install transactions of the small journal package on
// a real install root: install, uninstall, rollback on a failing action, a transaction without
// DU sequences, resume of a registered transaction, and the refusals that change nothing.
#include "sequence/TransactionMachine.h"

#include <zavrel/core/runner/InstallTransactionRunner.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/shared/InstallerConstants.h>

#include <platform/Registry.h>

#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "ShortAgentWaits.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

namespace {

using namespace txmachine;
using testsupport::ScopedEnvironmentVariable;
namespace registry = platform::registry;

// Drives complete install transactions against a temporary system root and compares what the
// actions wrote to a journal with what the manifest, registry and cache say afterwards. The
// fixture writes a package and prepares a machine; a test picks a target state, has the difference
// from the current state calculated, creates a runner from it and calls Run. Actions find the
// journal through an environment variable, and a second variable makes a chosen action return a
// chosen result. Recovery tests register a transaction by hand and let Recover build the runner
// from that record.
const std::wstring kKey = InstallerConstants::InstallerRegistryKey + L"\\" + kInstalliverse;

class InstallTransactionRunnerTest : public ::testing::Test {
protected:
    // Prepares what a run insists on: an absolute install root, a user name and the engine folder.
    // A fatal assertion here keeps the test body from running with a half-built machine.
    void SetUp() override {
        WritePackage(testprograms::buildFolder());
        machine = std::make_unique<Machine>();
        ASSERT_NE(machine->manifest, nullptr);
        auto specials = std::make_shared<BasicPropertyBank>();
        specials->setValue(L"$user.name", L"tester");
        specials->setValue(L"$zavrel$folder", kEngineFolder);
        machine->installData->SetSpecialPropBank(specials);
        machine->installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", L"C:\\Root\\");
        // A run record is planted in the registry so that tests can tell whether the runner
        // removed it. Zero is the success code of the registry calls.
        ASSERT_EQ(registry::writeValue(registry::Hive::CurrentUser, kKey, InstallerConstants::LastTransactionPathValue,
                                       registry::Value::string(L"C:\\Root\\")),
                  0u);
    }
    // Releases the machine while the log capture, the journal variable and the temporary root
    // still exist.
    void TearDown() override { machine.reset(); }

    // Returns the actions that finished, in order: "a execute end" becomes "a execute". Lines with
    // another ending are skipped, so an action that only began does not count. The length test
    // keeps the start position from wrapping below zero on short lines. If no action ever wrote,
    // the file is missing and the list is empty.
    std::vector<std::string> Journal() const {
        std::vector<std::string> lines;
        std::ifstream in(journalFile);
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, " end") == 0) lines.push_back(line.substr(0, line.size() - 4));
        return lines;
    }
    // A failed read counts as absent, whatever the reason.
    bool RegistryValueExists() const {
        registry::Value value;
        return registry::readValue(registry::Hive::CurrentUser, kKey, InstallerConstants::LastTransactionPathValue,
                                   value) == 0u;
    }
    // Reads the current state from the manifest at each call, so a second runner in the same test
    // starts from what the first one committed. The machine is then switched to the target state,
    // and the empty set passed to the calculator means that no DU is to be reinstalled. The last
    // argument, skip, leaves out the DU sequences.
    std::shared_ptr<InstallTransactionRunner> NewRunner(const std::shared_ptr<IProcessedInstallState>& target,
                                                        InstallMode mode, bool skip = false) {
        const auto current = machine->manifest->GetCurrentProcessedInstallState(false);
        machine->UseState(target);
        const auto delta =
            InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
        return InstallTransactionRunner::Create(machine->installData, machine->product, machine->manifest, delta,
                                                machine->manager, current, target, mode, skip);
    }
    // Asks the manifest anew at each call, so it can be used before and after a run.
    std::size_t InstalledDUs() { return machine->manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds()->size(); }
    // Translates a Windows path of the simulated system into the file on the host, where the tests
    // can look at it directly.
    fs::path Host(const std::wstring& path) const { return platform::toHostPath(path); }

    // Declared first because the members below take their paths from it; being destroyed last, it
    // outlives them.
    testsupport::TempSystemRoot systemRoot;
    fs::path journalFile = systemRoot.path() / "journal.txt";
    // Takes its value from journalFile, which therefore has to be declared before it.
    ScopedEnvironmentVariable journal{"ZAVREL_TEST_JOURNAL", journalFile.c_str()};
    testsupport::LogCapture log{systemRoot.path()};
    std::unique_ptr<Machine> machine;
};

/// Counts what reaches the caller's monitor.
class CountingMonitor final : public IProgressMonitor {
public:
    void beginTask(const std::wstring&, int total) override { total_ = total; }
    // Follows from the two counters, so it is correct while the runner reports progress in pieces.
    int remainingWork() override { return total_ - worked_; }
    void worked(int units) override { worked_ += units; }
    void done() override { finished_ = true; }
    void setTaskName(const std::wstring&) override {}
    void subTask(const std::wstring&) override {}
    // The answer is constant, so a run in these tests never ends because of cancellation.
    bool isCanceled() override { return false; }
    void setCanceled(bool) override {}
    void enableCancel(bool) override {}
    // A full run is expected to report exactly this many units, whether it installs, repairs or
    // resumes; the tests compare worked_ with it.
    int total_ = 4000;
    int worked_ = 0;
    bool finished_ = false;
};

TEST_F(InstallTransactionRunnerTest, InstallThenUninstallCommitAndKeepTheInstalledDUsCached) {
    // Plants a cached revision 0 that neither the target nor the current state names, to see that
    // pruning removes it.
    const fs::path stale = Host(kCache + kJournalDU + L"\\0");
    fs::create_directories(stale);
    std::ofstream(stale / "seed.xml") << "stale";
    auto monitor = std::make_shared<CountingMonitor>();
    const auto runner = NewRunner(machine->Target(), InstallMode::Install);
    EXPECT_EQ(runner->GetUserName(), L"tester");
    // Fatal on failure, since the checks and the uninstall below make sense only after a commit.
    ASSERT_TRUE(runner->Run(monitor));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a execute", "b execute", "c execute", "d execute"}));
    EXPECT_EQ(monitor->worked_, 4000);
    // A null record means that the transaction is closed and nothing is left to resume.
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_EQ(InstalledDUs(), 2u);
    EXPECT_FALSE(RegistryValueExists());
    // The working data below the install root is removed with the commit.
    EXPECT_FALSE(fs::exists(Host(L"C:\\Root\\InstallData\\InvocationData")));
    // Pruning after the commit reads the committed state: the DUs just installed stay cached,
    // a revision nothing names goes.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(Host(kCache + kJournalDU + L"\\1\\seed.xml")));
    EXPECT_TRUE(fs::exists(Host(kCache + L"p-1.0-core-nu\\1\\product.seed.xml")));

    // The runner takes its current state from the manifest, which now holds the two DUs just
    // installed, so the difference consists of removals.
    const auto uninstall = NewRunner(machine->UninstallTarget(), InstallMode::Uninstall);
    ASSERT_TRUE(uninstall->Run(std::make_shared<CountingMonitor>()));
    EXPECT_EQ(InstalledDUs(), 0u);
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
}

TEST_F(InstallTransactionRunnerTest, AFailingActionRollsBackAndAbandons) {
    // Names an action and its result: c returns 2, which asks for a rollback.
    ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", "c:2");
    const auto runner = NewRunner(machine->Target(), InstallMode::Install);
    EXPECT_FALSE(runner->Run(std::make_shared<CountingMonitor>()));
    // c did run to its end, so it appears once, but it is not rolled back itself. The actions
    // before it are undone in reverse order, and d is never reached.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a execute", "b execute", "c execute", "b rollback", "a rollback"}));
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_EQ(InstalledDUs(), 0u);
    // Abandoning the transaction clears the registry record and the working data just as a commit
    // does, so nothing suggests a run to resume.
    EXPECT_FALSE(RegistryValueExists());
    EXPECT_FALSE(fs::exists(Host(L"C:\\Root\\InstallData\\InvocationData")));
}

TEST_F(InstallTransactionRunnerTest, AnActionNoAgentCouldRunRollsBackAndInstallsNothing) {
    // The real native executor from the engine folder, running the DU's actions in its agent; the
    // agent cannot finish its handshake (as with an engine too slow to answer it), so no action
    // ever runs. That is no answer of the action's: the phase rolls back and nothing counts as
    // installed.
    const fs::path engine = Host(kEngineFolder);
    // The engine folder gets links to the freshly built programs, so the executor is loaded from
    // the place where the default factory looks for it.
    fs::create_symlink(testprograms::buildFolder() / "libKelvash.so", engine / "libKelvash.so");
    fs::create_directories(engine / "plat64");  // the journal DU is a 64-bit one
    fs::create_symlink(testprograms::buildFolder() / "Wendra", engine / "plat64" / "Wendra");
    ResetActionExecutorRegistry();  // the default factory: the executor in the engine folder
    testsupport::ShortAgentWaits waits;
    // A limit of zero milliseconds makes each handshake run out at once. Like the shorter waits
    // above, it holds until the end of the test.
    ScopedEnvironmentVariable noHandshake("ZAVREL_AGENT_HANDSHAKE_TIMEOUT_MS", "0");
    const auto runner = NewRunner(machine->Target(), InstallMode::Install);
    EXPECT_FALSE(runner->Run(std::make_shared<CountingMonitor>()));
    EXPECT_EQ(Journal(), std::vector<std::string>{});
    EXPECT_EQ(InstalledDUs(), 0u);
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    // The connection is tried three times before the action is given up.
    EXPECT_EQ(log.count("Action connection attempt"), 3);
    // Not reaching the agent is turned into result 3, a crash. It therefore takes the rollback
    // path, though the action itself never answered.
    EXPECT_TRUE(log.contains("Error: The action Journal could not be run in the action agent; it ends as a crashed action (result 3)."));
    EXPECT_TRUE(log.contains("Action crashed or returned ActionResult::UnsupportedType."));
}

TEST_F(InstallTransactionRunnerTest, ARepairRunsBothPhasesAndAFailureInItsInstallPhaseKeepsTheInstall) {
    ASSERT_TRUE(NewRunner(machine->Target(), InstallMode::Install)->Run(std::make_shared<CountingMonitor>()));
    // Builds a fresh repair runner from the state installed at the time of the call, so it can be
    // used for the successful and for the failing repair.
    auto repair = [&] {
        const auto current = machine->manifest->GetCurrentProcessedInstallState(true);
        const auto reinstall =
            std::make_shared<const std::set<RevisionedID>>(std::set<RevisionedID>{machine->du->getId()});
        // Current and target are the same state, so by itself the difference would be empty. The
        // reinstall set puts one of the two installed DUs on the uninstall list, to be removed and
        // installed again.
        const auto delta = InstallCalculator::CalculateDelta(current, current, reinstall, false);
        EXPECT_EQ(delta->GetDUsToUninstall()->size(), 1u);
        machine->UseState(current);
        // The base state is the same state as the target here, so the machine's resolver serves
        // for both; the upgrade test has to build a separate one.
        machine->installData->SetBaseStatePropertyResolver(machine->resolver);
        return InstallTransactionRunner::Create(machine->installData, machine->product, machine->manifest, delta,
                                                machine->manager, current, current, InstallMode::Repair, false);
    };
    // Drops the lines of the first installation, so the journal shows the repair alone.
    fs::remove(journalFile);
    auto monitor = std::make_shared<CountingMonitor>();
    EXPECT_TRUE(repair()->Run(monitor));
    EXPECT_EQ(monitor->worked_, 4000);
    // u belongs to the uninstall phase and comes before the four actions of the install phase.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"u execute", "a execute", "b execute", "c execute", "d execute"}));
    EXPECT_EQ(InstalledDUs(), 2u);

    // The install phase asks for rollback at c: it is rolled back, then the uninstall phase is
    // rolled back (from its end), and the transaction is abandoned; the product stays installed.
    fs::remove(journalFile);
    // Set only now, after the first repair has passed through c without a forced result.
    ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", "c:2");
    EXPECT_FALSE(repair()->Run(std::make_shared<CountingMonitor>()));
    // The phases are undone in the reverse of the order they ran in: first b and a of the install
    // phase, then u of the uninstall phase.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"u execute", "a execute", "b execute", "c execute", "b rollback",
                                                   "a rollback", "u rollback"}));
    EXPECT_TRUE(log.contains("** ROLLBACK UNINSTALLING DUs..."));
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_EQ(InstalledDUs(), 2u);
}

TEST_F(InstallTransactionRunnerTest, AnUpgradeUninstallsTheOldRevisionAndInstallsTheNewOne) {
    ASSERT_TRUE(NewRunner(machine->Target(), InstallMode::Install)->Run(std::make_shared<CountingMonitor>()));
    WriteSecondRevision();
    // Loads the product from the cache folder of revision 2, which has to be written first.
    const auto product2 = machine->manager->GetProductModel(kCache + L"p-1.0-core-nu\\2\\");
    ASSERT_NE(product2, nullptr);

    const auto current = machine->manifest->GetCurrentProcessedInstallState(true);
    const auto target = machine->UpgradeTarget(product2);
    const auto delta =
        InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
    // Both DUs change with the product, so the two appear on either side: the old ones to remove,
    // the new ones to install.
    EXPECT_EQ(delta->GetDUsToUninstall()->size(), 2u);
    EXPECT_EQ(delta->GetDUsToInstall()->size(), 2u);
    // The machine is moved to the new product before the target state is put to use.
    machine->product = product2;
    machine->UseState(target);
    // Properties of the old DUs are resolved through the index of the current state, because the
    // target state holds the new revisions instead.
    machine->installData->SetBaseStatePropertyResolver(std::make_shared<PropertyResolver>(current->GetDUIndex(), product2));
    fs::remove(journalFile);
    const auto upgrade = InstallTransactionRunner::Create(machine->installData, product2, machine->manifest, delta,
                                                          machine->manager, current, target, InstallMode::Upgrade, false);
    EXPECT_TRUE(upgrade->Run(std::make_shared<CountingMonitor>()));
    EXPECT_TRUE(log.contains("** EXECUTE UNINSTALLING DUs..."));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"u execute", "a execute", "b execute", "c execute", "d execute"}));
    const auto installed = machine->manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds();
    // Checking both revisions matters: the new one must be recorded and the old one must be gone,
    // which a mere count of DUs would not show.
    EXPECT_EQ(installed->count(RevisionedID(L"test.journal-1.0-core-64,2")), 1u);
    EXPECT_EQ(installed->count(RevisionedID(L"test.journal-1.0-core-64,1")), 0u);
    // The first revision is no longer installed nor kept: pruned; the second stays cached.
    EXPECT_FALSE(fs::exists(Host(kCache + kJournalDU + L"\\1")));
    EXPECT_TRUE(fs::exists(Host(kCache + kJournalDU + L"\\2\\seed.xml")));
}

TEST_F(InstallTransactionRunnerTest, SkippingTheDUSequencesStillCommits) {
    // The third argument leaves out the DU sequences: no action runs, yet the target state is
    // committed and both DUs count as installed.
    const auto runner = NewRunner(machine->Target(), InstallMode::Install, true);
    EXPECT_TRUE(runner->Run(std::make_shared<CountingMonitor>()));
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(InstalledDUs(), 2u);
}

TEST_F(InstallTransactionRunnerTest, ARegisteredTransactionIsRecoveredAndResumed) {
    // With nothing registered there is nothing to recover, and null says so without an exception.
    EXPECT_EQ(InstallTransactionRunner::Recover(machine->manifest, machine->installData, machine->manager), nullptr);
    const auto target = machine->Target();
    const auto current = machine->manifest->GetCurrentProcessedInstallState(false);
    const auto delta =
        InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
    // Puts the manifest into the state an interrupted run leaves behind: registered, with no
    // action done. The final true places the record in the install phase, which the log lines
    // below confirm.
    machine->manifest->RegisterCurrentTransaction(InstallMode::Install, machine->product->getId(), target, delta,
                                                  L"someone", L"en", std::make_shared<BasicPropertyBank>(), nullptr, true);
    const auto runner = InstallTransactionRunner::Recover(machine->manifest, machine->installData, machine->manager);
    ASSERT_NE(runner, nullptr);
    // The user comes from the record and not from the special bank, which says tester.
    EXPECT_EQ(runner->GetUserName(), L"someone");
    EXPECT_TRUE(log.contains("  Resume coordinates: 0"));
    EXPECT_TRUE(log.contains("  isInstall: true  done: false  isForward: true"));
    auto monitor = std::make_shared<CountingMonitor>();
    EXPECT_TRUE(runner->Run(monitor));
    // A resumed run still reports the full number of units, so the caller's progress reaches its
    // end.
    EXPECT_EQ(monitor->worked_, 4000);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a execute", "b execute", "c execute", "d execute"}));
    EXPECT_EQ(InstalledDUs(), 2u);
}

// A caller that leaves the run's record to itself (the engine run, which deletes it once its
// own work after the transaction is done) finds it still there after a commit and after an
// abandonment.
TEST_F(InstallTransactionRunnerTest, ARecordLeftToTheCallerOutlivesTheCommitAndTheAbandonment) {
    auto install = NewRunner(machine->Target(), InstallMode::Install);
    // Has to be called before Run, since by the time Run returns the record would be deleted.
    install->LeaveTransactionRecordToCaller();
    ASSERT_TRUE(install->Run(std::make_shared<CountingMonitor>()));
    // Two records are involved: the manifest's transaction is closed by the commit as usual, while
    // the registry value stays for the caller.
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_TRUE(RegistryValueExists());

    // u is the action of the uninstall phase, so this run is rolled back and both DUs remain
    // installed.
    ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", "u:2");
    auto uninstall = NewRunner(machine->UninstallTarget(), InstallMode::Uninstall);
    uninstall->LeaveTransactionRecordToCaller();
    EXPECT_FALSE(uninstall->Run(std::make_shared<CountingMonitor>()));
    EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
    EXPECT_EQ(InstalledDUs(), 2u);
    EXPECT_TRUE(RegistryValueExists());
}

// A run stopped right after it registered an install (nothing to uninstall, no element yet):
// the resuming run, started without the properties the first one was given, runs the install
// phase with the properties recorded at the registration, not with its own.
TEST_F(InstallTransactionRunnerTest, AnInstallResumedBeforeItsFirstElementStartsFromTheRegisteredProperties) {
    // Serves as a marker: it is given to the registered bank and to no other, so finding it later
    // shows which bank was used.
    const std::wstring mark = L"test.journal-1.0-core-64$Mark";
    const auto target = machine->Target();
    const auto current = machine->manifest->GetCurrentProcessedInstallState(false);
    const auto delta =
        InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
    auto registered = std::make_shared<BasicPropertyBank>();
    registered->setValue(mark, L"given to the first run");
    // As the runner registers a new transaction: its bank under the uninstall phase.
    machine->manifest->RegisterCurrentTransaction(InstallMode::Install, machine->product->getId(), target, delta,
                                                  L"tester", L"en", registered, nullptr, false);
    // Makes sure that this run does not know the property beforehand; otherwise the last check
    // would prove nothing.
    ASSERT_EQ(machine->installData->GetPropBank()->getValue(mark), L"");
    const auto runner = InstallTransactionRunner::Recover(machine->manifest, machine->installData, machine->manager);
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(runner->Run(std::make_shared<CountingMonitor>()));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a execute", "b execute", "c execute", "d execute"}));
    // Resuming has brought the registered value into the install data itself, where later readers
    // find it.
    EXPECT_EQ(machine->installData->GetPropBank()->getValue(mark), L"given to the first run");
}

TEST_F(InstallTransactionRunnerTest, ARecoveryWithoutAProductModelStopsNamingIt) {
    const auto target = machine->Target();
    const auto current = machine->manifest->GetCurrentProcessedInstallState(false);
    const auto delta =
        InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
    machine->manifest->RegisterCurrentTransaction(InstallMode::Install, machine->product->getId(), target, delta,
                                                  L"someone", L"en", std::make_shared<BasicPropertyBank>(), nullptr, true);
    // Removes the product's seed after the registration, so the record names a product whose model
    // can no longer be loaded.
    fs::remove(Host(kCache + L"p-1.0-core-nu\\1\\product.seed.xml"));
    // A new manager is used because the machine's own could still hold the model it loaded
    // earlier.
    auto manager = std::make_shared<InstallModelManager>();
    EXPECT_THROW(InstallTransactionRunner::Recover(machine->manifest, machine->installData, manager),
                 InstallTransactionRunnerException);
    EXPECT_TRUE(log.contains("p-1.0-core-nu")) << log.text();
    EXPECT_NE(machine->manifest->GetLastTransactionInfo(), nullptr);  // still there to resume later
}

// An empty root, a relative root and an empty user name are each turned down. The runner can still
// be created; it is Run that throws. Afterwards no transaction is registered, the registry value
// and the cached seed are still present, and no action has run.
TEST_F(InstallTransactionRunnerTest, RefusalsChangeNothingAndSayWhyOnce) {
    struct Case {
        const wchar_t* root;
        const wchar_t* user;
        const char* why;
    };
    for (const Case c : {Case{L"", L"tester", "not an absolute path"}, Case{L"Root\\", L"tester", "not an absolute path"},
                         Case{L"C:\\Root\\", L"", "current user could not be read"}}) {
        SCOPED_TRACE(c.why);
        // Each case gets its own capture, so a reason logged by an earlier case cannot satisfy the
        // check of a later one.
        testsupport::LogCapture capture{systemRoot.path()};
        machine->installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", c.root);
        // Setting a special bank replaces the former one as a whole, so the engine folder has to
        // be given again along with the user name.
        auto specials = std::make_shared<BasicPropertyBank>();
        specials->setValue(L"$user.name", c.user);
        specials->setValue(L"$zavrel$folder", kEngineFolder);
        machine->installData->SetSpecialPropBank(specials);
        const auto runner = NewRunner(machine->Target(), InstallMode::Install);
        EXPECT_THROW((void)runner->Run(std::make_shared<CountingMonitor>()), InstallTransactionRunnerException);
        EXPECT_EQ(machine->manifest->GetLastTransactionInfo(), nullptr);
        EXPECT_TRUE(RegistryValueExists());
        EXPECT_TRUE(fs::exists(Host(kCache + kJournalDU + L"\\1\\seed.xml")));
        EXPECT_TRUE(capture.contains(c.why)) << capture.text();
        EXPECT_TRUE(Journal().empty());
    }
}

// The two shares add up to 3500 in each row. With 7 to install and 3 to uninstall, the uninstall
// share is 3500 * 3 / 10 = 1050 and 2450 remain. A phase without DUs still gets a part when the
// other one has some: 0/25 leaves 375 for the install phase and 4/0 gives 700 to the uninstall
// phase. With both empty, the install phase gets everything.
TEST(InstallTransactionRunnerUnits, PhaseUnitsSplitWithoutDividingByZero) {
    struct Case {
        std::size_t install, uninstall;
        int uninstallUnits, installUnits;
    };
    for (const Case c : {Case{7, 3, 1050, 2450}, Case{0, 25, 3125, 375}, Case{0, 0, 0, 3500}, Case{4, 0, 700, 2800}}) {
        SCOPED_TRACE(std::to_string(c.install) + "/" + std::to_string(c.uninstall));
        // The order turns round: the arguments name install first, while the returned pair has the
        // uninstall units first.
        EXPECT_EQ(SplitPhaseUnits(c.install, c.uninstall), std::make_pair(c.uninstallUnits, c.installUnits));
    }
}

}  // namespace
