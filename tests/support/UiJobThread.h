// UiJobThread.h — a UI thread for tests that show pages: it runs the jobs a test hands it, one
// at a time, and gives every other message to the active page's keyboard routing, as the
// engine's UI thread does. Pages are made, driven and destroyed on it.
#pragma once

#include <platform/PageModel.h>
#include <platform/ThreadMessages.h>
#include <platform/UiThread.h>

#include <cstdint>
#include <functional>
#include <future>

namespace testsupport {

class UiJobThread {
public:
    UiJobThread()
        : thread_([](const platform::ThreadMessage& message) {
              if (message.message == kRunJob) {
                  (*reinterpret_cast<std::function<void()>*>(message.wParam))();
                  return;
              }
              (void)platform::ui::routeKeyboardMessage(message);
          }) {
        thread_.Start();
    }
    ~UiJobThread() { (void)thread_.Stop(); }
    UiJobThread(const UiJobThread&) = delete;
    UiJobThread& operator=(const UiJobThread&) = delete;

    /// Runs `job` on the UI thread and waits for it; false when the thread took no job.
    [[nodiscard]] bool run(const std::function<void()>& job) {
        std::promise<void> done;
        auto finished = done.get_future();
        std::function<void()> wrapped = [&] {
            job();
            done.set_value();
        };
        if (!thread_.Post(kRunJob, reinterpret_cast<std::uintptr_t>(&wrapped))) return false;
        finished.wait();
        return true;
    }
    std::uint32_t threadId() const { return thread_.threadId(); }

private:
    // In the application's range, clear of the messages pages send themselves.
    static constexpr std::uint32_t kRunJob = 0x8000 + 77;
    platform::UiThread thread_;
};

}  // namespace testsupport
