// TransactionKillTest.cpp — reliability of the transaction protocol: the engine program is killed
// with SIGKILL at every step of a small install transaction (right after each of its manifest
// writes, and inside each action run), and a fresh process then resumes the transaction from
// the manifest or rolls it back. Every kill point must end as a run that was never killed ends:
// the same manifests (sqlite3 dumps, the transaction time normalised), the same inventory, and
// every action completed exactly once forward, or rolled back in reverse order.
#include "runner/SampleMachine.h"
#include "sequence/TransactionMachine.h"

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "RunProgram.h"
#include "SourceTree.h"
#include "TestPrograms.h"

#include <platform/Process.h>
#include <platform/Registry.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnvironmentVariable;

/// What a finished run leaves behind.
struct Outcome {
    std::string mainDump;
    std::string workingDump;
    std::string inventory;
    std::vector<std::string> completed;  ///< the journal's "end" lines, in order
};

class TransactionKillTest : public ::testing::Test {
protected:
    void SetUp() override { txmachine::WritePackage(testprograms::buildFolder()); }

    fs::path Host(const std::wstring& path) const { return platform::toHostPath(path); }
    fs::path Journal() const { return root.path() / "journal.txt"; }
    fs::path Hanging() const { return root.path() / "journal.txt.hanging"; }

    /// The install root as before the first run: only the install cache.
    void Fresh() {
        for (const auto& entry : fs::directory_iterator(Host(L"C:\\Root\\InstallData")))
            if (entry.path().filename() != "InstallCache") fs::remove_all(entry.path());
        fs::remove(Journal());
        fs::remove(Hanging());
    }

    /// Starts the program; the environment variables given are set for it only.
    platform::ChildProcess Start(const char* mode, std::optional<std::pair<const char*, int>> variable = {}) {
        std::optional<ScopedEnvironmentVariable> set;
        if (variable) set.emplace(variable->first, std::to_string(variable->second).c_str());
        std::uint32_t error = 0;
        auto child = platform::ChildProcess::start(
            L"zavrel_core_transaction_child " + std::wstring(mode, mode + std::strlen(mode)), error);
        EXPECT_EQ(error, 0u);
        return child;
    }
    int RunToEnd(const char* mode, std::optional<std::pair<const char*, int>> variable = {}) {
        auto child = Start(mode, variable);
        return child.valid() ? static_cast<int>(child.wait()) : -1;
    }

