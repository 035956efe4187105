// ServicesBench.cpp — a service start and stop through the helper library (ControlNTService over
// the service stand-in) beside spawning and ending the same program directly. The waits' pauses
// run on a clock that moves without costing time, so only the work is measured; both sides end
// with the program gone.
#include <zavrel/windows/NTServices.h>

#include "TempSystemRoot.h"

#include <platform/Services.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

// POSIX leaves this declaration to the program; BM_SpawnAndKill passes it on so the child inherits
// this process's environment.
extern char** environ;

namespace {

namespace svc = platform::services;

class InstantClock final : public svc::WaitClock {
public:
    // The start time is read before this object is installed, so it comes from the clock in force
    // until then and time continues from there. The destructor takes the pointer out again before
    // the object goes.
    InstantClock() : now_(svc::waitClock().nowMs()) { svc::setWaitClock(this); }
    ~InstantClock() override { svc::setWaitClock(nullptr); }
    std::uint64_t nowMs() override { return now_.load(); }
    // Advances time and returns at once: after sleepMs(250), nowMs() is 250 higher, so a wait
    // measured on this clock can still reach its limit.
    void sleepMs(std::uint32_t ms) override { now_ += ms; }

private:
    std::atomic<std::uint64_t> now_;
};

class QuietLogger final : public ILogger {
public:
    void LogMessage(Severity, const std::wstring&) override {}
};

void BM_ServiceStartStop(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    InstantClock clock;
    std::shared_ptr<ILogger> noLogger = std::make_shared<QuietLogger>();
    if (!CreateNTService(noLogger, L"Bench", L"Bench", L"\"/bin/sleep\" 30", nullptr, L"")) {
        state.SkipWithError("create failed");
        return;
    }
    for (auto _ : state) {
        // A failed start short-circuits the stop; each pass needs the service stopped again before
        // the next start.
        if (ControlNTService(L"Bench", true, noLogger) != 1 || ControlNTService(L"Bench", false, noLogger) != 1) {
            state.SkipWithError("start or stop failed");
            break;
        }
    }
    svc::Status status;
    if (svc::queryStatus(L"Bench", status) != 0 || status.currentState != svc::kStateStopped)
        state.SkipWithError("the service did not end stopped");
}

void BM_SpawnAndKill(benchmark::State& state) {
    char program[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {program, seconds, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const int spawned = ::posix_spawn(&pid, program, nullptr, &attributes, argv, environ);
        // Released before the result is looked at, so the failure path needs no clean-up of its
        // own.
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            state.SkipWithError("spawn failed");
            break;
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        // Waiting reaps the child, so no zombies pile up over the passes. WIFSIGNALED rejects a
        // program that exited by itself instead of by the SIGTERM.
        if (::waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status)) {
            state.SkipWithError("the program did not end");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_ServiceStartStop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnAndKill)->Unit(benchmark::kMicrosecond);
