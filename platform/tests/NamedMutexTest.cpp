// NamedMutexTest.cpp — named mutexes between real processes: contention, release at the
// owner's end (normal or killed), re-entrance within a process and the name rules.
#include <platform/NamedMutex.h>

#include "MutexChild.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks a mutex that is shared by name between processes and backed by a file under the temporary
// root. The tests take holds through NamedMutex objects in their own process and start MutexChild
// processes that try the same name and report "locked" or "busy". Holds are counted per object,
// but other processes are kept out as long as one object in the owning process still has a hold.
class NamedMutexTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root_;
    std::filesystem::path signals() const { return root_.path() / "signals"; }
};

TEST_F(NamedMutexTest, AnotherProcessIsKeptOutUntilTheOwnerEndsHoweverItEnds) {
    // Both rounds use the same name. The objects of a round are destroyed at its end, so the next
    // child finds the mutex free.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "owner killed" : "owner ends normally");
        testprograms::MutexChild owner("installiverse-a", signals());
        ASSERT_EQ(owner.outcome(), "locked");

        platform::NamedMutex mine("installiverse-a");
        // Starts as true so that a tryLock() that left it untouched would fail the check below.
        // Being kept out is reported through this flag, while the call itself returns success.
        bool locked = true;
        ASSERT_EQ(mine.tryLock(locked), platform::kErrorSuccess);
        EXPECT_FALSE(locked);
        EXPECT_EQ(mine.holdCount(), 0);
        // A second contender of its own sees the same.
        EXPECT_EQ(testprograms::MutexChild("installiverse-a", signals()).outcome(), "busy");
        // Another name is free.
        platform::NamedMutex other("installiverse-b");
        ASSERT_EQ(other.tryLock(locked), platform::kErrorSuccess);
        EXPECT_TRUE(locked);

        if (killed) owner.kill();
        else owner.release();
        // Tried once with no retry, so the test depends on kill() and release() returning after
        // the child's hold is gone.
        ASSERT_EQ(mine.tryLock(locked), platform::kErrorSuccess);
        EXPECT_TRUE(locked);
        // Now the other process is the one kept out.
        EXPECT_EQ(testprograms::MutexChild("installiverse-a", signals()).outcome(), "busy");
    }
}

TEST_F(NamedMutexTest, TheOwningProcessTakesItAgainAndFreesItWithTheLastHold) {
    platform::NamedMutex first("c:_program files_tool_");
    platform::NamedMutex second("c:_program files_tool_");
    bool locked = false;
    ASSERT_EQ(first.tryLock(locked), platform::kErrorSuccess);
    ASSERT_TRUE(locked);
    ASSERT_EQ(first.tryLock(locked), platform::kErrorSuccess);
    ASSERT_TRUE(locked);
    ASSERT_EQ(second.tryLock(locked), platform::kErrorSuccess);
    ASSERT_TRUE(locked);
    // The process has three holds by now, but the count covers the object's own two.
    EXPECT_EQ(first.holdCount(), 2);

    first.unlock();
    first.unlock();
    first.unlock();  // no hold left: nothing happens
    // The third unlock must not use up second's hold: first went 2, 1, 0 and stays at 0 while
    // second still has 1, so the child is kept out.
    EXPECT_EQ(testprograms::MutexChild("c:_program files_tool_", signals()).outcome(), "busy");
    second.unlock();
    EXPECT_EQ(testprograms::MutexChild("c:_program files_tool_", signals()).outcome(), "locked");
}

TEST_F(NamedMutexTest, DestroyingTheObjectGivesBackItsHolds) {
    {
        platform::NamedMutex held("root");
        bool locked = false;
        ASSERT_EQ(held.tryLock(locked), platform::kErrorSuccess);
        ASSERT_EQ(held.tryLock(locked), platform::kErrorSuccess);
        // Two holds and no unlock: the destructor at the closing brace has to give back both, or
        // the child below would still be busy.
        EXPECT_EQ(testprograms::MutexChild("root", signals()).outcome(), "busy");
    }
    EXPECT_EQ(testprograms::MutexChild("root", signals()).outcome(), "locked");
}

TEST_F(NamedMutexTest, NamesMapToFilesBelowTheMutexFolder) {
    // Slashes turn into underscores and dots stay, so ".." ends up inside one file name and cannot
    // lead out of the folder.
    EXPECT_EQ(platform::NamedMutex::lockFilePath("a/b/../c"), root_.path() / "mutex" / "a_b_.._c");
    platform::NamedMutex slashed("x/y");
    bool locked = false;
    ASSERT_EQ(slashed.tryLock(locked), platform::kErrorSuccess);
    EXPECT_TRUE(std::filesystem::is_regular_file(root_.path() / "mutex" / "x_y"));
    // "/" and "_" name the same mutex.
    EXPECT_EQ(testprograms::MutexChild("x_y", signals()).outcome(), "busy");
    // Non-ASCII bytes are kept as they are.
    platform::NamedMutex accented("c:_\xc3\xa9t\xc3\xa9_");
    ASSERT_EQ(accented.tryLock(locked), platform::kErrorSuccess);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(std::filesystem::exists(root_.path() / "mutex" / "c:_\xc3\xa9t\xc3\xa9_"));
}

TEST_F(NamedMutexTest, BadNamesAndPlantedLinksAreRefused) {
    // The NUL case passes its length, 3, because a plain literal would end at the NUL. The long
    // name is one character over the usual 255-byte limit for a file name.
    const struct {
        const char* name;
        std::string text;
        std::uint32_t error;
    } cases[] = {
        {"empty", "", platform::kErrorInvalidParameter},
        {"NUL inside", std::string("a\0b", 3), platform::kErrorInvalidParameter},
        {"dot", ".", platform::kErrorInvalidName},
        {"dot dot", "..", platform::kErrorInvalidName},
        {"too long", std::string(256, 'n'), platform::kErrorFilenameTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::NamedMutex mutex(c.text);
        bool locked = true;
        EXPECT_EQ(mutex.tryLock(locked), c.error);
        EXPECT_FALSE(locked);
    }
    // A link planted at a lock file's name is never followed.
    std::filesystem::create_directories(root_.path() / "mutex");
    // The target does not exist, so opening through the link with creation would make it. Its
    // absence at the end shows that the link was not followed.
    const auto target = root_.path() / "elsewhere";
    std::filesystem::create_symlink(target, root_.path() / "mutex" / "planted");
    platform::NamedMutex planted("planted");
    bool locked = true;
    // The exact error is left open; what counts is that the call fails and clears the flag.
    EXPECT_NE(planted.tryLock(locked), platform::kErrorSuccess);
    EXPECT_FALSE(locked);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
