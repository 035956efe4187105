// COMMessagePump.h — a background thread that initialises COM for itself and pumps its
// thread messages, so that objects made on it keep being served while the process does other
// work. init() starts it; abort() posts the message 1025 and waits for it to end.
//
// This platform has no COM: initialising it on the pump thread always succeeds, and the
// thread's messages are those of platform/ThreadMessages.h, so a message 1025 posted to the
// pump thread by anyone ends the pump as well.
#pragma once

#include <corvak/CorvakBuild.h>

#include <cstdint>
#include <memory>

namespace CORVAK_NAMESPACE {

class CORVAK_API HackedCOMMessagePump {
public:
    // The message that ends the pump (the first user message plus one).
    static constexpr uint32_t kStopMessage = 1025;

    // Not running.
    HackedCOMMessagePump();
    // Copies refer to the same thread.
    HackedCOMMessagePump(const HackedCOMMessagePump&);
    HackedCOMMessagePump& operator=(const HackedCOMMessagePump&);
    // Does not stop the thread (abort() does).
    ~HackedCOMMessagePump();

    // Starts the pump thread and returns once it pumps (true), or once it has ended without
    // getting that far (false). A second init starts a second thread and forgets the first.
    bool init();
    // Ends the pump thread and waits for it; returns at once when it is not running.
    void abort();
    bool isRunning() const noexcept { return m_threadId != 0; }
    // The pump thread's id, for posting to it; 0 when not running.
    uint32_t threadId() const noexcept { return m_threadId; }

    // The thread body; argument: the start-up hand-over of init().
    static unsigned long thread_function(void* argument);

private:
    struct PumpThread;
    std::shared_ptr<PumpThread> m_thread;  // the thread handle; null when not running
    uint32_t m_threadId = 0;
};

} // namespace CORVAK_NAMESPACE
