// FrollinBench.cpp — one wizard page's showing against the bare cost of handing work to the UI
// thread. Ours: a page made by GetSharedDialog, shown (its texts, values and banner loaded),
// accepted with Next on the UI thread while the main thread waits for its completion and reads
// its result (the UI thread then closes it, as the engine does before the next page).
// Reference: one post to the same kind of UI thread and a wait for its answer. Both sides check
// what they got. The machine is a temporary system root holding the banner the page loads.
#include "MapContext.h"
#include "TestBitmap.h"

#include <zavrel/dialogs/Frollin.h>

#include <platform/PageModel.h>
#include <platform/UiThread.h>

#include "TempSystemRoot.h"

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
    bool Post(std::function<void()>& job) { return thread_.Post(kRunJob, 0, reinterpret_cast<std::intptr_t>(&job)); }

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
    testsupport::TempSystemRoot root;
    pagetest::WriteBitmap(L"C:\\ui\\res\\dialogTop.bmp", 500, 60);
    JobThread ui;
    auto context = std::make_shared<pagetest::MapContext>();
    context->properties[L"$ui.resources.dir"] = L"C:\\ui\\res";
    context->properties[L"ChooseSimpleUpgrade"] = L"1";
    auto dialogId = std::make_shared<std::wstring>(L"ChooseUpgrade.dialog");
    Poco::Event completion;
    std::shared_ptr<IMFCDialog> page;
    std::function<void()> job = [&] {
        page = GetSharedDialog(dialogId, context, 0);
        if (!page) {
            completion.set();
            return;
        }
        const std::shared_ptr<IMFCDialog> shown = page;  // the UI thread keeps it until it is closed
        shown->SetCompletionEvent(&completion);
        shown->Show();
        (void)dynamic_cast<platform::ui::Dialog&>(*shown).userClick(4000);
        Poco::Event closed;
        shown->Close(&closed);
    };
    for (auto _ : state) {
        if (!ui.Post(job)) {
            state.SkipWithError("the UI thread takes no messages");
            break;
        }
        completion.wait();
        const int result = page ? page->GetResult() : -1;
        if (result != 1 || context->get(L"ChooseSimpleUpgrade") != L"1") state.SkipWithError("the page was not accepted");
        benchmark::DoNotOptimize(result);
    }
    page.reset();
}
BENCHMARK(BM_PageMadeShownAcceptedAndRead)->UseRealTime();

}  // namespace
