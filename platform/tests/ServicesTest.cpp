// The service control stand-in in a temporary system root: records, start of a real child
// process, controls refused in the wrong state, the dispatcher outside a started service, and
// the command-line tool.
#include <platform/Services.h>
#include <platform/Utf8.h>

#include "RunProgram.h"
#include "TempSystemRoot.h"
#include "FakeWaitClock.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace svc = platform::services;

namespace {

// Drives the service calls against a record store in a temporary system root, with real child
// processes behind the started services. A test usually creates the service "Probe", starts it and
// then follows its state through status queries, which also notice when a process has ended or a
// wait hint has run out. Process changes arrive late, so tests poll for them with a bound, while
// wait hints are passed by moving a fake clock. Some tests go around the calls, by signals, /proc
// or the database itself, to set up or confirm what the calls report.
class ServicesTest : public ::testing::Test {
protected:
    // Each test gets its own fixture object and so its own root, which lets them all use the name
    // "Probe" without meeting another test's record.
    testsupport::TempSystemRoot root;

    // Only the name, display name and command line are filled in; the start type keeps its
    // default, which reads back as demand start.
    static svc::Config config(const std::wstring& commandLine) {
        svc::Config c;
        c.name = L"Probe";
        c.displayName = L"Probe Service";
        c.commandLine = commandLine;
        return c;
    }
};

} // namespace

TEST_F(ServicesTest, RecordsAndRefusedCalls) {
    ASSERT_EQ(svc::createService(config(L"\"C:\\bin\\probe.exe\"")), 0u);
    // The name alone decides: the different command line does not make this a new service.
    EXPECT_EQ(svc::createService(config(L"x")), svc::kErrorServiceExists);
    svc::Config back;
    // Names are matched without regard to case: "Probe" is found as "PROBE" here and as "probe"
    // below.
    ASSERT_EQ(svc::queryConfig(L"PROBE", back), 0u);
    EXPECT_EQ(back.displayName, L"Probe Service");
    EXPECT_EQ(back.startType, svc::kStartDemand);
    svc::Status status;
    ASSERT_EQ(svc::queryStatus(L"probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStopped);
    EXPECT_EQ(svc::controlService(L"Probe", svc::kControlStop, status), svc::kErrorServiceNotActive);
    EXPECT_EQ(svc::startService(L"Probe", {}), 2u);  // the program does not exist
    // This process was not started as a service, so the dispatcher has nothing to connect to and
    // returns an error.
    EXPECT_EQ(svc::runDispatcher("Probe", [](int, char**) {}), svc::kErrorFailedServiceControllerConnect);
    EXPECT_EQ(svc::setStatus("Missing", status), svc::kErrorServiceDoesNotExist);
    ASSERT_EQ(svc::deleteService(L"Probe"), 0u);
    // A service that is not running is removed by the first delete at once, so the second finds no
    // record.
    EXPECT_EQ(svc::deleteService(L"Probe"), svc::kErrorServiceDoesNotExist);
    EXPECT_EQ(svc::queryStatus(L"Probe", status), svc::kErrorServiceDoesNotExist);
}

TEST_F(ServicesTest, StartedProcessWithoutDispatcher) {
    const std::wstring program = platform::fromUtf8(testprograms::childProgram().string());
    // The child only sleeps and never reports a state, so the service stays in start pending for
    // the checks below.
    ASSERT_EQ(svc::createService(config(L"\"" + program + L"\" --sleep=20000")), 0u);
    ASSERT_EQ(svc::startService(L"Probe", {L"-a"}), 0u);
    svc::Status status;
    ASSERT_EQ(svc::queryStatus(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStartPending);
    const int pid = svc::servicePid(L"Probe");
    ASSERT_GT(pid, 0);
    // Start pending already counts as running for a second start.
    EXPECT_EQ(svc::startService(L"Probe", {}), svc::kErrorServiceAlreadyRunning);
    // Nothing accepted during start pending; an interrogation finds no dispatcher.
    EXPECT_EQ(svc::controlService(L"Probe", svc::kControlStop, status), svc::kErrorInvalidServiceControl);
    EXPECT_EQ(svc::controlService(L"Probe", svc::kControlInterrogate, status), svc::kErrorServiceCannotAcceptControl);
    ::kill(pid, SIGKILL);
    // A process that ended without reporting reads as stopped.
    bool stopped = false;
    // The signal takes effect a little later, so the state is polled, up to 100 times 20 ms, or
    // about two seconds.
    for (int i = 0; i < 100 && !stopped; ++i) {
        stopped = svc::queryStatus(L"Probe", status) == 0 && status.currentState == svc::kStateStopped;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stopped);
}

TEST_F(ServicesTest, CommandLineTool) {
    const auto tool = testprograms::buildFolder() / "zavrel_sc";
    const auto out = root.path() / "sc.txt";
    // The tool's exit codes are 0 for success, 1 for a call the services refused and 2 for an
    // unknown command.
    const auto missing = testprograms::runProgram(tool, {"query", "Probe"}, out, true);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output.rfind("error 1060: ", 0), 0u) << missing.output;
    EXPECT_EQ(testprograms::runProgram(tool, {"create", "Probe", "Probe Service", "\"C:\\p.exe\""}, out).exitCode, 0);
    const auto query = testprograms::runProgram(tool, {"query", "Probe"}, out);
    EXPECT_EQ(query.exitCode, 0);
    // State 1 is stopped, and a stopped service accepts no controls.
    EXPECT_EQ(query.output.rfind("STATE 1\nACCEPTED 0\n", 0), 0u) << query.output;
    EXPECT_EQ(testprograms::runProgram(tool, {"stop", "Probe"}, out).exitCode, 1);
    EXPECT_EQ(testprograms::runProgram(tool, {"bogus"}, out).exitCode, 2);
    EXPECT_EQ(testprograms::runProgram(tool, {"delete", "Probe"}, out).exitCode, 0);
}

namespace {
// The child processes of this process (from /proc).
std::vector<int> ownChildren() {
    std::vector<int> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Only entries made up of digits are processes; /proc holds other names too.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The program name stands in parentheses and may itself hold spaces or a ")", so parsing
        // starts after the last one: in "12 (a) b) S 7" the state is S and the parent 7.
        const auto close = line.rfind(')');
        // A process that ended since the listing gives an empty line and is passed over.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        // A zombie has ended and only waits to be collected, so it does not count as a child that
        // runs.
        if (parent == ::getpid() && state != 'Z')
            out.push_back(std::stoi(name));
    }
    return out;
}
} // namespace

// Starts from several controllers at once: one starts the process, the others find it running.
TEST_F(ServicesTest, ConcurrentStartsStartOneProcess) {
    const std::wstring program = platform::fromUtf8(testprograms::childProgram().string());
    ASSERT_EQ(svc::createService(config(L"\"" + program + L"\" --sleep=20000")), 0u);
    // Children that exist before the starts are remembered, so that only new ones are counted.
    const std::vector<int> before = ownChildren();
    constexpr int kStarters = 6;
    // The vector has its full size before the threads begin, so each writes its own element
    // without a lock and nothing is moved.
    std::vector<std::uint32_t> results(kStarters);
    std::vector<std::thread> starters;
    for (int i = 0; i < kStarters; ++i)
        starters.emplace_back([&results, i] { results[i] = svc::startService(L"Probe", {}); });
    for (auto& t : starters)
        t.join();
    std::vector<int> started;
    for (int pid : ownChildren())
        if (std::find(before.begin(), before.end(), pid) == before.end())
            started.push_back(pid);
    // The children are ended before the checks, since they would otherwise sleep on for 20
    // seconds; waiting for them then leaves no zombies.
    for (int pid : started)
        ::kill(pid, SIGKILL);
    for (int pid : started)
        ::waitpid(pid, nullptr, 0);
    // With six starters, exactly one must get 0 and the other five the already-running error.
    EXPECT_EQ(std::count(results.begin(), results.end(), 0u), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), svc::kErrorServiceAlreadyRunning), kStarters - 1);
    EXPECT_EQ(started.size(), 1u);
}

