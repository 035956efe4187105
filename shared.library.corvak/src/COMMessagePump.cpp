// COMMessagePump.cpp — the pump thread over the platform's thread messages.
//
// init() and the thread meet on a start-up record: the thread marks it "pumping" once its
// message queue exists (so a post right after init() is never lost), or "ended" when it stops
// before that; init() waits for either, so it never waits for a thread that has gone.
#include <corvak/COMMessagePump.h>

#include <platform/ThreadMessages.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace CORVAK_NAMESPACE {
namespace {

struct Startup {
    std::mutex mutex;
    std::condition_variable changed;
    bool pumping = false;
    bool ended = false;
    uint32_t threadId = 0;
};

// COM for the calling thread; this platform has none, so there is nothing that can fail.
bool initializeCom() { return true; }
void uninitializeCom() {}

} // namespace

struct HackedCOMMessagePump::PumpThread {
    std::thread thread;
    std::mutex joinMutex;
    ~PumpThread() {
        // The last holder let go without abort(): the pump goes on running on its own.
        if (thread.joinable())
            thread.detach();
    }
};

HackedCOMMessagePump::HackedCOMMessagePump() = default;
HackedCOMMessagePump::HackedCOMMessagePump(const HackedCOMMessagePump&) = default;
HackedCOMMessagePump& HackedCOMMessagePump::operator=(const HackedCOMMessagePump&) = default;
HackedCOMMessagePump::~HackedCOMMessagePump() = default;

unsigned long HackedCOMMessagePump::thread_function(void* argument) {
    auto* startup = static_cast<Startup*>(argument);
    auto finish = [startup](bool pumping) {
        std::lock_guard<std::mutex> lock(startup->mutex);
        startup->pumping = pumping;
        startup->ended = !pumping;
        startup->changed.notify_all();
    };
    if (!initializeCom()) {
        finish(false);
        return 0;
    }
    platform::ensureThreadMessageQueue();
    {
        std::lock_guard<std::mutex> lock(startup->mutex);
        startup->threadId = platform::currentThreadId();
    }
    finish(true);  // from here on the start-up record may be gone
    platform::ThreadMessage message;
    while (platform::getThreadMessage(message) > 0 && message.message != kStopMessage) {
        // No windows exist to translate or dispatch the message to.
    }
    uninitializeCom();
    return 0;
}

bool HackedCOMMessagePump::init() {
    Startup startup;
    auto pump = std::make_shared<PumpThread>();
    pump->thread = std::thread([&startup] { (void)thread_function(&startup); });
    std::unique_lock<std::mutex> lock(startup.mutex);
    startup.changed.wait(lock, [&] { return startup.pumping || startup.ended; });
    if (!startup.pumping) {
        lock.unlock();
        pump->thread.join();
        return false;
    }
    m_threadId = startup.threadId;
    m_thread = std::move(pump);
    return true;
}

void HackedCOMMessagePump::abort() {
    if (!m_thread)
        return;
    // A pump that has ended already has no queue; the join below then returns at once.
    (void)platform::postThreadMessage(m_threadId, kStopMessage);
    {
        std::lock_guard<std::mutex> lock(m_thread->joinMutex);
        if (m_thread->thread.joinable())
            m_thread->thread.join();
    }
    m_thread.reset();
    m_threadId = 0;
}

} // namespace CORVAK_NAMESPACE
