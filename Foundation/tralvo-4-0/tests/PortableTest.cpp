// PortableTest.cpp — path names, files, environment, libraries, process data, thread-local
// slots and the recursive mutex.
#include <tralvo/vevador/DLHandle.h>
#include <tralvo/vevador/Native.h>
#include <tralvo/vevador/Pathname.h>
#include <tralvo/vevador/Portable.h>
#include <tralvo/vevador/Process.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

using VEVador400::Portable::Pathname;
namespace Portable = VEVador400::Portable;
namespace Native = VEVador400::Native;

TEST(PathnameTest, JoinsAndSplitsAtBackslashes) {
    // The result is stored as finished text, so one table can mix as_file, as_dir, dirname and
    // basename.
    struct Case {
        const char* name;
        std::string got;
        std::string expected;
    };
    const Case cases[] = {
        {"trailing backslash dropped", Pathname("C:\\logs\\").as_file(), "C:\\logs"},
        {"as_dir adds one", Pathname("C:\\logs\\").as_dir(), "C:\\logs\\"},
        {"as_dir of empty", Pathname("").as_dir(), "\\"},
        {"dirname", Pathname("a\\b\\c").dirname().as_file(), "a\\b"},
        {"dirname without backslash", Pathname("abc").dirname().as_file(), ""},
        {"basename", Pathname("dir\\app.exe").basename(), "app.exe"},
        {"basename less suffix", Pathname("dir\\app.exe").basename(".exe"), "app"},
        {"basename other suffix", Pathname("dir\\app.exe").basename(".dll"), "app.exe"},
        {"basename without backslash", Pathname("app").basename(), "app"},
        {"append dot dot", Pathname(Pathname("a"), Pathname::DotDot).as_file(), "a\\.."},
        {"append leaf less backslash", Pathname(Pathname("a"), "b\\").as_file(), "a\\b"},
        {"default is dot", Pathname().as_file(), "."},
        {"from dot dot", Pathname(Pathname::DotDot).as_file(), ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// Each test gets its own temporary root, in which drive C: is the folder drives/c. Files are
// prepared and checked through host() and used through "C:\\" names, so a test passes only if the
// mapping between the two is right.
class PortableFilesTest : public testing::Test {
protected:
    testsupport::TempSystemRoot root;
    std::filesystem::path host(const std::string& relative) { return root.path() / "drives" / "c" / relative; }
};

TEST_F(PortableFilesTest, FileOperationsGoThroughThePathMapping) {
    testsupport::writeFile(host("logs/a.txt"), "alpha");
    EXPECT_TRUE(Portable::exists_file("C:\\logs\\a.txt"));
    EXPECT_FALSE(Portable::exists_file("C:\\logs\\missing.txt"));

    EXPECT_TRUE(Portable::copy_file("C:\\logs\\a.txt", "C:\\logs\\b.txt"));
    EXPECT_EQ(testsupport::readFile(host("logs/b.txt")), "alpha");

    auto names = Portable::list_files("C:\\logs");
    // The order of a folder listing is not fixed, so it is sorted first; '.' sorts before the
    // letters, which puts the two dot entries in front.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "b.txt"}));
    // A missing folder gives an empty list, whereas an existing one has at least the two dot
    // entries here.
    EXPECT_TRUE(Portable::list_files("C:\\nowhere").empty());

    EXPECT_TRUE(Portable::mkdir("C:\\logs\\sub"));
    EXPECT_FALSE(Portable::mkdir("C:\\logs\\sub")) << "an existing folder is not created again";
    EXPECT_FALSE(Portable::mkdir("C:\\none\\deeper")) << "one level only";

    // The second call fails because the first one removed the file, so the result reports a real
    // removal and not merely that the file is absent.
    EXPECT_TRUE(Portable::unlink("C:\\logs\\b.txt"));
    EXPECT_FALSE(Portable::unlink("C:\\logs\\b.txt"));
    EXPECT_FALSE(Portable::unlink("C:\\logs\\sub")) << "a folder is no file";
}

// The copy never overwrites. Both the false result and the old content are checked, since a copy
// could report failure after having already truncated the target.
TEST_F(PortableFilesTest, CopyOntoAnExistingFileFailsAndKeepsTheTarget) {
    testsupport::writeFile(host("from.txt"), "new");
    testsupport::writeFile(host("to.txt"), "old");
    EXPECT_FALSE(Portable::copy_file("C:\\from.txt", "C:\\to.txt"));
    EXPECT_EQ(testsupport::readFile(host("to.txt")), "old");
}

TEST(PortableEnvironmentTest, ReadsSetEmptyAndUnsetVariables) {
    testsupport::ScopedEnvironmentVariable set("TRALVO_TEST_VALUE", "here");
    testsupport::ScopedEnvironmentVariable empty("TRALVO_TEST_EMPTY", "");
    // A null value makes the variable unset for the length of the test, which differs from the
    // empty string above: only an unset variable yields the default.
    testsupport::ScopedEnvironmentVariable unset("TRALVO_TEST_UNSET", nullptr);

    EXPECT_EQ(Portable::getenv("TRALVO_TEST_VALUE", "default"), "here");
    EXPECT_EQ(Portable::getenv("tralvo_test_value", "default"), "here") << "names ignore letter case";
    EXPECT_EQ(Portable::getenv("TRALVO_TEST_EMPTY", "default"), "") << "set to empty is set";
    EXPECT_EQ(Portable::getenv("TRALVO_TEST_UNSET", "default"), "default");

    std::string value = "kept";
    EXPECT_EQ(Portable::getenv("TRALVO_TEST_UNSET", value), "kept");
    EXPECT_FALSE(Portable::getenv("USERPROFILE", "").empty()) << "Windows always defines it";
}

TEST(DLHandleTest, LoadsByNameOrNameWithDllAndFindsExports) {
    Portable::DLHandle handle;
    EXPECT_FALSE(handle.get());
    // No library is called exactly this; the platform finds "ZavrelTestLibrary.dll" as the
    // test library beside the program.
    ASSERT_TRUE(handle.open("ZavrelTestLibrary"));
    EXPECT_TRUE(handle.get());
    // The export comes back as an untyped address, so the cast must state the function's true
    // signature. The pointer is valid only while the library is loaded, and it is not called after
    // close().
    auto answer = reinterpret_cast<int (*)()>(handle.symbol("ZavrelTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(handle.symbol("NoSuchFunction"), nullptr);
    handle.close();
    EXPECT_FALSE(handle.get());
    EXPECT_EQ(handle.symbol("ZavrelTestAnswer"), nullptr);

    // A failed open leaves the handle empty, even though this same object held a library before.
    EXPECT_FALSE(handle.open("NoSuchLibraryAnywhere"));
    EXPECT_FALSE(handle.get());
}

// clear() empties the handle without unloading, in contrast to close(). If it did unload, the call
// through the old pointer would jump into unmapped memory.
TEST(DLHandleTest, ClearKeepsTheLibraryLoaded) {
    Portable::DLHandle first;
    ASSERT_TRUE(first.open("ZavrelTestLibrary"));
    auto counter = reinterpret_cast<int (*)()>(first.symbol("ZavrelTestCounter"));
    ASSERT_NE(counter, nullptr);
    // Each call returns one more than the previous one. A library that was unloaded and loaded
    // again would have started its count afresh, so before + 1 shows that its state was kept.
    const int before = counter();
    first.clear();
    EXPECT_FALSE(first.get());
    // The function is still callable and the library's state survived.
    EXPECT_EQ(counter(), before + 1);
}

TEST(ProcessTest, KeepsArgumentsIdAndNameWhileAStartUpObjectLives) {
    {
        // The process data is filled in by the first such object and dropped with the last. The
        // inner one raises the count to two and lowers it to one, which is why the name is still
        // there afterwards.
        Portable::ProcessInitExit process;
        ASSERT_GE(Portable::Process::argc(), 1);
        EXPECT_EQ(Portable::Process::args().size(), static_cast<std::size_t>(Portable::Process::argc()));
        EXPECT_EQ(std::string(Portable::Process::argv()[0]), Portable::Process::args()[0]);
        // The argument array ends with a null entry, as main's does, so code that walks it without
        // using argc also stops.
        EXPECT_EQ(Portable::Process::argv()[Portable::Process::argc()], nullptr);
        EXPECT_EQ(Portable::Process::id(), Portable::getpid());
        EXPECT_EQ(Portable::Process::name(), "tralvo-4-0_tests");
        EXPECT_NE(Portable::Process::envp(), nullptr);
        {
            Portable::ProcessInitExit second;  // counted: the data stays after it goes
        }
        EXPECT_EQ(Portable::Process::name(), "tralvo-4-0_tests");
    }
    // With the last object gone the accessors still answer, with zero and an empty name.
    EXPECT_EQ(Portable::Process::argc(), 0);
    EXPECT_EQ(Portable::Process::name(), "");
}

TEST(NativeTlsTest, EachThreadSeesItsOwnValue) {
    Native::Tls slot;
    int mine = 1, theirs = 2;
    EXPECT_EQ(slot.set(&mine), nullptr);
    // Both pointers start out non-null, so a null found later was really written by the other
    // thread and is not a leftover initial value.
    void* seenByOther = &mine;
    void* previousOfOther = &mine;
    std::thread other([&] {
        seenByOther = slot.get();
        // set() returns the value it replaces for the calling thread: null here, although the
        // first thread has already stored its own.
        previousOfOther = slot.set(&theirs);
    });
    other.join();
    EXPECT_EQ(seenByOther, nullptr);
    EXPECT_EQ(previousOfOther, nullptr);
    EXPECT_EQ(slot.get(), &mine);
    // Resetting to null hands back &mine, so the other thread's set() did not touch this thread's
    // value.
    EXPECT_EQ(slot.set(nullptr), &mine);
}

// Each exception type prints its own text, and the base type prints its class name.
TEST(NativeExceptionTest, PrintTheirTexts) {
    std::ostringstream os;
    os << Native::CannotCreateTls() << '|' << Native::CannotSetTls() << '|' << VEVador400::Exception();
    EXPECT_EQ(os.str(), "cannot create tls|cannot set tls|VEVador::Exception");
}

TEST(RecursiveMutexTest, OwnerNestsAndOtherThreadWaitsForTheLastUnlock) {
    Native::RecursiveMutex mutex;
    mutex.lock();
    mutex.lock();  // the owner takes it again without blocking
    std::atomic<bool> otherHasIt{false};
    std::thread other([&] {
        mutex.lock();
        otherHasIt = true;
        mutex.unlock();
    });
    // Two locks need two unlocks: after this one the owner still holds the mutex once, and the
    // other thread must stay blocked.
    mutex.unlock();
    // The pause gives the other thread time to get in if the mutex had been released too early;
    // without it the check could pass merely because that thread had not started yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherHasIt.load()) << "one hold is still left";
    mutex.unlock();
    other.join();
    EXPECT_TRUE(otherHasIt.load());
}

TEST(RecursiveMutexTest, GuardsACounterAcrossThreads) {
    Native::RecursiveMutex mutex;
    // A plain long on purpose: without exclusion, increments from the two threads would overwrite
    // each other and the total would fall below 2 × 20000 = 40000.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            mutex.lock();
            mutex.lock();
            ++counter;
            mutex.unlock();
            mutex.unlock();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

// depth() is the current nesting and max_depth() the highest reached since the outermost lock.
// Three locks and one unlock give 2 and 3; only the last unlock sets both back to 0.
TEST(DepthCountingMutexTest, CountsNestingPerHold) {
    Native::DepthCountingMutex mutex;
    mutex.lock();
    mutex.lock();
    mutex.lock();
    EXPECT_EQ(mutex.depth(), 3u);
    mutex.unlock();
    EXPECT_EQ(mutex.depth(), 2u);
    EXPECT_EQ(mutex.max_depth(), 3u) << "the deepest nesting of this hold";
    mutex.unlock();
    mutex.unlock();
    EXPECT_EQ(mutex.depth(), 0u);
    EXPECT_EQ(mutex.max_depth(), 0u) << "reset with the outermost release";

    unsigned seenDepth = 0, seenMax = 0;
    std::thread other([&] {
        mutex.lock();
        mutex.lock();
        mutex.unlock();
        // Both values are read while the mutex is still held, because the outermost release resets
        // them. Two locks and one unlock give 1 and 2, with no trace of the 3 reached by the
        // earlier hold.
        seenDepth = mutex.depth();
        seenMax = mutex.max_depth();
        mutex.unlock();
    });
    other.join();
    EXPECT_EQ(seenDepth, 1u);
    EXPECT_EQ(seenMax, 2u);
}
