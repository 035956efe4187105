// TerminatingThread.cpp — stop and wake flags under one monitor, and the stoppable sleep.
#include <corvak/NeutralString.h>
#include <corvak/RWLock.h>
#include <corvak/TerminatingThread.h>

#include "LibAssert.h"

#include <chrono>
#include <string>

namespace CORVAK_NAMESPACE {
namespace {

// A millisecond tick counter of 32 bits, as the system's tick count: differences are taken
// unsigned, so a wrap of the counter is harmless.
uint32_t tickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

TerminatingThread::TerminatingThread() : JTCThread(Etc1001206::JTCInitialize::getTermGroup(), nullptr) {}

TerminatingThread::TerminatingThread(const char* name)
    : JTCThread(Etc1001206::JTCInitialize::getTermGroup(), name) {}

TerminatingThread::~TerminatingThread() { stopAndJoin(); }

bool TerminatingThread::isStopped() {
    SyncGuard guard(m_stopMonitor);
    return m_stopped;
}

void TerminatingThread::stop() {
    SyncGuard guard(m_stopMonitor);
    m_stopped = true;
    m_stopMonitor.notify();
}

void TerminatingThread::awake() {
    SyncGuard guard(m_stopMonitor);
    m_awake = true;
    m_stopMonitor.notify();
}

bool TerminatingThread::sleep_with_stop_alarm(int ms) {
    bool stopped = false;
    try {
        SyncGuard guard(m_stopMonitor);
        const uint32_t start = tickCount();
        int elapsed = 0;
        bool failed = false;
        while (!m_stopped && !m_awake && !failed && elapsed < ms) {
            try {
                m_stopMonitor.wait(ms - elapsed);
            } catch (const Etc1001206::JTCInterruptedException&) {
                // An interrupted wait goes on waiting for the rest of the time.
            } catch (const Etc1001206::JTCException& e) {
                const std::string message = std::string(e.getType()) + ": " + e.getMessage();
                CORVAK_REPORT_MSG("false", message.c_str());
                failed = true;
            } catch (...) {
                CORVAK_REPORT_MSG("0", "Unknown exception in sleep_with_stop_alarm wait");
                failed = true;
            }
            elapsed = int_cast<int>(tickCount() - start);
        }
        m_awake = false;
        stopped = m_stopped;
    } catch (...) {
        // A failing lock or an elapsed time beyond the int range ends the sleep; the caller
        // learns the stop flag below.
        try {
            stopped = isStopped();
        } catch (...) {
            stopped = false;
        }
    }
    return stopped;
}

void TerminatingThread::stopAndJoin() noexcept {
    try {
        stop();
    } catch (...) {
        CORVAK_REPORT_MSG("0", "Error while stopping thread");
    }
    if (JTCThread::currentThread() == this)
        return;
    for (;;) {
        try {
            join();  // returns at once for a thread never started or already joined
            return;
        } catch (const Etc1001206::JTCInterruptedException&) {
            // An interrupted join is repeated until the thread has ended.
        } catch (...) {
            CORVAK_REPORT_MSG("0", "Error while joining thread");
            return;
        }
    }
}

} // namespace CORVAK_NAMESPACE
