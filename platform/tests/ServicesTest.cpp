// The service control stand-in in a temporary system root: records, start of a real child
// process, controls refused in the wrong state, the dispatcher outside a started service, and
// the command-line tool.
#include <platform/Services.h>
#include <platform/Utf8.h>

#include "RunProgram.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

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

class ServicesTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;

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
    EXPECT_EQ(svc::createService(config(L"x")), svc::kErrorServiceExists);
    svc::Config back;
    ASSERT_EQ(svc::queryConfig(L"PROBE", back), 0u);
    EXPECT_EQ(back.displayName, L"Probe Service");
    EXPECT_EQ(back.startType, svc::kStartDemand);
    svc::Status status;
    ASSERT_EQ(svc::queryStatus(L"probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStopped);
    EXPECT_EQ(svc::controlService(L"Probe", svc::kControlStop, status), svc::kErrorServiceNotActive);
    EXPECT_EQ(svc::startService(L"Probe", {}), 2u);  // the program does not exist
    EXPECT_EQ(svc::runDispatcher("Probe", [](int, char**) {}), svc::kErrorFailedServiceControllerConnect);
    EXPECT_EQ(svc::setStatus("Missing", status), svc::kErrorServiceDoesNotExist);
    ASSERT_EQ(svc::deleteService(L"Probe"), 0u);
    EXPECT_EQ(svc::deleteService(L"Probe"), svc::kErrorServiceDoesNotExist);
    EXPECT_EQ(svc::queryStatus(L"Probe", status), svc::kErrorServiceDoesNotExist);
}

TEST_F(ServicesTest, StartedProcessWithoutDispatcher) {
    const std::wstring program = platform::fromUtf8(testprograms::childProgram().string());
    ASSERT_EQ(svc::createService(config(L"\"" + program + L"\" --sleep=20000")), 0u);
    ASSERT_EQ(svc::startService(L"Probe", {L"-a"}), 0u);
    svc::Status status;
    ASSERT_EQ(svc::queryStatus(L"Probe", status), 0u);
    EXPECT_EQ(status.currentState, svc::kStateStartPending);
    const int pid = svc::servicePid(L"Probe");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(svc::startService(L"Probe", {}), svc::kErrorServiceAlreadyRunning);
    // Nothing accepted during start pending; an interrogation finds no dispatcher.
    EXPECT_EQ(svc::controlService(L"Probe", svc::kControlStop, status), svc::kErrorInvalidServiceControl);
    EXPECT_EQ(svc::controlService(L"Probe", svc::kControlInterrogate, status), svc::kErrorServiceCannotAcceptControl);
    ::kill(pid, SIGKILL);
    // A process that ended without reporting reads as stopped.
    bool stopped = false;
    for (int i = 0; i < 100 && !stopped; ++i) {
        stopped = svc::queryStatus(L"Probe", status) == 0 && status.currentState == svc::kStateStopped;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(stopped);
}

TEST_F(ServicesTest, CommandLineTool) {
    const auto tool = testprograms::buildFolder() / "zavrel_sc";
    const auto out = root.path() / "sc.txt";
    const auto missing = testprograms::runProgram(tool, {"query", "Probe"}, out, true);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output.rfind("error 1060: ", 0), 0u) << missing.output;
    EXPECT_EQ(testprograms::runProgram(tool, {"create", "Probe", "Probe Service", "\"C:\\p.exe\""}, out).exitCode, 0);
    const auto query = testprograms::runProgram(tool, {"query", "Probe"}, out);
    EXPECT_EQ(query.exitCode, 0);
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
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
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
    const std::vector<int> before = ownChildren();
    constexpr int kStarters = 6;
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
    for (int pid : started)
        ::kill(pid, SIGKILL);
    for (int pid : started)
        ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(std::count(results.begin(), results.end(), 0u), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), svc::kErrorServiceAlreadyRunning), kStarters - 1);
    EXPECT_EQ(started.size(), 1u);
}
