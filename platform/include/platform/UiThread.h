// UiThread.h — a user-interface thread: a thread of its own that takes thread messages
// ({message, wParam, lParam}, ThreadMessages.h) in the order they were posted and hands each
// to a handler, until it takes the quit message. It stands in for the system's user-interface
// threads (a suspended thread resumed, a queue made before anyone posts, a message map, the
// quit message ending the loop). The messages of the page model (PageModel.h) that reach the
// thread go to its windows, not to the handler; a modal page's loop on the thread hands the
// thread's other messages to the same handler.
//
// Contract: Start returns only once the thread's queue exists (its ready event), so a Post
// right after Start is never lost. Post answers false, posting nothing, before Start and after
// the loop has ended; a message posted before the quit message is handled before it. The
// handler runs on the thread only and never sees the quit message; a handler that wants its
// loop to end calls PostQuit. Join and Stop wait without a time-out.
#pragma once

#include <platform/PlatformExport.h>

#include <platform/ThreadMessages.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class PLATFORM_API UiThread {
public:
    /// Handles one message on the thread.
    using Handler = std::function<void(const ThreadMessage&)>;

    /// Keeps the handler; no thread is started yet.
    explicit UiThread(Handler handler);
    /// Stops the thread when it runs (Stop).
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    /// Starts the thread and waits for its ready event (its queue exists). Does nothing when
    /// the thread already runs.
    void Start();
    /// True from Start until Join or Stop has waited for the thread.
    bool started() const;
    /// The thread's id (ThreadMessages.h), 0 when not started.
    std::uint32_t threadId() const;

    /// Appends a message to the thread's queue. False, and nothing posted, when the thread is
    /// not started or its loop has already ended.
    [[nodiscard]] bool Post(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    /// Waits until the thread's loop has ended (it took the quit message) and releases the
    /// thread. False when the thread was not started.
    bool Join();
    /// Posts the quit message and joins (Join). False when the thread was not started.
    bool Stop();

    /// On a UI thread (from its handler): appends the quit message to the calling thread's own
    /// queue, so the messages posted before it are still handled (PostQuitMessage).
    static void PostQuit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
