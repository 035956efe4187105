// WinUIThread.cpp — the MFC layer's UI thread over the platform's UI thread, and the handler
// that carries out the page requests on it.
//
// A request's events are the only synchronisation between the two threads: what the UI thread
// writes into a record (a new page, an answer) is visible to the waiter after its wait. The
// outstanding set is what lets Stop release waiters whose request the thread will never carry
// out (invariant 2 of the header).
#include "uilayer/WinUIThread.h"

#include <zavrel/shared/InstallLog.h>

#include <cstdio>
#include <exception>

namespace {

// WM_NULL: a message that asks nothing.
constexpr std::uint32_t kNullMessage = 0;

std::string BadMessageText(unsigned kind) {
    char text[64];
    std::snprintf(text, sizeof text, "UI Thread recieved a bad message: %d", static_cast<int>(kind));
    return text;
}

// Runs one page operation; a missing page or an escaping exception abandons the request.
template <typename Request, typename Operation>
void CarryOut(unsigned kind, Request& request, const std::shared_ptr<IMFCDialog>& page, Operation&& operation) {
    if (!page) {
        InstallLog::Error(BadMessageText(kind) + " (the request names no page)");
        request.Abandon();
        return;
    }
    try {
        operation(*page);
    } catch (const std::exception& e) {
        InstallLog::Error(BadMessageText(kind) + " (the page failed: " + e.what() + ")");
        request.Abandon();
    } catch (...) {
        InstallLog::Error(BadMessageText(kind) + " (the page failed)");
        request.Abandon();
    }
}

}  // namespace

// Lives as long as the UI thread: its destructor runs when the thread ends, whatever ended the
// loop. The thread ends before its WinUIThread is destroyed (Stop joins it), so the pointer
// stays valid.
struct UIThreadEndGuard {
    WinUIThread* owner = nullptr;
    ~UIThreadEndGuard() {
        if (owner != nullptr) owner->OnThreadEnd();
    }
};

void MFCDialogsMessageHandler::OnThreadMessage(unsigned kind, UIThreadRequest* request) {
    if (request == nullptr) {
        InstallLog::Error(BadMessageText(kind) + " (no request record)");
        return;
    }
    if (kind >= PageRequestKind::kShow && kind <= PageRequestKind::kRearm) {
        auto* pageRequest = dynamic_cast<PageRequest*>(request);
        if (pageRequest == nullptr) {
            InstallLog::Error(BadMessageText(kind) + " (the record is not a page request)");
            request->Abandon();
            return;
        }
        PageRequest& r = *pageRequest;
        CarryOut(kind, r, r.page, [&](IMFCDialog& page) {
            switch (kind) {
                case PageRequestKind::kShow:
                    page.SetCompletionEvent(&r.completion);
                    currentPage_ = r.page;
                    page.Show();
                    break;
                case PageRequestKind::kClose:
                    // Forgotten first: whatever page is shown, the closing one no longer takes keys.
                    currentPage_.reset();
                    page.Close(&r.closed);
                    break;
                case PageRequestKind::kDisable: page.DisableControls(true); break;
                case PageRequestKind::kEnable: page.EnableControls(); break;
                default: page.SetCompletionEvent(&r.completion); break;
            }
            r.handled.set();
        });
        return;
    }
    if (kind == PageRequestKind::kValidationMessage) {
        auto* message = dynamic_cast<ValidationMessageRequest*>(request);
        if (message == nullptr) {
            InstallLog::Error(BadMessageText(kind) + " (the record is not a validation message)");
            request->Abandon();
            return;
        }
        CarryOut(kind, *message, message->page, [&](IMFCDialog& page) {
            message->answer = page.ShowValidationMessage(message->caption, message->text, message->isWarning);
            message->done.set();
        });
        return;
    }
    if (kind == PageRequestKind::kCreatePage) {
        auto* create = dynamic_cast<CreatePageRequest*>(request);
        if (create == nullptr || create->factory == nullptr) {
            InstallLog::Error(BadMessageText(kind) + " (the record is not a page factory call)");
            request->Abandon();
            return;
        }
        try {
            create->page = create->factory(create->dialogId, create->context, create->goingBack);
            create->done.set();
        } catch (...) {
            InstallLog::Error(BadMessageText(kind) + " (the page factory failed)");
            create->Abandon();
        }
        return;
    }
    // A kind nobody carries out: its waiter is released rather than left blocked for ever.
    InstallLog::Error(BadMessageText(kind));
    request->Abandon();
}

bool MFCDialogsMessageHandler::PreTranslateMessage(const platform::ThreadMessage& message) {
    return currentPage_ && currentPage_->PreTranslateMessage(message);
}

WinUIThread::WinUIThread(std::shared_ptr<IThreadMessageHandler> handler)
    : handler_(std::move(handler)), thread_([this](const platform::ThreadMessage& message) { OnMessage(message); }) {}

WinUIThread::~WinUIThread() {
    if (started_) Stop();
}

void WinUIThread::Start() {
    if (started_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    thread_.Start();
    // The loop's first message registers the end guard, so a loop ended by a quit from
    // elsewhere before any request still abandons the requests queued behind that quit.
    (void)thread_.Post(kNullMessage);
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
}

void WinUIThread::Stop() {
    if (!started_) return;
    bool posted = false;
    {
        // Refuse new requests before the quit message is queued, so none can follow it.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        posted = thread_.Post(WinUIThreadMessages::kQuit);
    }
    thread_.Join();
    // The post fails only when the thread's loop had already ended without our quit message.
    if (posted)
        InstallLog::Info("Windows UI thread is shutdown");
    else
        InstallLog::Error("Windows UI thread has not shutdown cleanly");
    AbandonOutstanding();
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = false;
}

bool WinUIThread::Post(unsigned kind, UIThreadRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_ || stopping_) return false;
    return thread_.Post(WinUIThreadMessages::kRequest, kind, reinterpret_cast<std::intptr_t>(&request));
}

bool WinUIThread::Send(unsigned kind, UIThreadRequest& request, std::initializer_list<Poco::Event*> waits) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_ || stopping_ ||
            !thread_.Post(WinUIThreadMessages::kRequest, kind, reinterpret_cast<std::intptr_t>(&request))) {
            InstallLog::Error("The UI thread takes no more requests; request " + std::to_string(kind) +
                              " was not posted");
            return false;
        }
        outstanding_.insert(&request);
    }
    for (Poco::Event* event : waits) event->wait();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outstanding_.erase(&request);
    }
    request.AwaitRelease();
    return !request.abandoned();
}

void WinUIThread::OnMessage(const platform::ThreadMessage& message) {
    thread_local UIThreadEndGuard endGuard;
    endGuard.owner = this;
    if (message.message == WinUIThreadMessages::kRequest) {
        handler_->OnThreadMessage(static_cast<unsigned>(message.wParam),
                                  reinterpret_cast<UIThreadRequest*>(message.lParam));
        return;
    }
    if (message.message == kNullMessage) return;
    if (message.message == WinUIThreadMessages::kQuit) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        platform::UiThread::PostQuit();
        return;
    }
    // Any other message (keyboard input) is offered to the handler first; the host translation
    // that would follow has nothing to do without windows.
    (void)handler_->PreTranslateMessage(message);
}

void WinUIThread::OnThreadEnd() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    AbandonOutstanding();
}

void WinUIThread::AbandonOutstanding() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (UIThreadRequest* request : outstanding_) request->Abandon();
}
