// PageModelBench.cpp — one page made, shown, accepted by the scripted user and its result read
// on the calling thread, beside the bare post-and-wait on a UI thread that every page request
// costs at least.
#include <platform/PageModel.h>
#include <platform/ScriptedUser.h>
#include <platform/UiThread.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using namespace platform::ui;

constexpr std::uint32_t kRun = platform::kFirstUserMessage + 1;
constexpr int kNext = 4000;

// A one-shot event the UI thread sets and the bench thread waits for.
struct Signal {
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
    void raise() {
        std::lock_guard<std::mutex> lock(mutex);
        set = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return set; });
        set = false;
    }
};

// Reference: a message posted to the UI thread and its handling awaited.
void BM_UiThreadPostAndWait(benchmark::State& state) {
    Signal handled;
    platform::UiThread thread([&](const platform::ThreadMessage&) { handled.raise(); });
    thread.Start();
    for (auto _ : state) {
        if (!thread.Post(kRun)) {
            state.SkipWithError("post failed");
            break;
        }
        handled.wait();
    }
}
BENCHMARK(BM_UiThreadPostAndWait)->UseRealTime();

DialogTemplate benchTemplate() {
    DialogTemplate t;
    t.id = 4605;
    t.style = kStylePopup | kStyleSysMenu;
    t.controls = {{4010, L"Static", 0, L"title", {}},
                  {5250, L"Button", kButtonAutoRadio | kStyleGroup, L"side by side", {}},
                  {5251, L"Button", kButtonAutoRadio, L"upgrade", {}},
                  {4001, L"Button", kButtonPush, L"Back", {}},
                  {kNext, L"Button", kButtonDefaultPush, L"Next", {}},
                  {4002, L"Button", kButtonPush, L"Cancel", {}}};
    return t;
}

class BenchPage : public Dialog {
public:
    explicit BenchPage(Signal& completed) : Dialog(benchTemplate()), completed_(completed) {}
    int result = -1;

protected:
    bool onCommand(int id, int code) override {
        if (id != kNext) return Dialog::onCommand(id, code);
        result = 1;
        completed_.raise();
        return true;
    }

private:
    Signal& completed_;
};

// The page made and shown on the UI thread, Next clicked by the script, the result read here.
void BM_PageShownAcceptedAndRead(benchmark::State& state) {
    ScriptedUser user;
    if (!user.loadScriptText("[Bench.dialog]\nclick 4000\n")) {
        state.SkipWithError("script");
        return;
    }
    user.install();
    Signal completed;
    std::unique_ptr<BenchPage> page;
    platform::UiThread thread([&](const platform::ThreadMessage& message) {
        page.reset();  // the page of the last round goes on its own thread
        if (message.message != kRun) return;
        page = std::make_unique<BenchPage>(completed);
        page->setName(L"Bench.dialog");
        if (page->create()) page->show(true);
    });
    thread.Start();
    for (auto _ : state) {
        if (!thread.Post(kRun)) {
            state.SkipWithError("post failed");
            break;
        }
        completed.wait();
        benchmark::DoNotOptimize(page->result);
    }
    (void)thread.Post(kRun + 1);  // takes the last page down
    thread.Stop();
}
BENCHMARK(BM_PageShownAcceptedAndRead)->UseRealTime();

}  // namespace
