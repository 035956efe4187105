// TransactionKillTest.cpp — reliability of the transaction protocol: the engine program is killed
// with SIGKILL at every step of a small install transaction (right after each of its manifest
// writes, and inside each action run), and a fresh process then resumes the transaction from
// the manifest or rolls it back. Every kill point must end as a run that was never killed ends:
// the same manifests (sqlite3 dumps, the transaction time normalised), the same inventory, and
// every action completed exactly once forward, or rolled back in reverse order.
#include "sequence/TransactionMachine.h"

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"
#include "RunProgram.h"
#include "TestPrograms.h"

#include <platform/Process.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnvironmentVariable;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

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
        outcome.mainDump = std::regex_replace(Shell("sqlite3 '" + main.string() + "' .dump"), time, "$1<time>,");
        outcome.workingDump = Shell("sqlite3 '" + working.string() + "' .dump");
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

    /// The whole transaction through the runner ("whole"), killed inside every action run and
    /// resumed by a fresh process ("whole-resume"); returns the kill points tried and how many
    /// ended as the run never killed did.
    std::pair<int, int> KillWholeTransactionInsideActions(int expectedCode,
                                                          const std::vector<std::string>& expectedCompleted) {
        Fresh();
        EXPECT_EQ(RunToEnd("whole"), expectedCode);
        const Outcome reference = Collect();
        EXPECT_EQ(reference.completed, expectedCompleted);
        int tried = 0, consistent = 0;
        for (int n = 1; n <= static_cast<int>(reference.completed.size()); ++n) {
            SCOPED_TRACE("whole transaction killed inside action run " + std::to_string(n));
            Fresh();
            auto child = Start("whole", std::make_pair("ZAVREL_TEST_HANG_AT", n));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fs::exists(Hanging()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(fs::exists(Hanging()));
            ::kill(child.processId(), SIGKILL);
            EXPECT_EQ(child.wait(), 128u + SIGKILL);
            fs::remove(Hanging());
            ++tried;
            const int code = RunToEnd("whole-resume");
            const Outcome after = Collect();
            EXPECT_EQ(code, expectedCode);
            EXPECT_EQ(after.mainDump, reference.mainDump);
            EXPECT_EQ(after.workingDump, reference.workingDump);
            EXPECT_EQ(after.inventory, reference.inventory);
            EXPECT_EQ(after.completed, reference.completed);
            if (code == expectedCode && after.mainDump == reference.mainDump &&
                after.workingDump == reference.workingDump && after.inventory == reference.inventory &&
                after.completed == reference.completed)
                ++consistent;
        }
        return {tried, consistent};
    }

    testsupport::TempSystemRoot root;
    ScopedEnvironmentVariable journal{"ZAVREL_TEST_JOURNAL", Journal().c_str()};
};

TEST_F(TransactionKillTest, AnInstallKilledAtAnyStepResumesToTheSameCommit) {
    const auto [tried, consistent] = KillEverywhere(
        txmachine::Committed, {"a execute end", "b execute end", "c execute end", "d execute end"});
    std::printf("install: %d kill points tried, %d ended consistent\n", tried, consistent);
    RecordProperty("install_kill_points", tried);
    RecordProperty("install_consistent", consistent);
    EXPECT_EQ(tried, 12 + 4);  // a registration, 5 elements started and done, a commit; 4 action runs
    EXPECT_EQ(consistent, tried);
}

TEST_F(TransactionKillTest, ARollbackKilledAtAnyStepRollsBackInReverseOrder) {
    ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", "c:2");
    const auto [tried, consistent] =
        KillEverywhere(txmachine::Abandoned,
                       {"a execute end", "b execute end", "c execute end", "b rollback end", "a rollback end"});
    std::printf("rollback: %d kill points tried, %d ended consistent\n", tried, consistent);
    RecordProperty("rollback_kill_points", tried);
    RecordProperty("rollback_consistent", consistent);
    EXPECT_EQ(consistent, tried);
}

}  // namespace

TEST_F(TransactionKillTest, AWholeTransactionKilledInsideAnActionResumesThroughTheRunner) {
    const auto [tried, consistent] = KillWholeTransactionInsideActions(
        txmachine::Committed, {"a execute end", "b execute end", "c execute end", "d execute end"});
    ScopedEnvironmentVariable failing("ZAVREL_TEST_RESULT_AT", "c:2");
    const auto [rollbackTried, rollbackConsistent] = KillWholeTransactionInsideActions(
        txmachine::Abandoned, {"a execute end", "b execute end", "c execute end", "b rollback end", "a rollback end"});
    std::printf("whole transactions: %d kill points tried, %d ended consistent\n", tried + rollbackTried,
                consistent + rollbackConsistent);
    RecordProperty("whole_kill_points", tried + rollbackTried);
    RecordProperty("whole_consistent", consistent + rollbackConsistent);
    EXPECT_EQ(tried, 4);
    EXPECT_EQ(rollbackTried, 5);
    EXPECT_EQ(consistent + rollbackConsistent, tried + rollbackTried);
}
