// WinUIThread.h — the UI thread of the MFC layer's pages and its message handler: the main
// thread hands the thread page requests as thread messages (1127, the request kind as wParam,
// the request record's address as lParam) and waits on the record's events; 1128 ends the
// thread. Keyboard messages of the thread reach the shown page first.
//
// Invariants:
//   1. Every record is owned by the thread that posts it and outlives every wait on it: Send
//      returns only after the last of its waits has ended.
//   2. No wait outlives the UI thread: a record that is posted and not yet waited out when the
//      thread's loop ends, by 1128 or by any quit message (or that the thread cannot carry out: an unknown kind, a record of another
//      kind, a page or factory that is missing or throws) is abandoned: every one of its events
//      is set and Send answers false.
//   3. After 1128 has been handled no request is taken: Post refuses it (Send answers false).
#pragma once

#include <zavrel/core/ui/PageLibrary.h>

#include <platform/UiThread.h>

#include <Poco/Event.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

/// The thread messages of the UI thread (WM_USER + 103 and + 104).
namespace WinUIThreadMessages {
inline constexpr unsigned kRequest = 1127;
inline constexpr unsigned kQuit = 1128;
}  // namespace WinUIThreadMessages

/// The request kinds of message 1127.
namespace PageRequestKind {
inline constexpr unsigned kShow = 1;
inline constexpr unsigned kClose = 2;
inline constexpr unsigned kDisable = 3;
inline constexpr unsigned kEnable = 4;
inline constexpr unsigned kRearm = 5;
inline constexpr unsigned kValidationMessage = 6;
inline constexpr unsigned kCreatePage = 7;
}  // namespace PageRequestKind

/// The base of every request record: its events, and whether it was abandoned.
class UIThreadRequest {
public:
    virtual ~UIThreadRequest() = default;
    /// Marks the request as not carried out and sets every one of its events, so no waiter
    /// stays blocked on it. Any thread may call it, more than once.
    void Abandon() {
        abandoned_ = true;
        SetEvents();
        released_.set();
    }
    bool abandoned() const { return abandoned_; }
    /// For the waiter, once its own waits have ended: when the request is being abandoned,
    /// waits until every event has been set, since a waiter may wait on fewer events than
    /// Abandon sets and must not release the record while they are being set.
    void AwaitRelease() {
        if (abandoned_) released_.wait();
    }

protected:
    virtual void SetEvents() = 0;

private:
    std::atomic<bool> abandoned_{false};
    Poco::Event released_{Poco::Event::EVENT_MANUALRESET};
};

/// Kinds 1 to 5: the page; `completion` handed to the page (set when the user ends it),
/// `handled` set by the UI thread when the request is done, `closed` handed to Close.
struct PageRequest final : UIThreadRequest {
    explicit PageRequest(std::shared_ptr<IMFCDialog> forPage) : page(std::move(forPage)) {}
    std::shared_ptr<IMFCDialog> page;
    Poco::Event completion{Poco::Event::EVENT_AUTORESET};
    Poco::Event handled{Poco::Event::EVENT_AUTORESET};
    Poco::Event closed{Poco::Event::EVENT_AUTORESET};

protected:
    void SetEvents() override {
        handled.set();
        completion.set();
        closed.set();
    }
};

/// Kind 6: a validation message shown by the page; `answer` is filled by the UI thread.
struct ValidationMessageRequest final : UIThreadRequest {
    std::shared_ptr<IMFCDialog> page;
    std::wstring text;
    std::wstring caption;
    Poco::Event done{Poco::Event::EVENT_AUTORESET};
    bool isWarning = false;
    bool answer = false;

protected:
    void SetEvents() override { done.set(); }
};

/// Kind 7: the page factory's call; `page` is filled by the UI thread.
struct CreatePageRequest final : UIThreadRequest {
    Poco::Event done{Poco::Event::EVENT_AUTORESET};
    std::shared_ptr<IMFCDialog> page;
    std::shared_ptr<std::wstring> dialogId;
    PageFactoryFunction factory = nullptr;
    std::shared_ptr<IProductContext> context;
    std::int32_t goingBack = 0;

protected:
    void SetEvents() override { done.set(); }
};

/// Carries out the requests on the UI thread.
class IThreadMessageHandler {
public:
    virtual ~IThreadMessageHandler() = default;
    /// One request of message 1127. A request it cannot carry out is abandoned.
    virtual void OnThreadMessage(unsigned kind, UIThreadRequest* request) = 0;
    /// Any other message of the thread (keyboard input); true when it was consumed.
    virtual bool PreTranslateMessage(const platform::ThreadMessage& message) = 0;
};

/// The pages' handler: carries out kinds 1 to 7 on the pages and remembers the shown page
/// (set by kind 1, cleared by kind 2), which receives the thread's keyboard messages first.
class MFCDialogsMessageHandler final : public IThreadMessageHandler {
public:
    void OnThreadMessage(unsigned kind, UIThreadRequest* request) override;
    bool PreTranslateMessage(const platform::ThreadMessage& message) override;

private:
    std::shared_ptr<IMFCDialog> currentPage_;  // touched on the UI thread only
};

/// The UI thread: not started, started (Start), stopped (Stop or the destructor).
class WinUIThread {
public:
    explicit WinUIThread(std::shared_ptr<IThreadMessageHandler> handler);
    /// Stops the thread when it is started.
    ~WinUIThread();
    WinUIThread(const WinUIThread&) = delete;
    WinUIThread& operator=(const WinUIThread&) = delete;

    /// Starts the thread and returns once it takes messages; nothing when already started.
    void Start();
    /// Posts 1128, waits for the thread to end and abandons every record still waited on.
    /// Nothing when not started.
    void Stop();
    bool started() const { return started_; }
    std::uint32_t threadId() const { return thread_.threadId(); }

    /// Posts one request (1127). False, posting nothing, before Start, after Stop and once the
    /// thread took 1128.
    [[nodiscard]] bool Post(unsigned kind, UIThreadRequest& request);
    /// Posts the request and waits on `waits` in order. True when the request was carried
    /// out; false when it could not be posted or was abandoned (the waits have all ended).
    [[nodiscard]] bool Send(unsigned kind, UIThreadRequest& request, std::initializer_list<Poco::Event*> waits);

private:
    friend struct UIThreadEndGuard;
    void OnMessage(const platform::ThreadMessage& message);
    /// On the UI thread, once its loop has ended: takes no more requests and abandons every one
    /// still waited on, since nothing will carry it out or press the page's buttons.
    void OnThreadEnd();
    void AbandonOutstanding();

    std::shared_ptr<IThreadMessageHandler> handler_;
    bool started_ = false;
    std::mutex mutex_;  // guards outstanding_ and stopping_
    std::set<UIThreadRequest*> outstanding_;
    bool stopping_ = false;
    platform::UiThread thread_;
};
