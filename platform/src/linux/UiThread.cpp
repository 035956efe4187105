// UiThread.cpp — a std::thread that runs a message loop over its ThreadMessages queue.
//
// Invariants:
//   1. `thread` is joinable exactly while `id` is not 0: Start sets both, Join clears both.
//   2. The thread signals `ready` only after its queue exists, so Post after Start never
//      reaches a thread without a queue (which postThreadMessage would refuse).
//   3. A Post after the loop ended fails instead of queuing a message nobody reads: the loop
//      marks its end under `postMutex` before the thread's clean-up (which removes the queue
//      from the table later) runs, and Post checks the mark under the same lock.
#include <platform/UiThread.h>

#include "pages/ModelInternal.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

struct UiThread::State {
    Handler handler;
    std::thread thread;
    std::uint32_t id = 0;
    // The ready event: set by the thread once its queue exists.
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    bool ready = false;
    // Set by the thread when its loop has ended; guarded by postMutex.
    std::mutex postMutex;
    bool ended = false;
};

UiThread::UiThread(Handler handler) : state_(std::make_unique<State>()) { state_->handler = std::move(handler); }

UiThread::~UiThread() { Stop(); }

void UiThread::Start() {
    if (state_->id != 0) return;
    State& state = *state_;
    state.ready = false;
    {
        std::lock_guard<std::mutex> lock(state.postMutex);
        state.ended = false;
    }
    state.thread = std::thread([&state] {
        ensureThreadMessageQueue();
        {
            std::lock_guard<std::mutex> lock(state.readyMutex);
            state.id = currentThreadId();
            state.ready = true;
        }
        state.readyChanged.notify_all();
        // The page model's messages go to its windows; a modal loop on this thread hands the
        // thread's other messages to the same handler.
        ui::setThreadHandler(&state.handler);
        ThreadMessage message;
        while (getThreadMessage(message) > 0) {
            if (ui::isModelMessage(message)) {
                ui::dispatchModelMessage(message);
            } else if (state.handler) {
                state.handler(message);
            }
        }
        ui::setThreadHandler(nullptr);
        std::lock_guard<std::mutex> lock(state.postMutex);
        state.ended = true;
    });
    std::unique_lock<std::mutex> lock(state.readyMutex);
    state.readyChanged.wait(lock, [&state] { return state.ready; });
}

bool UiThread::started() const { return state_->id != 0; }

std::uint32_t UiThread::threadId() const { return state_->id; }

bool UiThread::Post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::lock_guard<std::mutex> lock(state_->postMutex);
    if (state_->id == 0 || state_->ended) return false;
    return postThreadMessage(state_->id, message, wParam, lParam);
}

bool UiThread::Join() {
    if (state_->id == 0) return false;
    state_->thread.join();
    state_->id = 0;
    return true;
}

bool UiThread::Stop() {
    if (state_->id == 0) return false;
    (void)Post(kQuitMessage);  // fails only when the loop has ended already; Join then returns at once
    return Join();
}

void UiThread::PostQuit() { (void)postThreadMessage(currentThreadId(), kQuitMessage); }

}  // namespace platform
