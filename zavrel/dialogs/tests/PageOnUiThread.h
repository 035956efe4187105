// PageOnUiThread.h — one page of the library driven as the engine's MFC layer drives it: made
// by GetSharedDialog on a UI thread of its own, armed and shown there, the user's keys handed
// to the page first; the test's thread waits for the completion event and reads the result,
// as the engine's main thread does. The scripted user acts on the page meanwhile.
#pragma once

#include <zavrel/dialogs/Frollin.h>

#include <platform/PageModel.h>
#include <platform/ScriptedUser.h>
#include <platform/UiThread.h>

#include <Poco/Event.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace pagemachine {

class PageOnUiThread {
public:
    PageOnUiThread() : thread_([this](const platform::ThreadMessage& message) { Handle(message); }) {
        thread_.Start();
        user.install();
    }
    ~PageOnUiThread() {
        Close();
        thread_.Stop();
        user.uninstall();
    }
    PageOnUiThread(const PageOnUiThread&) = delete;
    PageOnUiThread& operator=(const PageOnUiThread&) = delete;

    /// Makes the page for `dialogId` and shows it, armed; false when the factory made none.
    bool Show(const std::wstring& dialogId, const std::shared_ptr<IProductContext>& context) {
        completed_.reset();
        return Run([&] {
            page_ = GetSharedDialog(std::make_shared<std::wstring>(dialogId), context, 0);
            if (!page_) return false;
            page_->SetCompletionEvent(&completed_);
            page_->Show();
            return true;
        });
    }
    /// Waits for Next, Back or Cancel; the page's result (1 Next, 0 Back, 2 Cancel), or -1 when
    /// the page did not complete within a second.
    int Result() {
        if (!completed_.tryWait(1000)) return -1;
        return page_->GetResult();
    }
    /// True when the page has completed (without waiting).
    bool Completed() { return completed_.tryWait(0); }
    /// Closes the page (Close with an event, as the engine does) and drops it.
    void Close() {
        if (!page_) return;
        Poco::Event closed;
        Run([&] {
            page_->Close(&closed);
            return true;
        });
        closed.tryWait(1000);
        page_.reset();
    }
    /// The page's snapshot.
    platform::ui::WindowState State() const { return user.active().value_or(platform::ui::WindowState{}); }
    /// A copy of a control of the page as it is now; nothing when the page has no such control.
    std::optional<platform::ui::ControlState> Control(int id) const {
        for (auto& control : State().controls)
            if (control.id == id) return control;
        return std::nullopt;
    }

    platform::ui::ScriptedUser user;

private:
    // Runs `job` on the UI thread and waits for its answer.
    bool Run(const std::function<bool()>& job) {
        std::promise<bool> answer;
        auto done = answer.get_future();
        job_ = [&] { answer.set_value(job()); };
        if (!thread_.Post(kRunJob)) return false;
        return done.get();
    }
    void Handle(const platform::ThreadMessage& message) {
        if (message.message == kRunJob) {
            job_();
            return;
        }
        // The engine's UI thread hands every other message to the current page first.
        if (page_ && page_->PreTranslateMessage(message)) return;
        (void)platform::ui::routeKeyboardMessage(message);
    }

    static constexpr std::uint32_t kRunJob = platform::kFirstUserMessage + 200;
    platform::UiThread thread_;
    std::function<void()> job_;
    std::shared_ptr<IMFCDialog> page_;
    Poco::Event completed_{Poco::Event::EVENT_MANUALRESET};
};

}  // namespace pagemachine
