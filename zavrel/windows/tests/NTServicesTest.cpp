// NTServicesTest.cpp — the service helpers over the service stand-in in a temporary system root,
// with real child processes as service programs and a wait clock whose pauses cost no time.
#include <zavrel/windows/NTServices.h>

#include <platform/Services.h>
#include <platform/Utf8.h>

#include "FakeWaitClock.h"
#include "RunProgram.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"
#include "TivoltTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <cstdlib>
#include <thread>

namespace svc = platform::services;

namespace {

class TivoltServices : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    testsupport::FakeWaitClock clock;
    std::shared_ptr<tivolttest::RecordingLogger> logger = std::make_shared<tivolttest::RecordingLogger>();

    static std::wstring child(const std::wstring& options) {
        return L"\"" + platform::fromUtf8(testprograms::childProgram().string()) + L"\" " + options;
    }
    bool create(const std::wstring& commandLine) {
        return CreateNTService(logger, L"Probe", L"Probe Service", commandLine.c_str(), nullptr, L"about");
    }
    // The service reports this status now (as its dispatcher would).
    static void report(std::uint32_t state, std::uint32_t checkPoint, std::uint32_t waitHint) {
        svc::Status s;
        s.currentState = state;
        s.checkPoint = checkPoint;
        s.waitHint = waitHint;
        s.controlsAccepted = svc::kAcceptStop;
        ASSERT_EQ(svc::setStatus("Probe", s), 0u);
    }
};

}  // namespace

TEST(TivoltServiceTexts, StatesAndQuotedPaths) {
    const std::pair<unsigned long, const wchar_t*> states[] = {
        {0, L"Unknown State"}, {1, L"SERVICE_STOPPED"}, {2, L"SERVICE_START_PENDING"}, {3, L"SERVICE_STOP_PENDING"},
        {4, L"SERVICE_RUNNING"}, {5, L"SERVICE_CONTINUE_PENDING"}, {6, L"SERVICE_PAUSE_PENDING"},
        {7, L"SERVICE_PAUSED"}, {8, L"Unknown State"}};
    for (const auto& [state, text] : states) EXPECT_EQ(ServiceStateToString(state).str(), text) << state;
    // A path with blanks is quoted before it is stored: no unquoted-path hijack.
    const std::pair<const wchar_t*, const wchar_t*> paths[] = {
        {L"C:\\Program Files\\A B\\svc.exe", L"\"C:\\Program Files\\A B\\svc.exe\""},
        {L"C:\\Program Files\\svc.EXE -k run", L"\"C:\\Program Files\\svc.EXE\" -k run"},
        {L"C:\\Program Files\\svc", L"\"C:\\Program Files\\svc\""},
        {L"\"C:\\Program Files\\svc.exe\" -k", L"\"C:\\Program Files\\svc.exe\" -k"},
        {L"C:\\bin\\svc.exe", L"C:\\bin\\svc.exe"}};
    for (const auto& [in, out] : paths) EXPECT_EQ(QuotedServiceBinaryPath(in).str(), out) << platform::toUtf8(in);
}

