// The directory change watcher on real folders under a temporary system root.
#include "CorvakTestSupport.h"

#include <corvak/SDirectoryChangeWatcher.h>
#include <corvak/SFileSys.h>

#include "TempSystemRoot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace corvaktest;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// Changes real files and observes which callbacks the watcher makes, on which thread and until
// when. The callback object is the meeting point: the watcher's thread records each call under a
// mutex, and the test thread waits on a condition variable or reads the record under the same
// mutex. A typical test initializes and starts a watcher, lets it settle, forgets earlier calls,
// makes a change and then waits for a call or for its absence. Callback objects are declared
// before the watchers, so they outlive the threads that call them.
class CountingCallback : public SDirectoryChangeWatcher::ICallback {
public:
    void OnDirectoryChange(const SLibString& directory) override {
        // The delay runs before the mutex is taken, so the test thread can still read the record
        // while a callback is being held.
        if (holdMs > 0) {
            inside = true;
            std::this_thread::sleep_for(milliseconds(holdMs));
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_directory = narrow(directory);
        m_thread = std::this_thread::get_id();
        ++m_calls;
        m_changed.notify_all();
        // Cleared only after the call has been counted, so whoever sees false after a held call
        // also finds that call in the count.
        inside = false;
    }
    // True when a call came within the time (one second: what a caller may expect).
    bool waitForCall(int calls = 1, milliseconds within = milliseconds(1000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is tested before waiting, so a call that came earlier counts as well; on a
        // time-out the result is whether the count was reached by then.
        return m_changed.wait_for(lock, within, [&] { return m_calls >= calls; });
    }
    int calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Only the count is cleared; the directory and thread of the last call remain readable.
    void reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls = 0;
    }
    std::string directory() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_directory;
    }
    std::thread::id thread() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_thread;
    }
    // Plain, not atomic: set it before the watcher is started.
    int holdMs = 0;
    // Atomic because the test thread polls it without taking the mutex.
    std::atomic<bool> inside{false};

private:
    // Guards the count, the directory and the thread id, which are written on the watcher's thread
    // and read on the test's.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    std::string m_directory;
    std::thread::id m_thread;
};

class DirectoryWatcherTest : public ::testing::Test {
protected:
    // These files exist before a watcher starts, so later tests can change them without also
    // creating them.
    void SetUp() override {
        fs::create_directories(host() / "sub");
        testsupport::writeFile(host() / "existing.txt", "x");
        testsupport::writeFile(host() / "sub" / "inner.txt", "x");
    }
    // The same folder as dir, seen from the host's file system; the two must stay in step.
    fs::path host() const { return root.path() / "drives" / "c" / "Watched"; }
    // Lets the watcher settle, then forgets what it reported so far.
    void quiet(CountingCallback& cb) {
        std::this_thread::sleep_for(milliseconds(100));
        cb.reset();
    }

    Etc1001206::JTCInitialize jtc;
    testsupport::TempSystemRoot root;
    const SLibString dir = lib("C:\\Watched");
};

} // namespace

