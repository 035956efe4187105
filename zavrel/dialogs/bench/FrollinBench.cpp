// FrollinBench.cpp — one wizard page's whole showing against the bare cost of handing work to the
// UI thread: a page made by GetSharedDialog, shown, accepted with Next and closed on the UI thread
// while the main thread waits for its completion and reads its result, beside one post to the
// same kind of UI thread and a wait for its answer. Both sides check what they got.
#include "MapContext.h"

#include <zavrel/dialogs/Frollin.h>

#include <platform/PageModel.h>
#include <platform/UiThread.h>

#include <Poco/Event.h>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr std::uint32_t kRunJob = 0x0400 + 200;

// A UI thread that runs the job a message carries.
class JobThread {
public:
    JobThread()
        : thread_([](const platform::ThreadMessage& message) {
              if (message.message == kRunJob) (*reinterpret_cast<std::function<void()>*>(message.lParam))();
          }) {
        thread_.Start();
    }
    ~JobThread() { thread_.Stop(); }
    bool Post(std::function<void()>& job) {
        return thread_.Post(kRunJob, 0, reinterpret_cast<std::intptr_t>(&job));
    }

private:
    platform::UiThread thread_;
};

void BM_PostAndWaitOnUiThread(benchmark::State& state) {
    JobThread ui;
    Poco::Event answered;
    int answer = 0;
    std::function<void()> job = [&] {
        answer = 1;
        answered.set();
    };
    for (auto _ : state) {
        answer = 0;
        if (!ui.Post(job)) {
            state.SkipWithError("the UI thread takes no messages");
            break;
        }
        answered.wait();
        if (answer != 1) state.SkipWithError("the job did not run");
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_PostAndWaitOnUiThread)->UseRealTime();

void BM_PageMadeShownAcceptedAndRead(benchmark::State& state) {
    JobThread ui;
    auto context = std::make_shared<pagetest::MapContext>();
    context->properties[L"ChooseSimpleUpgrade"] = L"1";
    auto dialogId = std::make_shared<std::wstring>(L"ChooseUpgrade.dialog");
    Poco::Event completion;
    Poco::Event closed;
    std::shared_ptr<IMFCDialog> page;
    std::function<void()> job = [&] {
        page = GetSharedDialog(dialogId, context, 0);
        if (!page) {
            completion.set();
            closed.set();
            return;
        }
        page->SetCompletionEvent(&completion);
        page->Show();
        (void)dynamic_cast<platform::ui::Dialog&>(*page).userClick(4000);
        page->Close(&closed);
    };
    for (auto _ : state) {
        if (!ui.Post(job)) {
            state.SkipWithError("the UI thread takes no messages");
            break;
        }
        completion.wait();
        const int result = page ? page->GetResult() : -1;
        closed.wait();
        if (result != 1 || context->get(L"ChooseSimpleUpgrade") != L"1") state.SkipWithError("the page was not accepted");
        benchmark::DoNotOptimize(result);
        page.reset();
    }
}
BENCHMARK(BM_PageMadeShownAcceptedAndRead)->UseRealTime();

}  // namespace
