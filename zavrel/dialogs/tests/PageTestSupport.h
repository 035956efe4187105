// PageTestSupport.h — the machine of the page tests: a temporary system root with the log
// captured, the page model's virtual clock, an installed scripted user, a product context over
// a map of properties and UI texts whose disk cost a test can hold back, and the engine's own UI
// thread (WinUIThread with the MFC layer's request handler) on which pages are made and driven
// exactly as the MFC UI layer does it.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>
#include <zavrel/dialogs/Dlg_Cancel2.h>
#include <zavrel/dialogs/Frollin.h>

#include "FrollinModule.h"
#include "uilayer/WinUIThread.h"

#include <platform/PageModel.h>
#include <platform/ScriptedUser.h>
#include <platform/UiClock.h>
#include <platform/Utf8.h>

#include "LogCapture.h"
#include "MapContext.h"
#include "TempSystemRoot.h"

#include <Poco/Event.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace pagetest {

/// The UI texts every page reads, as the sample's framework texts give them.
inline std::map<std::wstring, std::wstring> FrameworkTexts() {
    return {{L"#DialogCaption#", L"Tally  Setup"},
            {L"#Next#", L" Next > "},
            {L"#Previous#", L"< Back"},
            {L"#Cancel#", L"Cancel"},
            {L"#CancelMsg#", L"Quit now?\\nNothing is installed."},
            {L"#CancelResume#", L"Resume"},
            {L"#CancelExitSetup#", L"Exit Setup"},
            {L"#ValidationWarning#", L"Please check:"},
            {L"#ValidationError#", L"Cannot go on:"}};
}

/// Request kind of the test handler: runs a function on the UI thread.
inline constexpr unsigned kRunOnUiThread = 100;

struct RunRequest final : UIThreadRequest {
    std::function<void()> job;
    Poco::Event done{Poco::Event::EVENT_AUTORESET};

protected:
    void SetEvents() override { done.set(); }
};

/// The MFC layer's handler, plus kind 100.
class TestHandler final : public IThreadMessageHandler {
public:
    void OnThreadMessage(unsigned kind, UIThreadRequest* request) override {
        if (kind != kRunOnUiThread) return pages_.OnThreadMessage(kind, request);
        auto* run = static_cast<RunRequest*>(request);
        run->job();
        run->done.set();
    }
    bool PreTranslateMessage(const platform::ThreadMessage& message) override {
        return pages_.PreTranslateMessage(message);
    }

private:
    MFCDialogsMessageHandler pages_;
};

class PageMachine {
public:
    PageMachine() : context(std::make_shared<MapContext>()), thread_(std::make_shared<TestHandler>()) {
        platform::ui::setUiClock(clock);
        user.install();
        context->texts = FrameworkTexts();
        thread_.Start();
    }
    ~PageMachine() {
        thread_.Stop();
        user.uninstall();
        platform::ui::setUiClock(nullptr);
    }

    /// The page GetSharedDialog (or another factory) makes on the UI thread; null when none.
    std::shared_ptr<IMFCDialog> Make(const std::wstring& dialogId, PageFactoryFunction factory = &GetSharedDialog) {
        CreatePageRequest create;
        create.dialogId = std::make_shared<std::wstring>(dialogId);
        create.factory = factory;
        create.context = context;
        EXPECT_TRUE(thread_.Send(PageRequestKind::kCreatePage, create, {&create.done}));
        return create.page;
    }

    /// Runs `job` on the UI thread and waits for it.
    void OnUi(std::function<void()> job) {
        RunRequest run;
        run.job = std::move(job);
        ASSERT_TRUE(thread_.Send(kRunOnUiThread, run, {&run.done}));
    }

    /// Shows the page as the engine does (the request's completion armed), without waiting for
    /// the user: the test acts and then waits on the request's completion.
    std::unique_ptr<PageRequest> Show(const std::shared_ptr<IMFCDialog>& page) {
        auto request = std::make_unique<PageRequest>(page);
        EXPECT_TRUE(thread_.Post(PageRequestKind::kShow, *request));
        EXPECT_TRUE(request->handled.tryWait(10000));
        user.settle();
        return request;
    }

    /// One engine request on the page, waited for (kinds 2 to 5).
    bool Send(unsigned kind, const std::shared_ptr<IMFCDialog>& page) {
        PageRequest request(page);
        if (kind == PageRequestKind::kClose) return thread_.Send(kind, request, {&request.handled, &request.closed});
        return thread_.Send(kind, request, {&request.handled});
    }

    /// The page's window as data, taken on any thread.
    static platform::ui::WindowState State(const std::shared_ptr<IMFCDialog>& page) {
        return dynamic_cast<platform::ui::Dialog&>(*page).state();
    }
    static const platform::ui::ControlState& Control(const platform::ui::WindowState& state, int id) {
        for (const auto& control : state.controls)
            if (control.id == id) return control;
        throw std::runtime_error("no control " + std::to_string(id));
    }

    std::uint32_t uiThreadId() const { return thread_.threadId(); }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    std::shared_ptr<platform::ui::VirtualClock> clock = std::make_shared<platform::ui::VirtualClock>();
    platform::ui::ScriptedUser user;
    std::shared_ptr<MapContext> context;

private:
    WinUIThread thread_;
};

}  // namespace pagetest