TEST_F(DirectoryWatcherTest, EachKindOfChangeIsReportedWithinASecondOnTheWatcherThread) {
    CountingCallback cb;
    SDirectoryChangeWatcher watcher;
    watcher.Initialize(dir, cb, 7);
    watcher.Start();
    // The cases build on each other and must keep their order: "create" makes new.txt, "rename"
    // moves it and "delete" removes it under the new name.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"create", [&] { testsupport::writeFile(host() / "new.txt", "1"); }},
        {"write", [&] { testsupport::writeFile(host() / "existing.txt", "more"); }},
        {"rename", [&] { fs::rename(host() / "new.txt", host() / "renamed.txt"); }},
        {"delete", [&] { fs::remove(host() / "renamed.txt"); }},
        {"touch", [&] { fs::last_write_time(host() / "existing.txt", fs::file_time_type::clock::now() - hours(1)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quiet(cb);
        c.change();
        EXPECT_TRUE(cb.waitForCall());
    }
    // The callback gets the path in the form given to Initialize, not the host's path.
    EXPECT_EQ(cb.directory(), "C:\\Watched");
    EXPECT_NE(cb.thread(), std::this_thread::get_id());
    watcher.Stop();
}

TEST_F(DirectoryWatcherTest, ChangesInsideASubDirectoryAreNotReported) {
    CountingCallback cb;
    SDirectoryChangeWatcher watcher;
    watcher.Initialize(dir, cb, 0);
    watcher.Start();
    quiet(cb);
    testsupport::writeFile(host() / "sub" / "inner.txt", "changed");
    testsupport::writeFile(host() / "sub" / "other.txt", "new");
    // Creating other.txt also updates the modification time of "sub", an entry of the watched
    // folder, and even that must not be reported. Absence can only be shown by letting the whole
    // time pass.
    EXPECT_FALSE(cb.waitForCall(1, milliseconds(300)));
}

TEST_F(DirectoryWatcherTest, MissingDirectoryThrowsNotFoundAndLeavesTheWatcherEmpty) {
    CountingCallback cb;
    SDirectoryChangeWatcher watcher;
    try {
        watcher.Initialize(lib("C:\\Missing"), cb, 0);
        ADD_FAILURE() << "no exception";
    } catch (const SFileSysException& e) {
        EXPECT_EQ(e.ErrCode(), SFileSysException::unknown);
        EXPECT_EQ(e.ErrReason(), SFileSysException::reasonNotFound);
        EXPECT_EQ(narrow(e.reason()), "Directory Not Found");
        EXPECT_EQ(narrow(e.path()), "C:\\Missing");
    }
    // Collects assertion reports while the empty watcher is started and stopped; the test does not
    // examine them.
    AssertCapture asserts;
    watcher.Start();  // nothing to start
    watcher.Stop();
    // A file is no directory to watch.
    EXPECT_THROW(watcher.Initialize(lib("C:\\Watched\\existing.txt"), cb, 0), SDirectoryChangeWatcher::Exception);
}

TEST_F(DirectoryWatcherTest, StopTwiceAndDestructionAfterStopAreHarmless) {
    CountingCallback cb;
    {
        SDirectoryChangeWatcher watcher;
        watcher.Initialize(dir, cb, 0);
        SDirectoryChangeWatcher shared(watcher);  // shares the thread
        watcher.Start();
        watcher.Stop();
        watcher.Stop();
        shared.Stop();
    }
    {
        SDirectoryChangeWatcher neverStarted;
        neverStarted.Initialize(dir, cb, 0);
    }  // stopped and joined at once
    testsupport::writeFile(host() / "after.txt", "1");
    EXPECT_FALSE(cb.waitForCall(1, milliseconds(200)));
}

TEST_F(DirectoryWatcherTest, TheLastHolderGoingStopsAndJoinsTheThread) {
    CountingCallback cb;
    SDirectoryChangeWatcher watcher;
    watcher.Initialize(dir, cb, 0);
    watcher.Start();
    {
        SDirectoryChangeWatcher copy(watcher);
        watcher = SDirectoryChangeWatcher();  // the copy still holds the thread
        quiet(cb);
        testsupport::writeFile(host() / "shared.txt", "1");
        EXPECT_TRUE(cb.waitForCall());
        // quiet() follows so that calls for shared.txt are not mistaken for calls after the end of
        // the thread.
        copy = SDirectoryChangeWatcher();  // the last holder: stopped and joined here
        quiet(cb);
    }
    testsupport::writeFile(host() / "after.txt", "1");
    EXPECT_FALSE(cb.waitForCall(1, milliseconds(200)));
}

TEST_F(DirectoryWatcherTest, StopWaitsForARunningCallbackAndNoneRunsAfterIt) {
    CountingCallback cb;
    cb.holdMs = 300;
    SDirectoryChangeWatcher watcher;
    watcher.Initialize(dir, cb, 0);
    watcher.Start();
    testsupport::writeFile(host() / "slow.txt", "1");
    // Stop must overlap a callback, so the test goes on only once one has really begun.
    while (!cb.inside)
        std::this_thread::sleep_for(milliseconds(1));
    testsupport::writeFile(host() / "during.txt", "1");  // arrives while the callback runs
    watcher.Stop();
    EXPECT_FALSE(cb.inside);
    // The count may be above 1, because during.txt can be reported too; so only a lower bound is
    // checked here, and below that the number no longer moves.
    const int calls = cb.calls();
    EXPECT_GE(calls, 1);
    testsupport::writeFile(host() / "later.txt", "1");
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(cb.calls(), calls);
}

TEST_F(DirectoryWatcherTest, InitializeAgainStopsTheFormerThread) {
    CountingCallback first, second;
    SDirectoryChangeWatcher watcher;
    watcher.Initialize(dir, first, 0);
    watcher.Start();
    AssertCapture asserts;
    watcher.Initialize(dir, second, 0);
    // Initializing a watcher that still has a thread is reported as an assertion but carried out
    // all the same; the new thread then needs its own Start.
    EXPECT_TRUE(asserts.reported("!m_pWatcherThread"));
    watcher.Start();
    quiet(second);
    first.reset();
    testsupport::writeFile(host() / "again.txt", "1");
    EXPECT_TRUE(second.waitForCall());
    // Checked after the second callback has been called, so the change has been delivered by the
    // time the first one is found silent.
    EXPECT_EQ(first.calls(), 0);
}
