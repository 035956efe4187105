// PageRendererBench.cpp — a wizard page made and shown, headless (the page model alone) beside
// drawn (the same, until the renderer has made, laid out and painted its window, ready for the
// person's input). Both make the same page on the same UI thread and are timed the same way: from
// the request to the moment the page is ready; the window's removal is outside the timing.
// Goal: drawn within twice the headless time plus one frame (16.7 ms).
#include <platform/PageModel.h>
#include <platform/wx/PageRenderer.h>

#include <UiJobThread.h>
#include <XDisplay.h>

#include <benchmark/benchmark.h>
#include <wx/app.h>

#include <functional>
#include <memory>

namespace {

using namespace platform::ui;

// A wizard page as the shared dialogs make them: a title, a text, a radio group, a check box,
// an edit, a list and the three buttons.
DialogTemplate pageTemplate() {
    DialogTemplate t;
    t.id = 4605;
    t.caption = L"Setup";
    t.style = kStylePopup | kStyleSysMenu;
    t.rect = {0, 0, 330, 230};
    t.controls = {{4010, L"Static", 0, L"Upgrade", {10, 5, 300, 10}},
                  {4011, L"Static", 0, L"Choose how to treat the version already installed.", {20, 20, 290, 10}},
                  {5250, L"Button", kButtonAutoRadio | kStyleGroup, L"Install beside the earlier version", {30, 50, 200, 10}},
                  {5251, L"Button", kButtonAutoRadio, L"Upgrade the earlier version", {30, 80, 200, 10}},
                  {5121, L"Button", kButtonAutoCheckBox | kStyleGroup, L"Keep the settings", {30, 100, 200, 10}},
                  {5001, L"Edit", 0, L"C:\\Program Files\\Quenex Vormil\\Reports", {30, 115, 250, 12}},
                  {6001, L"ListBox", 0, L"", {30, 135, 250, 40}},
                  {-1, L"Static", kStaticEtchedHorizontal, L"", {0, 185, 330, 2}},
                  {4001, L"Button", kButtonPush, L"< Back", {150, 200, 50, 14}},
                  {4000, L"Button", kButtonDefaultPush, L"Next >", {205, 200, 50, 14}},
                  {4002, L"Button", kButtonPush, L"Cancel", {270, 200, 50, 14}}};
    return t;
}

class WizardPage : public Dialog {
public:
    WizardPage() : Dialog(pageTemplate()) {}

protected:
    bool onInitDialog() override {
        for (const wchar_t* language : {L"English", L"Deutsch", L"Fran\u00e7ais"}) item(6001)->addString(language);
        item(5250)->setCheck(1);
        return true;
    }
};

void showPage(benchmark::State& state, bool drawn) {
    std::string why;
    if (drawn && (!xdisplay::ensure(why) || !wx::start(&why))) {
        state.SkipWithError(why.c_str());
        return;
    }
    testsupport::UiJobThread thread;
    std::unique_ptr<WizardPage> page;
    for (auto _ : state) {
        const bool ran = thread.run([&] {
            page = std::make_unique<WizardPage>();
            if (page->create()) page->show(true);
        });
        if (!ran || !page->isWindow() || (drawn && !wx::waitUntilDrawn())) {
            state.SkipWithError("the page was not shown");
            break;
        }
        state.PauseTiming();
        // Checked outside the timing: the page is on screen with its default button, ready for input.
        if (drawn && (!wx::screenRect(page->handle(), -1) || !wx::screenRect(page->handle(), 4000))) {
            state.SkipWithError("the page is not on screen");
            break;
        }
        benchmark::DoNotOptimize(page->handle());
        (void)thread.run([&] { page.reset(); });
        if (drawn) {
            // A window goes when the toolkit is next idle: that idle time is taken here, so no
            // removal is left to run inside the next timing.
            (void)wx::waitUntilDrawn();
            (void)wx::runOnRendererThread([] { (void)wxTheApp->ProcessIdle(); });
        }
        state.ResumeTiming();
    }
    if (!drawn) (void)thread.run([&] { page.reset(); });
    if (drawn) wx::stop();
}

void BM_PageShownHeadless(benchmark::State& state) { showPage(state, false); }
void BM_PageShownDrawn(benchmark::State& state) { showPage(state, true); }
BENCHMARK(BM_PageShownHeadless)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageShownDrawn)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
