// TerminatingThread.h — the library's base for worker threads that must be stoppable: a
// thread of the thread library with a stop flag, a wake flag and a monitor, and a sleep that
// ends early when the thread is stopped or woken.
//
// Use: hold the object in a TerminatingThreadHandle and start() it; run() loops while not
// isStopped(), doing one pass of work and then sleep_with_stop_alarm(period), leaving when
// that returns true. To end it, stopAndJoin() (or stop() and join()), then drop the handle.
//
// Invariants: both flags start false and are read and written only with the monitor locked;
// the stop flag is never cleared (a stopped object is not restarted); the wake flag is cleared
// at the end of every sleep. The object is never destroyed while its thread runs: the
// destructor stops and joins it, and a subclass whose run() uses its own members calls
// stopAndJoin() first in its own destructor, before those members go.
#pragma once

#include <corvak/CorvakBuild.h>

#include <platform/Jtc.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API TerminatingThread : public Etc1001206::JTCThread {
public:
    // Both constructors make the thread on the thread library's termination group; a
    // JTCInitialize object must be alive.
    TerminatingThread();
    explicit TerminatingThread(const char* name);
    // Stops the thread and, unless called on the thread itself, waits for it to end.
    ~TerminatingThread() override;

    // The thread's body.
    void run() override = 0;
    virtual bool isStopped();
    // Sets the stop flag and wakes a sleeping thread.
    virtual void stop();
    // Sets the wake flag and wakes a sleeping thread; a wake while the thread is not sleeping
    // makes its next sleep return at once (several wakes count as one).
    virtual void awake();
    // Sleeps up to ms milliseconds, ending early on stop or wake; true when the thread has been
    // stopped. A time of 0 or less returns at once. Clears the wake flag.
    virtual bool sleep_with_stop_alarm(int ms);

    // stop(), then join() while the thread is alive (a join interrupted by the thread library
    // is repeated). Does not join when called on the thread itself. Never throws.
    void stopAndJoin() noexcept;

private:
    Etc1001206::JTCMonitor m_stopMonitor;
    bool m_stopped = false;
    bool m_awake = false;
};

using TerminatingThreadHandle = Etc1001206::JTCHandleT<TerminatingThread>;

} // namespace CORVAK_NAMESPACE