TEST_F(TivoltServices, CreateStartStopDisableDelete) {
    ASSERT_TRUE(CreateNTService(logger, L"Probe", L"Probe Service", L"C:\\Program Files\\probe.exe -x", L"A\0B\0",
                                L"about"));
    unsigned int length = 64;
    wchar_t path[64];
    ASSERT_EQ(GetServiceBinaryPath(L"Probe", path, &length), 0u);
    EXPECT_EQ(std::wstring(path), L"\"C:\\Program Files\\probe.exe\" -x");
    ASSERT_TRUE(create(L"x") == false);  // exists
    EXPECT_EQ(changeServiceConfigBinaryPath(L"Probe", child(L"--sleep=20000").c_str()), 1);
    svc::Config config;
    ASSERT_EQ(svc::queryConfig(L"Probe", config), 0u);
    EXPECT_EQ(config.startType, svc::kStartAuto);
    EXPECT_EQ(config.description, L"about");
    EXPECT_EQ(config.dependencies, (std::vector<std::wstring>{L"A", L"B"}));

    EXPECT_FALSE(CheckNTService(logger, L"Probe")) << "stopped";
    EXPECT_EQ(ControlNTService(L"Probe", true, logger), 1);
    EXPECT_TRUE(logger->anyContains(L"Expected Service Status SERVICE_RUNNING reached"));
    EXPECT_TRUE(logger->anyContains(L"ControlService function exiting (1)"));
    EXPECT_TRUE(CheckNTService(logger, L"Probe"));
    EXPECT_EQ(ControlNTService(L"Probe", true, logger), 1);
    EXPECT_TRUE(logger->anyContains(L"Service Probe already running, ignoring request..."));
    EXPECT_EQ(ControlNTService(L"Probe", false, logger), 1);
    EXPECT_TRUE(logger->anyContains(L"Expected Service Status SERVICE_STOPPED reached"));
    EXPECT_EQ(ControlNTService(L"Probe", false, logger), 1);
    EXPECT_TRUE(logger->anyContains(L"Service Probe already stopped, ignoring request..."));
    for (const auto pause : clock.pauses) EXPECT_EQ(pause, 1000u);

    EXPECT_TRUE(DisableNTService(logger, L"Probe")) << "a stopped service passes the stop";
    ASSERT_EQ(svc::queryConfig(L"Probe", config), 0u);
    EXPECT_EQ(config.startType, svc::kStartDisabled);
    EXPECT_EQ(ControlNTService(L"Probe", true, logger), 0);
    EXPECT_TRUE(logger->anyContains(L"ntservice Error: StartService function failed"));

    EXPECT_TRUE(DeleteNTService(logger, L"Probe"));
    EXPECT_EQ(ServiceExists(logger, L"Probe"), 1060);
    EXPECT_TRUE(logger->anyContains(L"[ServiceExists] OpenService error 1060"));
    EXPECT_FALSE(DeleteNTService(logger, L"Probe"));
    EXPECT_FALSE(DisableNTService(logger, L"Probe"));
    EXPECT_TRUE(logger->anyContains(L"[DiableTazzleNTServices] fail to stop [1060]"));
}

TEST_F(TivoltServices, Dependencies) {
    ASSERT_TRUE(create(L"C:\\p.exe"));
    ASSERT_TRUE(CreateNTService(logger, L"Other", L"Other", L"C:\\o.exe", nullptr, L""));
    EXPECT_EQ(AddServiceDependency(nullptr, L"Other"), 1160u);
    EXPECT_EQ(AddServiceDependency(L"Probe", L"Missing"), 1060u);
    EXPECT_EQ(AddServiceDependency(L"Probe", L"Other"), 0u);
    EXPECT_EQ(AddServiceDependency(L"Probe", L"OTHER"), 0u);
    CServiceControl control(L"Probe", logger);
    EXPECT_TRUE(control.AddDependency(L"other"));
    svc::Config config;
    ASSERT_EQ(svc::queryConfig(L"Probe", config), 0u);
    EXPECT_EQ(config.dependencies, std::vector<std::wstring>{L"Other"});
    CString name;
    EXPECT_TRUE(control.GetDisplayName(name));
    EXPECT_EQ(name.str(), L"Probe Service");
}

