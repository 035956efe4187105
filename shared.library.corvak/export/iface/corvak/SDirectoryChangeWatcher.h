// SDirectoryChangeWatcher.h — calls a caller's callback each time the file names or the
// last-write times of the files in one directory change (changes in its sub-directories are
// not watched).
//
// The waiting is done by a watcher thread (a TerminatingThread) that blocks on the directory's
// change notification and its own stop event at once. The callback runs on that thread, never
// on the caller's; several changes made while it runs are delivered as one further call.
//
// Errors: Initialize throws SFileSysException (not found) for a missing directory and
// SDirectoryChangeWatcher::Exception when the system's notification or stop event cannot be
// made; failures while running or stopping are assertion reports.
//
// Invariant: the watcher thread is always stopped and joined before its object goes: Stop()
// (also from the destructor) returns only after the thread has ended, so no callback runs
// after it; Stop() without a thread, or a second time, does nothing.
#pragma once

#include <corvak/SStringClasses.h>
#include <corvak/TerminatingThread.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SDirectoryChangeWatcher {
public:
    // The caller's interface; the watcher keeps a reference and does not own it.
    class CORVAK_API ICallback {
    public:
        virtual ~ICallback() = default;
        // A change was signalled in the watched directory. Runs on the watcher thread.
        virtual void OnDirectoryChange(const SLibString& directory) = 0;
    };

    class CORVAK_API Exception {
    public:
        Exception(const SLibString& message, const SLibString& systemText) : m_message(message), m_systemText(systemText) {}
        const SLibString& message() const noexcept { return m_message; }
        // The system's text for the error that made the operation fail.
        const SLibString& systemText() const noexcept { return m_systemText; }

    private:
        SLibString m_message;
        SLibString m_systemText;
    };

    SDirectoryChangeWatcher();
    // Copies share the same watcher thread.
    SDirectoryChangeWatcher(const SDirectoryChangeWatcher& other);
    SDirectoryChangeWatcher& operator=(const SDirectoryChangeWatcher& other);
    // Stop().
    ~SDirectoryChangeWatcher();

    // Makes the watcher thread for `directory` (a Windows path); `cookie` is kept, not used.
    // On an initialised watcher: an assertion report, and the former thread is stopped first.
    void Initialize(const SLibString& directory, ICallback& callback, int cookie);
    // Starts the watcher thread.
    void Start();
    // Signals the stop event, stops and joins the thread, and drops it. Never throws; must not
    // be called from the callback of this watcher (the thread cannot wait for itself).
    void Stop();

private:
    TerminatingThreadHandle m_pWatcherThread;
};

} // namespace CORVAK_NAMESPACE
