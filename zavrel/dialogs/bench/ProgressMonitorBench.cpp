// ProgressMonitorBench.cpp — what a progress report costs the engine's thread: `worked` on the
// full progress window (shown on a UI thread of its own, its 20 ms timer drawing the bar on the
// system clock meanwhile) beside a bare atomic add of the same units. Both sides check their
// totals afterwards.
#include <zavrel/dialogs/ProgressMonitor.h>

#include <platform/PageModel.h>
#include <platform/UiThread.h>

#include <Poco/Event.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t kRunJob = 0x0400 + 210;
constexpr int kTotalWork = 1 << 30;

// The engine's UI thread: runs the job a message carries and pumps the window's messages.
class WindowThread {
public:
    WindowThread()
        : thread_([](const platform::ThreadMessage& message) {
              if (message.message == kRunJob) (*reinterpret_cast<std::function<void()>*>(message.lParam))();
          }) {
        thread_.Start();
    }
    ~WindowThread() { thread_.Stop(); }
    /// Runs `job` on the thread and waits for it.
    bool Run(std::function<void()> job) {
        Poco::Event done;
        std::function<void()> wrapped = [&] {
            job();
            done.set();
        };
        if (!thread_.Post(kRunJob, 0, reinterpret_cast<std::intptr_t>(&wrapped))) return false;
        done.wait();
        return true;
    }

private:
    platform::UiThread thread_;
};

void BM_BareAtomicAdd(benchmark::State& state) {
    std::atomic<int> workDone{0};
    std::int64_t reported = 0;
    for (auto _ : state) {
        workDone.fetch_add(1);
        ++reported;
    }
    // Compared modulo 2^32, as the counter wraps.
    if (static_cast<std::uint32_t>(workDone.load()) != static_cast<std::uint32_t>(reported))
        state.SkipWithError("the counter lost units");
}
BENCHMARK(BM_BareAtomicAdd);

void BM_ProgressWorked(benchmark::State& state) {
    const std::wstring none;
    const std::shared_ptr<IProgressMonitor> monitor =
        GetProgressMonitor(L"Setup", none, none, L"Cancel", none, none, none, none, nullptr, 0);
    if (!monitor) {
        state.SkipWithError("no progress monitor");
        return;
    }
    WindowThread ui;
    if (!ui.Run([&] { monitor->beginTask(L"Installing", kTotalWork); })) {
        state.SkipWithError("the UI thread takes no messages");
        return;
    }
    std::int64_t reported = 0;
    for (auto _ : state) {
        monitor->worked(1);
        ++reported;
    }
    const auto expected = static_cast<std::uint32_t>(kTotalWork) - static_cast<std::uint32_t>(reported);
    if (static_cast<std::uint32_t>(monitor->remainingWork()) != expected) state.SkipWithError("the monitor lost units");
    // The bar is filled to its end when the task is done; the window goes on its own thread.
    (void)ui.Run([&] { monitor->done(); });
}
BENCHMARK(BM_ProgressWorked);

}  // namespace