    Outcome Collect() const {
        Outcome outcome;
        const std::regex time("(INSERT INTO DUTransaction VALUES\\([0-9]+,)[0-9]+,");
        const auto main = Host(L"C:\\Root\\InstallData\\Nembra.sqlite");
        const auto working = Host(L"C:\\Root\\InstallData\\WorkingManifest.sqlite");
        outcome.mainDump = std::regex_replace(testprograms::shellOutput("sqlite3 '" + main.string() + "' .dump"), time, "$1<time>,");
        outcome.workingDump = testprograms::shellOutput("sqlite3 '" + working.string() + "' .dump");
        outcome.inventory = testsupport::readFile(Host(L"C:\\Root\\InstallData\\inventory.txt"));
        std::ifstream in(Journal());
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, " end") == 0) outcome.completed.push_back(line);
        return outcome;
    }

    /// Runs the scenario uninterrupted, then killed at every write and inside every action run,
    /// each followed by a resuming process; returns the number of kill points tried and how many
    /// ended as the uninterrupted run did.
    std::pair<int, int> KillEverywhere(int expectedCode, const std::vector<std::string>& expectedCompleted) {
        Fresh();
        const int referenceCode = RunToEnd("run");
        EXPECT_EQ(referenceCode, expectedCode);
        const Outcome reference = Collect();
        EXPECT_EQ(reference.completed, expectedCompleted);
        EXPECT_NE(reference.mainDump.find("INSERT INTO HistoryDU"), std::string::npos);
        // The number of writes the uninterrupted run made, as it reports them.
        Fresh();
        const auto counted = testprograms::runProgram(testprograms::buildFolder() / "zavrel_core_transaction_child",
                                                      {"run", "report"}, root.path() / "out.txt");
        EXPECT_EQ(counted.exitCode, expectedCode);
        int writes = 0;
        EXPECT_EQ(std::sscanf(counted.output.c_str(), "writes %d", &writes), 1) << counted.output;
        EXPECT_GT(writes, 3);
        const int actionRuns = static_cast<int>(reference.completed.size());

        int tried = 0, consistent = 0;
        auto check = [&](const std::string& where, int resumeCode, bool lastWrite) {
            ++tried;
            SCOPED_TRACE(where);
            const Outcome after = Collect();
            const bool codeOk = resumeCode == referenceCode || (lastWrite && resumeCode == txmachine::NothingToResume);
            EXPECT_TRUE(codeOk) << resumeCode;
            EXPECT_EQ(after.mainDump, reference.mainDump);
            EXPECT_EQ(after.workingDump, reference.workingDump);
            EXPECT_EQ(after.inventory, reference.inventory);
            EXPECT_EQ(after.completed, reference.completed);
            if (codeOk && after.mainDump == reference.mainDump && after.workingDump == reference.workingDump &&
                after.inventory == reference.inventory && after.completed == reference.completed)
                ++consistent;
        };
        for (int n = 1; n <= writes; ++n) {
            Fresh();
            EXPECT_EQ(RunToEnd("run", std::make_pair("ZAVREL_TEST_KILL_AT", n)), 128 + SIGKILL) << n;
            check("killed after write " + std::to_string(n), RunToEnd("resume"), n == writes);
        }
        for (int n = 1; n <= actionRuns; ++n) {
            Fresh();
            auto child = Start("run", std::make_pair("ZAVREL_TEST_HANG_AT", n));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fs::exists(Hanging()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(fs::exists(Hanging())) << "action run " << n << " never started";
            ::kill(child.processId(), SIGKILL);
            EXPECT_EQ(child.wait(), 128u + SIGKILL);
            fs::remove(Hanging());
            check("killed inside action run " + std::to_string(n), RunToEnd("resume"), false);
        }
        return {tried, consistent};
    }

    /// The install cache as the engine fills it before a transaction, with stale revisions and a
    /// stale DU that the pruning after the commit removes.
    void WriteCacheWithStaleFolders() {
        for (const wchar_t* stale : {L"test.journal-1.0-core-64\\0", L"p-1.0-core-nu\\0", L"stale.du-1.0-core-nu\\1"}) {
            const fs::path folder = Host(txmachine::kCache + stale);
            fs::create_directories(folder);
            std::ofstream(folder / "seed.xml") << "stale";
        }
    }
    /// The install root before the scenario's transaction, saved once: the install cache, and
    /// for every scenario but an install the product installed first (by a whole run); an upgrade
    /// of the journal package finds the second revision cached beside the first. The "sample-"
    /// scenarios use the sample package (written here), whose runs cache its DUs themselves.
    void PrepareWhole(const std::string& scenario) {
        const bool sample = scenario.rfind("sample-", 0) == 0;
        // The machine database (the registry's store) made before any run, so that every run
        // makes the same SQLite commits.
        namespace registry = platform::registry;
        EXPECT_EQ(registry::writeValue(registry::Hive::CurrentUser, L"Software\\ZavrelKillTest", L"made",
                                       registry::Value::string(L"1")),
                  0u);
        Fresh();
        fs::remove_all(Host(txmachine::kCache));
        if (sample)
            samplemachine::WriteSamplePackages(testprograms::buildFolder(), testsupport::sourceTreeFolder() / "samples");
        else
            txmachine::WritePackage(testprograms::buildFolder());
        WriteCacheWithStaleFolders();
        if (scenario != "install" && scenario != "sample-install") {
            // The product installed once per package, then restored for each scenario.
            const fs::path installed = root.path() / (sample ? "installed-sample" : "installed-journal");
            if (fs::exists(installed)) {
                fs::remove_all(Host(txmachine::kRoot));
                fs::copy(installed, Host(txmachine::kRoot), fs::copy_options::recursive);
            } else {
                ScopedEnvironmentVariable install("ZAVREL_TEST_SCENARIO", sample ? "sample-install" : "install");
                EXPECT_EQ(RunToEnd("whole"), txmachine::Committed);
                fs::copy(Host(txmachine::kRoot), installed, fs::copy_options::recursive);
            }
            if (scenario == "upgrade") txmachine::WriteSecondRevision();
            WriteCacheWithStaleFolders();
        }
        fs::remove_all(Base());
        fs::copy(Host(txmachine::kRoot), Base(), fs::copy_options::recursive);
        baseCache_ = CacheListing();
    }
    fs::path Base() const { return root.path() / "base"; }
    /// The install root as PrepareWhole saved it; no journal.
    void FreshWhole() {
        fs::remove_all(Host(txmachine::kRoot));
        fs::copy(Base(), Host(txmachine::kRoot), fs::copy_options::recursive);
        fs::remove(Journal());
        fs::remove(Hanging());
    }
    std::set<std::string> CacheListing() const {
        std::set<std::string> listing;
        const fs::path cache = Host(txmachine::kCache);
        for (const auto& entry : fs::recursive_directory_iterator(cache))
            listing.insert(fs::relative(entry.path(), cache).string());
        return listing;
    }
    /// The cache after a killed run and its resume: everything the run never killed keeps, and
    /// besides only folders that were there before the transaction, whole, which a kill between
    /// the commit and the end of the pruning leaves to the next run's pruning.
    bool CacheConsistent(const std::set<std::string>& after, const std::set<std::string>& reference,
                         bool& leftOver) const {
        leftOver = false;
        for (const auto& name : reference)
            if (after.count(name) == 0) return false;
        for (const auto& name : after) {
            if (reference.count(name) != 0) continue;
            if (baseCache_.count(name) == 0) return false;
            leftOver = true;
        }
        return true;
    }

    /// The scenario's whole transaction through the runner ("whole"), killed as its SQLite
    /// commits are about to land, inside its action runs and inside the cache pruning after the
    /// commit, each followed by a fresh process that recovers ("whole-resume"); returns the kill
    /// points tried and how many ended as the run never killed did (manifests, inventory,
    /// journal and install cache). ZAVREL_TEST_KILL_STRIDE = 1 tries every point; by default five
    /// points per scenario are sampled (see below).
    std::pair<int, int> KillWholeTransaction(const std::string& scenario, int expectedCode,
                                             const std::vector<std::string>& expectedCompleted) {
        ScopedEnvironmentVariable chosen("ZAVREL_TEST_SCENARIO", scenario.c_str());
        PrepareWhole(scenario);
        // The run never killed, which reports its commits and pruning reports.
        FreshWhole();
        const auto counted = testprograms::runProgram(testprograms::buildFolder() / "zavrel_core_transaction_child",
                                                      {"whole", "report"}, root.path() / "out.txt");
        EXPECT_EQ(counted.exitCode, expectedCode);
        int commits = 0, pruneReports = 0;
        EXPECT_EQ(std::sscanf(counted.output.c_str(), "commits %d prune %d", &commits, &pruneReports), 2)
            << counted.output;
        const Outcome reference = Collect();
        const auto referenceCache = CacheListing();
        EXPECT_EQ(reference.completed, expectedCompleted);
        if (expectedCode == txmachine::Committed) {
            EXPECT_EQ(referenceCache.count("test.journal-1.0-core-64/0"), 0u);
            EXPECT_EQ(referenceCache.count("stale.du-1.0-core-nu"), 0u);
            EXPECT_GT(pruneReports, 2);
        }

        int tried = 0, consistent = 0, reran = 0, staleWorking = 0, leftToPrune = 0;
        auto check = [&](const std::string& where, int code) {
            ++tried;
            SCOPED_TRACE(scenario + ": " + where);
            // Killed before the transaction was recorded: the next engine run starts it anew.
            if (code == txmachine::NothingToResume && !fs::exists(Journal())) code = RunToEnd("whole");
            const Outcome after = Collect();
            const auto cache = CacheListing();
            // Killed after the transaction's own commit landed: nothing is left to resume.
            const bool codeOk = code == expectedCode || code == txmachine::NothingToResume;
            EXPECT_TRUE(codeOk) << code;
            // A kill after an action ended but before its element was recorded done runs that
            // element once more on resume (actions are re-runnable): the same completions, the
            // element in progress twice in a row.
            auto collapsed = after.completed;
            collapsed.erase(std::unique(collapsed.begin(), collapsed.end()), collapsed.end());
            if (collapsed != after.completed) ++reran;
            // A kill after the main manifest's commit (or abandonment) landed but before the
            // working manifest was emptied leaves rows that the next registration empties first.
            const bool workingOk = after.workingDump == reference.workingDump ||
                                   (code == txmachine::NothingToResume && after.mainDump == reference.mainDump);
            if (after.workingDump != reference.workingDump && workingOk) ++staleWorking;
            bool leftOver = false;
            const bool cacheOk = CacheConsistent(cache, referenceCache, leftOver);
            if (leftOver) ++leftToPrune;
            EXPECT_EQ(after.mainDump, reference.mainDump);
            EXPECT_TRUE(workingOk) << after.workingDump;
            EXPECT_EQ(after.inventory, reference.inventory);
            EXPECT_EQ(collapsed, reference.completed);
            EXPECT_TRUE(cacheOk);
            if (codeOk && after.mainDump == reference.mainDump && workingOk && after.inventory == reference.inventory &&
                collapsed == reference.completed && cacheOk)
                ++consistent;
        };
        // ZAVREL_TEST_KILL_STRIDE = k: every k-th commit and the last three, every pruning report
        // and every action run. Without it, a sample: the middle commit and the last two, the
        // middle pruning report and the middle action run.
        const char* strideText = std::getenv("ZAVREL_TEST_KILL_STRIDE");
        const int stride = strideText != nullptr ? std::max(1, std::atoi(strideText)) : 0;
        const int actionRuns = static_cast<int>(reference.completed.size());
        for (int n = 1; n <= commits; ++n) {
            const bool tryIt = stride != 0 ? (n - 1) % stride == 0 || n > commits - 3
                                           : n == (commits + 1) / 2 || n > commits - 2;
            if (!tryIt) continue;
            FreshWhole();
            EXPECT_EQ(RunToEnd("whole", std::make_pair("ZAVREL_TEST_KILL_AT_COMMIT", n)), 128 + SIGKILL) << n;
            check("killed at commit " + std::to_string(n), RunToEnd("whole-resume"));
        }
        for (int n = 1; n <= pruneReports; ++n) {
            if (stride == 0 && n != (pruneReports + 1) / 2) continue;
            FreshWhole();
            EXPECT_EQ(RunToEnd("whole", std::make_pair("ZAVREL_TEST_KILL_IN_PRUNE", n)), 128 + SIGKILL) << n;
            check("killed at pruning report " + std::to_string(n), RunToEnd("whole-resume"));
        }
        for (int n = 1; n <= actionRuns; ++n) {
            if (stride == 0 && n != (actionRuns + 1) / 2) continue;
            FreshWhole();
            auto child = Start("whole", std::make_pair("ZAVREL_TEST_HANG_AT", n));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fs::exists(Hanging()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(fs::exists(Hanging())) << "action run " << n << " never started";
            ::kill(child.processId(), SIGKILL);
            EXPECT_EQ(child.wait(), 128u + SIGKILL);
            fs::remove(Hanging());
            check("killed inside action run " + std::to_string(n), RunToEnd("whole-resume"));
        }
        std::printf("  %s: %d commits (stride %d, 0: sampled), %d pruning reports, %d action runs; %d kill points, %d consistent; "
                    "%d re-ran the element in progress, %d left the working manifest to the next registration, %d "
                    "left folders to the next pruning\n",
                    scenario.c_str(), commits, stride, pruneReports, actionRuns, tried,
                    consistent, reran, staleWorking, leftToPrune);
        return {tried, consistent};
    }

    std::set<std::string> baseCache_;
    testsupport::TempSystemRoot root;
    ScopedEnvironmentVariable journal{"ZAVREL_TEST_JOURNAL", Journal().c_str()};
};

TEST_F(TransactionKillTest, AnInstallKilledAtAnyStepResumesToTheSameCommit) {
    const auto [tried, consistent] = KillEverywhere(
        txmachine::Committed, {"a execute end", "b execute end", "c execute end", "d execute end"});
    std::printf("install: %d kill points tried, %d ended consistent\n", tried, consistent);
    RecordProperty("install_kill_points", tried);
    RecordProperty("install_consistent", consistent);
    // A registration, the first element started, 4 elements done each with the next started, the
    // last element done, a commit; 4 action runs.
    EXPECT_EQ(tried, 8 + 4);
    EXPECT_EQ(consistent, tried);
}

// The user cancels once "b" has run: the completion of "b" and the start of its rollback are one
// commit. A kill before it resumes forward, runs "b" again and cancels again (the cancel here
// follows the journal, as a user would press it again); a kill after it resumes the rollback.
TEST_F(TransactionKillTest, ACancelKilledAtAnyStepRollsBackAsIfNeverKilled) {
    ScopedEnvironmentVariable cancel("ZAVREL_TEST_CANCEL_AFTER", "b");
    const auto [tried, consistent] = KillEverywhere(
        txmachine::Abandoned, {"a execute end", "b execute end", "b rollback end", "a rollback end"});
    std::printf("cancel: %d kill points tried, %d ended consistent\n", tried, consistent);
    // A registration, "a" started, "a" done with "b" started, "b" done with its rollback started,
    // "b" rolled back with "a"'s rollback started, "a" rolled back, the abandonment; 4 action runs.
    EXPECT_EQ(tried, 7 + 4);
    EXPECT_EQ(consistent, tried);
}

// A rollback asked for by c (result 2), and one forced by c throwing: c's own rollback runs
// first then, also when the run is killed between the throw and that rollback.
TEST_F(TransactionKillTest, ARollbackKilledAtAnyStepRollsBackInReverseOrder) {
    struct Case {
        const char* rule;
        std::vector<std::string> completed;
    };
    const Case cases[] = {
        {"c:2", {"a execute end", "b execute end", "c execute end", "b rollback end", "a rollback end"}},
        {"c:throw",
         {"a execute end", "b execute end", "c execute end", "c rollback end", "b rollback end", "a rollback end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", c.rule);
        const auto [tried, consistent] = KillEverywhere(txmachine::Abandoned, c.completed);
        std::printf("rollback (%s): %d kill points tried, %d ended consistent\n", c.rule, tried, consistent);
        RecordProperty(std::string("rollback_kill_points_") + c.rule, tried);
        RecordProperty(std::string("rollback_consistent_") + c.rule, consistent);
        EXPECT_EQ(consistent, tried);
    }
}

}  // namespace

TEST_F(TransactionKillTest, AWholeTransactionKilledAtAnyCommitOrActionEndsAsIfNeverKilled) {
    const std::vector<std::string> install{"a execute end", "b execute end", "c execute end", "d execute end"};
    struct Scenario {
        const char* name;
        const char* resultAt;  ///< ZAVREL_TEST_RESULT_AT, or null
        int code;
        std::vector<std::string> completed;
        bool sampled = true;  ///< run without ZAVREL_TEST_KILL_STRIDE too
    };
    const Scenario scenarios[] = {
        {"install", nullptr, txmachine::Committed, install},
        {"install", "c:2", txmachine::Abandoned,
         {"a execute end", "b execute end", "c execute end", "b rollback end", "a rollback end"}},
        // The sample package's upgrade and uninstall stand for these two in the default run.
        {"upgrade", nullptr, txmachine::Committed,
         {"u execute end", "a execute end", "b execute end", "c execute end", "d execute end"}, false},
        {"repair", nullptr, txmachine::Committed,
         {"u execute end", "a execute end", "b execute end", "c execute end", "d execute end"}},
        {"uninstall", nullptr, txmachine::Committed, {"u execute end"}, false},
        {"sample-install", nullptr, txmachine::Committed,
         {"InstallDUBundle-reports.common.msi execute end", "InstallDUBundle-reports.server.msi execute end",
          "ConfigureServer execute end"}},
        {"sample-upgrade", nullptr, txmachine::Committed,
         {"UninstallDUBundle-reports.server.msi execute end", "InstallDUBundle-reports.server.msi execute end",
          "ConfigureServer execute end"}},
        {"sample-uninstall", nullptr, txmachine::Committed,
         {"UninstallDUBundle-reports.server.msi execute end", "UninstallDUBundle-reports.common.msi execute end"}},
    };
    const bool everyPoint = std::getenv("ZAVREL_TEST_KILL_STRIDE") != nullptr;
    int tried = 0, consistent = 0;
    for (const auto& scenario : scenarios) {
        if (!scenario.sampled && !everyPoint) continue;
        std::optional<ScopedEnvironmentVariable> failing;
        if (scenario.resultAt != nullptr) failing.emplace("ZAVREL_TEST_RESULT_AT", scenario.resultAt);
        const auto [scenarioTried, scenarioConsistent] =
            KillWholeTransaction(scenario.name, scenario.code, scenario.completed);
        EXPECT_GE(scenarioTried, 4);
        tried += scenarioTried;
        consistent += scenarioConsistent;
    }
    std::printf("whole transactions: %d kill points tried, %d ended consistent\n", tried, consistent);
    RecordProperty("whole_kill_points", tried);
    RecordProperty("whole_consistent", consistent);
    EXPECT_EQ(consistent, tried);
}