// The wait outcomes: a pending service refuses control, a stalled check point and a start that
// falls back to stopped fail the wait, with their log lines.
TEST_F(TivoltServices, WaitOutcomes) {
    ASSERT_TRUE(create(child(L"--sleep=20000")));
    ASSERT_EQ(svc::startService(L"Probe", {}), 0u);
    EXPECT_EQ(ControlNTService(L"Probe", false, logger), 0);
    EXPECT_TRUE(logger->anyContains(L"ntservice Error: Service is in pending state, unable to control service, exiting..."));
    report(svc::kStateStopped, 0, 0);

    // Start: the service reports start pending with a check point that never moves.
    clock.pauses.clear();
    clock.onPause = [](std::size_t n) {
        if (n == 1) report(svc::kStateStartPending, 1, 3000);
    };
    EXPECT_EQ(ControlNTService(L"Probe", true, logger), 0);
    EXPECT_TRUE(logger->anyContains(L"ChangeService: Service: Probe: check point was not updated for 6 seconds"));
    EXPECT_TRUE(logger->anyContains(L"ControlService function exiting (0)"));
    EXPECT_EQ(clock.pauses, (std::vector<std::uint32_t>(7, 1000)));
    clock.onPause = nullptr;
    if (const int pid = svc::servicePid(L"Probe"); pid > 0) ::kill(-pid, SIGKILL);
    report(svc::kStateStopped, 0, 0);

    // A program that fails at once: stopped twice in a row.
    ASSERT_EQ(changeServiceConfigBinaryPath(L"Probe", child(L"--exit=3").c_str()), 1);
    clock.onPause = [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    EXPECT_EQ(ControlNTService(L"Probe", true, logger), 0);
    EXPECT_TRUE(logger->anyContains(
        L"ntservice Error: ChangeService: Service: Probe: invalid state. Expecting: SERVICE_RUNNING, Got: SERVICE_STOPPED"));
}

// The service-control wait succeeds only on the wanted state: a service that falls back to
// running after its stop is not disabled as if stopped.
TEST_F(TivoltServices, DisableFailsWhenTheServiceKeepsRunning) {
    ASSERT_TRUE(create(L"\"/bin/sh\" -c \"trap '' TERM; sleep 30\""));
    ASSERT_EQ(ControlNTService(L"Probe", true, logger), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clock.pauses.clear();
    clock.onPause = [](std::size_t n) {
        if (n == 1) report(svc::kStateRunning, 0, 0);
    };
    EXPECT_FALSE(DisableNTService(logger, L"Probe"));
    EXPECT_TRUE(logger->anyContains(L"[DiableTazzleNTServices] fail to stop [1053]"));
    svc::Config config;
    ASSERT_EQ(svc::queryConfig(L"Probe", config), 0u);
    EXPECT_EQ(config.startType, svc::kStartAuto);
    clock.onPause = nullptr;

    // A long wait hint pauses 10 s per poll here; the program ignoring SIGTERM is killed once
    // the stop's own wait hint has passed, and the stop succeeds.
    const int first = svc::servicePid(L"Probe");
    ASSERT_GT(first, 0);
    ::kill(-first, SIGKILL);
    report(svc::kStateStopped, 0, 0);
    ASSERT_EQ(svc::startService(L"Probe", {}), 0u);
    clock.advance(svc::kPlainProgramWaitHint);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int pid = svc::servicePid(L"Probe");
    ASSERT_GT(pid, 0);
    clock.pauses.clear();
    clock.onPause = [](std::size_t n) {
        if (n == 1) report(svc::kStateStopPending, 1, 200000);
    };
    CServiceControl control(L"Probe", logger);
    EXPECT_TRUE(control.Stop());
    ASSERT_EQ(clock.pauses.size(), 2u);
    EXPECT_EQ(clock.pauses[1], 10000u);
    EXPECT_NE(::kill(pid, 0), 0);
}

// A service started by another process (the agent's view through the same machine database)
// outlives that process and is stopped from here.
TEST_F(TivoltServices, StartedElsewhereOutlivesTheStarterAndStopsHere) {
    ASSERT_TRUE(create(child(L"--sleep=20000")));
    const auto out = root.path() / "sc.txt";
    ASSERT_EQ(testprograms::runProgram(testprograms::buildFolder() / "zavrel_sc", {"start", "Probe"}, out).exitCode, 0);
    const int pid = svc::servicePid(L"Probe");
    ASSERT_GT(pid, 0) << "running after its starter ended";
    clock.advance(svc::kPlainProgramWaitHint + 60000);  // it started on the real clock, a little later
    EXPECT_TRUE(CheckNTService(logger, L"Probe"));
    EXPECT_EQ(ControlNTService(L"Probe", false, logger), 1);
    EXPECT_EQ(svc::servicePid(L"Probe"), 0);
}
