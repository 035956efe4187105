// SDirectoryChangeWatcher.cpp — the watcher thread over inotify: one watch on the directory
// (file names made, removed or moved; files written or touched) and an eventfd as the stop
// event, both waited for with one poll.
#include <corvak/SDirectoryChangeWatcher.h>
#include <corvak/SFileSys.h>
#include <corvak/STrace.h>
#include <corvak/SystemErrors.h>

#include "HostText.h"
#include "LibAssert.h"

#include <platform/HostPath.h>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace CORVAK_NAMESPACE {
namespace {

// File-name changes and last-write changes of the directory's own entries.
constexpr uint32_t kWatchedEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

SLibString libText(const char* ascii) { return detail::libFromWide(std::wstring(ascii, ascii + std::char_traits<char>::length(ascii))); }

class WatcherThread : public TerminatingThread {
public:
    WatcherThread(const SLibString& directory, SDirectoryChangeWatcher::ICallback& callback, int cookie)
        : m_directory(directory), m_callback(callback), m_cookie(cookie) {
        if (!SFileSys::exists(directory)) {
            STraceObj(2, "sdirectorychangewatcher", __LINE__, 0)("Trying to watch a non-existant directory %1",
                                                                STraceParameter(directory));
            throw SFileSysException(SFileSysException::unknown, SFileSysException::reasonNotFound, directory,
                                    libText("Directory Not Found"), SLibString(), SLibString());
        }
        m_notifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_notifyFd < 0 || ::inotify_add_watch(m_notifyFd, platform::toHostPath(detail::hostWide(directory)).c_str(),
                                                  kWatchedEvents | IN_ONLYDIR) < 0) {
            const int error = errno;
            STraceObj(2, "sdirectorychangewatcher", __LINE__, 0)(
                "Could not get the handle for watching the directory %1 running in polling mode",
                STraceParameter(directory));
            closeAll();
            throw SDirectoryChangeWatcher::Exception(
                STraceHelper(libText("Could not get the handle for watching the directory %1 running in polling mode"),
                             STraceParameter(directory)),
                GetErrnoError(error));
        }
        m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_stopFd < 0) {
            const int error = errno;
            CORVAK_REPORT_MSG("0", "Could not get the handle for stopping the watcherthread");
            closeAll();
            throw SDirectoryChangeWatcher::Exception(libText("Could not get the handle for stopping the watcherthread"),
                                                     GetErrnoError(error));
        }
    }

    ~WatcherThread() override {
        stopAndJoin();  // run() reads the members below until it has ended
        closeAll();
    }

    // Signals the stop event as well, so the thread leaves its wait: whoever stops the thread
    // (Stop, or the last handle going) ends it.
    void stop() override {
        const uint64_t one = 1;
        (void)!::write(m_stopFd, &one, sizeof one);
        TerminatingThread::stop();
    }

    void run() override {
        for (;;) {
            pollfd waits[2] = {{m_notifyFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            const int result = ::poll(waits, 2, -1);
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                const std::string message = "WatcherThread: error waiting for events: " + std::to_string(errno);
                CORVAK_REPORT_MSG("0", message.c_str());
                if (sleep_with_stop_alarm(100))
                    return;
                continue;
            }
            if (waits[1].revents != 0)
                return;
            if (waits[0].revents != 0) {
                bool watchGone = false;
                if (drainEvents(watchGone))
                    m_callback.OnDirectoryChange(m_directory);
                if (watchGone) {
                    CORVAK_REPORT_MSG("0", "Watching of directory abandonded because of unknown error in "
                                           "FindNextChangeNotification");
                    return;
                }
            }
        }
    }

private:
    // Reads every pending event; true when one of them is a change of a file's name or
    // last-write time. watchGone: the directory itself went away, so nothing more can come.
    bool drainEvents(bool& watchGone) {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        for (;;) {
            const ssize_t n = ::read(m_notifyFd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                return changed;
            }
            for (ssize_t offset = 0; offset < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0)
                    watchGone = true;
                else if ((event->mask & IN_ISDIR) == 0 && (event->mask & kWatchedEvents) != 0)
                    changed = true;
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void closeAll() {
        if (m_notifyFd >= 0)
            ::close(m_notifyFd);
        if (m_stopFd >= 0)
            ::close(m_stopFd);
        m_notifyFd = m_stopFd = -1;
    }

    SLibString m_directory;
    SDirectoryChangeWatcher::ICallback& m_callback;
    int m_cookie;
    int m_notifyFd = -1;
    int m_stopFd = -1;
};

} // namespace

SDirectoryChangeWatcher::SDirectoryChangeWatcher() = default;

SDirectoryChangeWatcher::SDirectoryChangeWatcher(const SDirectoryChangeWatcher& other) = default;

// The former thread, when this was its last holder, is stopped and joined as its object goes.
SDirectoryChangeWatcher& SDirectoryChangeWatcher::operator=(const SDirectoryChangeWatcher& other) = default;

SDirectoryChangeWatcher::~SDirectoryChangeWatcher() { Stop(); }

void SDirectoryChangeWatcher::Initialize(const SLibString& directory, ICallback& callback, int cookie) {
    if (m_pWatcherThread) {
        CORVAK_REPORT("!m_pWatcherThread");
        Stop();
    }
    try {
        m_pWatcherThread = TerminatingThreadHandle(std::make_unique<WatcherThread>(directory, callback, cookie).release());
    } catch (const std::bad_alloc&) {
        CORVAK_REPORT_MSG("0", "Error allocation WatcherThread class");
        throw;
    }
}

void SDirectoryChangeWatcher::Start() {
    if (!m_pWatcherThread) {
        CORVAK_REPORT("m_pWatcherThread");
        return;
    }
    m_pWatcherThread->start();
}

void SDirectoryChangeWatcher::Stop() {
    if (!m_pWatcherThread)
        return;
    try {
        m_pWatcherThread->stopAndJoin();  // the watcher thread's stop also signals its stop event
    } catch (...) {
        CORVAK_REPORT_MSG("0", "Error while stopping watcher thread thread.\n");
    }
    m_pWatcherThread = TerminatingThreadHandle();
}

} // namespace CORVAK_NAMESPACE