namespace {

// Polls up to 200 times with 10 ms between, about two seconds; a failed query counts as not there
// yet. False means the state was not seen in that time.
bool waitForState(const wchar_t* name, std::uint32_t state) {
    svc::Status status;
    for (int i = 0; i < 200; ++i) {
        if (svc::queryStatus(name, status) == 0 && status.currentState == state)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

// A program without a dispatcher: running once its start wait hint has passed on the clock,
// stop pending after the stop, killed when it ignores SIGTERM beyond the wait hint.
TEST_F(ServicesTest, PlainProgramRunsStopsAndIsKilledAfterTheWaitHint) {
    // The clock is faked before the service starts, so that the start and stop hints are both
    // measured on it and pass only when the test advances it.
    testsupport::FakeWaitClock clock;
    // The empty trap makes the shell ignore SIGTERM, and the sleep it starts inherits that, so
    // only a kill can end the program early.
    svc::Config c = config(L"\"/bin/sh\" -c \"trap '' TERM; sleep 30\"");
    c.description = L"about";
    c.dependencies = {L"A", L"B"};
    ASSERT_EQ(svc::createService(c), 0u);
    svc::Config back;
    ASSERT_EQ(svc::queryConfig(L"Probe", back), 0u);
    EXPECT_EQ(back.description, L"about");
    EXPECT_EQ(back.dependencies, (std::vector<std::wstring>{L"A", L"B"}));
    ASSERT_EQ(svc::startService(L"Probe", {}), 0u);
    svc::Status status;
    ASSERT_EQ(svc::queryStatus(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStartPending);
    EXPECT_EQ(status.waitHint, svc::kPlainProgramWaitHint);
    // Advancing by exactly the hint is enough for the next query to report running.
    clock.advance(svc::kPlainProgramWaitHint);
    ASSERT_EQ(svc::queryStatus(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateRunning);
    const int pid = svc::servicePid(L"Probe");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the shell sets its trap
    ASSERT_EQ(svc::stopService(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStopPending);
    EXPECT_EQ(status.checkPoint, 1u);
    // Real time passes here so that SIGTERM can arrive, while the fake clock stands still and the
    // stop hint does not run out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(svc::queryStatus(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStopPending) << "SIGTERM is ignored";
    // Now the stop hint is over; the next query must report stopped, and the process must be gone
    // too.
    clock.advance(svc::kPlainProgramWaitHint);
    ASSERT_EQ(svc::queryStatus(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStopped);
    // Killed: the process has ended (it may be a zombie for a moment until the platform's
    // reaper has collected it, after which the pid is free).
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        // Signal 0 only asks whether the pid exists. The state letter stands two characters after
        // the last ")", and the length is checked first because the stat file may be empty by
        // then.
        ended = ::kill(pid, 0) != 0 || (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z');
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(svc::stopService(L"Probe", status), svc::kErrorServiceNotActive);
}

// Deleting a running service marks it; it goes at its stop. A disabled service does not start.
TEST_F(ServicesTest, DeletedAtStopAndDisabledRefused) {
    testsupport::FakeWaitClock clock;
    const std::wstring program = platform::fromUtf8(testprograms::childProgram().string());
    ASSERT_EQ(svc::createService(config(L"\"" + program + L"\" --sleep=20000")), 0u);
    ASSERT_EQ(svc::startService(L"Probe", {}), 0u);
    // The delete succeeds at once, but the record remains until the process has stopped.
    ASSERT_EQ(svc::deleteService(L"Probe"), 0u);
    svc::Status status;
    EXPECT_EQ(svc::queryStatus(L"Probe", status), 0u) << "still there while it runs";
    EXPECT_EQ(svc::deleteService(L"Probe"), svc::kErrorServiceMarkedForDelete);
    // Even a change that sets nothing is refused once the service is marked.
    EXPECT_EQ(svc::changeConfig(L"Probe", {}), svc::kErrorServiceMarkedForDelete);
    ASSERT_EQ(svc::stopService(L"Probe", status), 0u);  // the child ends at SIGTERM
    bool gone = false;
    // The record goes only when the end of the child is noticed, so the query is repeated for
    // about two seconds.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = svc::queryStatus(L"Probe", status) == svc::kErrorServiceDoesNotExist;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);

    // The name is free again after the delete, so the same service can be created anew.
    ASSERT_EQ(svc::createService(config(L"\"" + program + L"\" --sleep=20000")), 0u);
    svc::ConfigChange change;
    change.startType = svc::kStartDisabled;
    change.commandLine = L"\"" + program + L"\" --exit=3";
    ASSERT_EQ(svc::changeConfig(L"Probe", change), 0u);
    EXPECT_EQ(svc::startService(L"Probe", {}), svc::kErrorServiceDisabled);
    // The change is emptied so that only the start type is set; the command line from the change
    // before must survive, as the query below shows.
    change = {};
    change.startType = svc::kStartDemand;
    ASSERT_EQ(svc::changeConfig(L"Probe", change), 0u);
    svc::Config back;
    ASSERT_EQ(svc::queryConfig(L"Probe", back), 0u);
    EXPECT_EQ(back.commandLine, L"\"" + program + L"\" --exit=3");
    // A program that exits leaves the service stopped.
    ASSERT_EQ(svc::startService(L"Probe", {}), 0u);
    EXPECT_TRUE(waitForState(L"Probe", svc::kStateStopped));
}

// A record that outlived its process (a record from an earlier boot, its pid since given to
// another program) names a process that is not the service's: the stop leaves that process alone.
TEST_F(ServicesTest, StopSparesAProcessThatReusedTheServicePid) {
    const std::wstring program = platform::fromUtf8(testprograms::childProgram().string());
    ASSERT_EQ(svc::createService(config(L"\"" + program + L"\" --sleep=20000")), 0u);
    // The stranger is a direct child of the test, not of the service, so waitpid can later tell
    // whether it is still alive.
    const pid_t stranger = ::fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        ::setsid();
        ::execl(testprograms::childProgram().c_str(), "zavrel_test_child", "--sleep=20000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Gives the child time to become the other program before its pid is put into the record.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root.path() / "machine.sqlite").c_str(), &db), SQLITE_OK);
    // The row is rewritten behind the service calls: it names the stranger's pid, but with start
    // values that do not belong to that process. The key column holds the name in upper case.
    const std::string sql = "UPDATE services SET state = 4, accepted = 1, pid = " + std::to_string(stranger) +
                            ", reported = 0, started_at = 0, started_ticks = 1 WHERE folded = 'PROBE'";
    const int updated = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // The database is closed before the result is asserted, because a failed assertion leaves the
    // test at once.
    sqlite3_close(db);
    ASSERT_EQ(updated, SQLITE_OK);
    svc::Status status;
    (void)svc::stopService(L"Probe", status);
    // The service reads as stopped although a process with the recorded pid is alive.
    EXPECT_EQ(svc::queryStatus(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int wstatus = 0;
    // With WNOHANG, 0 means the child is still running; had the stop ended it, its pid would come
    // back.
    EXPECT_EQ(::waitpid(stranger, &wstatus, WNOHANG), 0) << "the other program was ended";
    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, &wstatus, 0);
}
