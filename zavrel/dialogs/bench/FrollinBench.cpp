// FrollinBench.cpp — one wizard page's showing against the bare cost of handing work to the UI
// thread. Ours: a page made by GetSharedDialog, shown (its texts, values and banner loaded),
// accepted with Next on the UI thread while the main thread waits for its completion and reads
// its result (the UI thread then closes it, as the engine does before the next page).
// Reference: one post to the same kind of UI thread and a wait for its answer. Both sides check
// what they got. The machine is a temporary system root holding the banner the page loads.
// Beside them, the same post-and-wait while a page's disk costing is held inside GetDiskCost:
// the UI thread keeps answering as fast as when idle.
#include "FrollinModule.h"
#include "MapContext.h"
#include "PageTemplates.h"
#include "TestBitmap.h"

#include <zavrel/dialogs/DlgBase2.h>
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

// A page of the base alone whose making starts the background disk costing once shown.
constexpr std::uint32_t kCostingTemplate = 9100;
const frollin::TemplateRegistration kCostingPageTemplate(frollin::WizardPageTemplate(kCostingTemplate, {}));

class CostingPage final : public DlgBase2 {
public:
    CostingPage(std::shared_ptr<IProductContext> context, Poco::Event& costed)
        : DlgBase2(L"Costing.dialog", std::move(context), kCostingTemplate), costed_(costed) {}
    void Cost() { StartDiskCosting(); }
    std::uint64_t bytes = 0;

protected:
    void LoadValues() override {}
    void StoreValues() override {}
    void OnDiskCostResult(std::map<std::wstring, std::uint64_t> bytesByDrive) override {
        for (const auto& [drive, total] : bytesByDrive) bytes += total;
        costed_.set();
    }

private:
    Poco::Event& costed_;
};

void BM_PostAndWaitWhileDiskCostRuns(benchmark::State& state) {
    JobThread ui;
    auto context = std::make_shared<pagetest::MapContext>();
    context->holdDiskCost = true;
    context->diskCost = {{L"C:\\Program Files\\Tally", 3}};
    Poco::Event costed;
    std::shared_ptr<CostingPage> page;
    Poco::Event started;
    std::function<void()> start = [&] {
        {
            const frollin::ModuleScope module;
            page = std::make_shared<CostingPage>(context, costed);
        }
        page->Show();
        page->Cost();
        started.set();
    };
    if (!ui.Post(start)) {
        state.SkipWithError("the UI thread takes no messages");
        return;
    }
    started.wait();
    if (!context->diskCostAsked.tryWait(10000)) {
        state.SkipWithError("the disk costing did not start");
        return;
    }
    Poco::Event answered;
    bool greyed = false;
    std::function<void()> job = [&] {
        greyed = page->controlsDisabled();
        answered.set();
    };
    for (auto _ : state) {
        greyed = false;
        if (!ui.Post(job)) {
            state.SkipWithError("the UI thread takes no messages");
            break;
        }
        answered.wait();
        if (!greyed) state.SkipWithError("the disk costing ended early");
        benchmark::DoNotOptimize(greyed);
    }
    // The held cost comes through once released: the page ungreys with its result.
    context->releaseDiskCost.set();
    if (!costed.tryWait(10000) || page->bytes != 3u * 1024u) state.SkipWithError("the disk cost did not arrive");
    std::function<void()> close = [&] {
        Poco::Event closed;
        page->Close(&closed);
        page.reset();
        answered.set();
    };
    if (ui.Post(close)) answered.wait();
    frollin::LibraryWorkers().JoinAll();
}
BENCHMARK(BM_PostAndWaitWhileDiskCostRuns)->UseRealTime();

}  // namespace
