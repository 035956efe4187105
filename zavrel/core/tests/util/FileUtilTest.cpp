// FileUtilTest.cpp — folder replacement, removal and unique names on real files.
#include <zavrel/core/util/FileUtil.h>

#include <platform/HostPath.h>

#include "LockingChild.h"
#include "LogCapture.h"
#include "TempSystemRoot.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A drive "E:" on another file system (tmpfs), so renames between it and C: fail as they do
// between volumes.
class OtherVolume {
public:
    explicit OtherVolume(const fs::path& root) {
        std::string pattern = "/dev/shm/zavrel-volume-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        fs::create_directories(root / "drives");
        fs::create_directory_symlink(folder_, root / "drives" / "e");
    }
    ~OtherVolume() {
        // The error_code overload reports a failed removal through `ec`, where the other overload
        // could throw out of the destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // A copy would remove the same folder a second time, and do so while the other object still
    // uses it.
    OtherVolume(const OtherVolume&) = delete;
    OtherVolume& operator=(const OtherVolume&) = delete;

private:
    fs::path folder_;
};

class FileUtilTest : public ::testing::Test {
protected:
    fs::path host(const std::wstring& windowsPath) { return platform::toHostPath(windowsPath); }
    void write(const std::wstring& windowsPath, const std::string& content = "x") { testsupport::writeFile(host(windowsPath), content); }
    std::string read(const std::wstring& windowsPath) { return testsupport::readFile(host(windowsPath)); }
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing. A link left behind therefore can't pass for a removed one.
    bool exists(const std::wstring& windowsPath) { return fs::exists(fs::symlink_status(host(windowsPath))); }
    // A missing folder gives false, because is_directory is asked first; is_empty would throw on
    // it. Expecting true thus also demands that the folder is there.
    bool isEmptyFolder(const std::wstring& windowsPath) { return fs::is_directory(host(windowsPath)) && fs::is_empty(host(windowsPath)); }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

TEST_F(FileUtilTest, CurrentFolderIsReadAndChanged) {
    fs::create_directories(host(L"C:\\Work\\Sub"));
    ASSERT_TRUE(FileUtil::SetCurrentDir(L"C:\\Work\\Sub"));
    EXPECT_EQ(FileUtil::GetCurrentDir(), L"C:\\Work\\Sub");
    ASSERT_TRUE(FileUtil::SetCurrentDir(L"C:\\"));
    EXPECT_EQ(FileUtil::GetCurrentDir(), L"C:\\");

    // Error code 2 is the Windows code for a file that was not found.
    EXPECT_FALSE(FileUtil::SetCurrentDir(L"C:\\Missing"));
    EXPECT_TRUE(log.contains("Error: Failed to change current directory to : C:\\Missing. Error code: 2"));

    // C:\ plus 150 + 1 + 110 characters: 264 in all, beyond MAX_PATH.
    const std::wstring deep = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(110, L'b');
    fs::create_directories(host(deep));
    // Each of the two names stays below the 255 bytes a Linux file name may have, so the folder
    // can be created. Entering it succeeds, and only reading the path back gives the empty string.
    ASSERT_TRUE(FileUtil::SetCurrentDir(deep));
    EXPECT_EQ(FileUtil::GetCurrentDir(), L"");
    EXPECT_TRUE(log.contains("Failed to get current directory.  Current directory length is greater than MAX_PATH."));
}

TEST_F(FileUtilTest, FreeDiskSpaceComparesWithTheAvailableBytes) {
    fs::create_directories(host(L"C:\\a"));
    // Only C:\a is created, so this path has a last part that does not exist, and the question
    // must still be answered.
    EXPECT_TRUE(FileUtil::HasFreeDiskSpace(L"C:\\a\\b", 0));
    EXPECT_TRUE(FileUtil::HasFreeDiskSpace(L"C:\\a\\", 1024));
    EXPECT_FALSE(FileUtil::HasFreeDiskSpace(L"C:\\a\\b", INT64_MAX));
}

TEST_F(FileUtilTest, UniqueNamesSkipWhatExists) {
    write(L"C:\\T\\x");
    fs::create_directories(host(L"C:\\T\\x.1"));
    write(L"C:\\T\\x.log");
    write(L"C:\\a\\b.txt");
    fs::create_directories(host(L"C:\\a\\dir"));
    struct Case {
        const char* name;
        // The calls run while the array is being filled, before the loop starts. They only propose
        // names: "with extension" yields x.1.log, and the later case-insensitive call still gets
        // X.1.LOG rather than number 2, so the first call created nothing.
        std::wstring result, expected;
    } cases[] = {
        {"name taken twice", FileUtil::MakeUniqueName(L"C:\\T", L"x", L""), L"C:\\T\\x.2"},
        {"with extension", FileUtil::MakeUniqueName(L"C:\\T\\", L"x", L"log"), L"C:\\T\\x.1.log"},
        {"free name", FileUtil::MakeUniqueName(L"C:\\T", L"new", L""), L"C:\\T\\new"},
        {"case-insensitive match", FileUtil::MakeUniqueName(L"C:\\t", L"X", L"LOG"), L"C:\\t\\X.1.LOG"},
        {"free path", FileUtil::MakeUniquePath(L"C:\\a\\c.txt"), L"C:\\a\\c.txt"},
        {"file path", FileUtil::MakeUniquePath(L"C:\\a\\b.txt"), L"C:\\a\\b.1.txt"},
        {"folder path", FileUtil::MakeUniquePath(L"C:\\a\\dir\\"), L"C:\\a\\dir.1\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    const std::wstring temp = FileUtil::MakeTempFolderName(L"zv", L"tmp");
    EXPECT_EQ(temp, PocoWrapper::Path::temp() + L"zv.tmp");
}

TEST_F(FileUtilTest, UniqueNameSearchIsBounded) {
    const fs::path folder = host(L"C:\\Full");
    fs::create_directories(folder);
    testsupport::writeFile(folder / "n", "");
    // Together with "n" itself this takes kMaxUniqueNameCandidates names, from n up to
    // n.(kMaxUniqueNameCandidates - 1). No candidate is left, so the search must end with an
    // exception instead of going on.
    for (int i = 1; i < FileUtil::kMaxUniqueNameCandidates; ++i) testsupport::writeFile(folder / ("n." + std::to_string(i)), "");
    EXPECT_THROW(FileUtil::MakeUniqueName(L"C:\\Full", L"n", L""), Poco::FileExistsException);
    // A high number that is already taken has no influence: "m" itself is free and comes back
    // without a number.
    testsupport::writeFile(folder / "m.9999", "");
    EXPECT_EQ(FileUtil::MakeUniqueName(L"C:\\Full", L"m", L""), L"C:\\Full\\m");
}

TEST_F(FileUtilTest, CopyOrReplaceCreatesAndReplacesWithoutLeftovers) {
    write(L"C:\\Src\\Pkg\\a.txt", "new a");
    write(L"C:\\Src\\Pkg\\sub\\b.txt", "new b");
    // C:\Cache\Deep does not exist yet, so the parents of the destination have to be created on
    // the way.
    ASSERT_TRUE(CopyOrReplaceAtomic(L"C:\\Src\\Pkg", L"C:\\Cache\\Deep\\Pkg", L"C:\\Tmp"));
    EXPECT_EQ(read(L"C:\\Cache\\Deep\\Pkg\\sub\\b.txt"), "new b");
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));

    write(L"C:\\Dest\\Pkg\\old.txt", "old");
    write(L"C:\\Dest\\Pkg\\a.txt", "old a");
    // The same source again, now over an existing folder and with trailing backslashes on all
    // three paths. old.txt has no counterpart in the source, so its absence below shows that the
    // folder was replaced as a whole and not merged.
    ASSERT_TRUE(CopyOrReplaceAtomic(L"C:\\Src\\Pkg\\", L"C:\\Dest\\Pkg\\", L"C:\\Tmp\\"));
    EXPECT_EQ(read(L"C:\\Dest\\Pkg\\a.txt"), "new a");
    EXPECT_FALSE(exists(L"C:\\Dest\\Pkg\\old.txt"));
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));
    EXPECT_EQ(read(L"C:\\Src\\Pkg\\a.txt"), "new a");
    EXPECT_FALSE(log.contains("Error"));
}

TEST_F(FileUtilTest, CopyOrReplaceKeepsLinksBelowTheSourceAsLinks) {
    write(L"C:\\Src\\Pkg\\a.txt", "a");
    write(L"C:\\Secret\\key.txt", "secret");
    // A link out of the folder and one to its own parent: followed, the first would copy the
    // secret into the copy and the second would recurse until the path is too long.
    fs::create_directory_symlink(host(L"C:\\Secret"), host(L"C:\\Src\\Pkg\\outside"));
    fs::create_directory_symlink("..", host(L"C:\\Src\\Pkg\\loop"));
    ASSERT_TRUE(CopyOrReplaceAtomicHelper(L"C:\\Src\\Pkg", L"C:\\Dest\\Pkg", L"C:\\Tmp"));
    EXPECT_EQ(read(L"C:\\Dest\\Pkg\\a.txt"), "a");
    // is_symlink examines the entry in the copy without following it, so a real folder with the
    // same content would fail here.
    EXPECT_TRUE(fs::is_symlink(host(L"C:\\Dest\\Pkg\\outside")));
    EXPECT_TRUE(fs::is_symlink(host(L"C:\\Dest\\Pkg\\loop")));
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));
    // A source folder that is itself a link is copied with its content.
    fs::create_directory_symlink(host(L"C:\\Secret"), host(L"C:\\Src\\Linked"));
    ASSERT_TRUE(CopyOrReplaceAtomicHelper(L"C:\\Src\\Linked", L"C:\\Dest\\Linked", L"C:\\Tmp"));
    EXPECT_FALSE(fs::is_symlink(host(L"C:\\Dest\\Linked")));
    EXPECT_EQ(read(L"C:\\Dest\\Linked\\key.txt"), "secret");
}

TEST_F(FileUtilTest, FailedCopyLeavesNothingBehind) {
    // The helper is called directly, without the repeated attempts and pauses of
    // CopyOrReplaceAtomic. The expected log lines show the staging path: the temporary folder plus
    // the folder name, here C:\Tmp\Pkg.
    EXPECT_FALSE(CopyOrReplaceAtomicHelper(L"C:\\Missing\\Pkg", L"C:\\Dest\\Pkg", L"C:\\Tmp"));
    for (const char* line : {"Error: Could not copy source folder to temp folder.", "Error:   Source folder:    C:\\Missing\\Pkg",
                             "Error:   Temp dest folder: C:\\Tmp\\Pkg", "Class name:"})
        EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_FALSE(exists(L"C:\\Dest\\Pkg"));
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));
}

TEST_F(FileUtilTest, DestinationThatCannotMoveAsideStaysUntouched) {
    OtherVolume volume(root.path());
    write(L"C:\\Src\\Pkg\\a.txt", "new");
    write(L"E:\\Dest\\Pkg\\a.txt", "old");
    // The copy to C:\Tmp stays on one volume, but moving the old folder from E: to C:\Tmp would be
    // a rename across file systems. That step fails before the destination is touched, so the old
    // content must survive and the staged copy must be cleaned up.
    EXPECT_FALSE(CopyOrReplaceAtomicHelper(L"C:\\Src\\Pkg", L"E:\\Dest\\Pkg", L"C:\\Tmp"));
    EXPECT_TRUE(log.contains("Error: Could not move existing target folder to temp folder."));
    EXPECT_TRUE(log.contains("Error:   Existing target folder: E:\\Dest\\Pkg\\"));
    EXPECT_EQ(read(L"E:\\Dest\\Pkg\\a.txt"), "old");
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));
}

TEST_F(FileUtilTest, CopyThatCannotTakeItsPlaceIsRemoved) {
    OtherVolume volume(root.path());
    write(L"C:\\Src\\Pkg\\a.txt", "new");
    fs::create_directories(host(L"E:\\"));
    // Here E:\Dest\Pkg does not exist, so there is nothing to move aside and the failure comes one
    // step later, when the finished copy should go from C:\Tmp to E:.
    EXPECT_FALSE(CopyOrReplaceAtomicHelper(L"C:\\Src\\Pkg", L"E:\\Dest\\Pkg", L"C:\\Tmp"));
    EXPECT_TRUE(log.contains("Error: Could not move temp dest folder to dest folder."));
    EXPECT_TRUE(log.contains("Error:   Dest folder:    E:\\Dest\\Pkg"));
    EXPECT_FALSE(exists(L"E:\\Dest\\Pkg"));
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));
}

TEST_F(FileUtilTest, CopyOrReplaceRetriesAfterAFailedAttempt) {
    // The source appears while the first attempt's pause runs.
    std::thread late([&] {
        // The delay has to be long enough for the first attempt to find no source, and short
        // enough for the files to be complete before the second attempt starts. Changing the pause
        // in CopyOrReplaceAtomic can upset this balance.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write(L"C:\\Src\\Pkg\\a.txt", "late");
    });
    const bool copied = CopyOrReplaceAtomic(L"C:\\Src\\Pkg", L"C:\\Dest\\Pkg", L"C:\\Tmp");
    // Joined before any check, because destroying a std::thread that is still joinable ends the
    // whole program.
    late.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(read(L"C:\\Dest\\Pkg\\a.txt"), "late");
    EXPECT_TRUE(log.contains("CopyOrReplaceAtomic: Attempt #1 failed."));
    // Failed attempts are logged by number, so the absence of #2 means that the second attempt
    // succeeded.
    EXPECT_FALSE(log.contains("Attempt #2"));
}

// Many folders staged at once: each request i copies C:\Src\Pkg<i> (two files, one in a
// subfolder, two of them with the same folder name) for C:\Cache\<i>\Pkg<i>.
class StageAllTest : public FileUtilTest {
protected:
    static constexpr std::size_t kFolders = 30;
    // With 30 folders the remainder wraps once: index 29 gives C:\Src0\Pkg29, next to
    // C:\Src0\Pkg0. The destinations all end in plain "Pkg" and differ only in the numbered folder
    // above it.
    static std::wstring source(std::size_t i) { return L"C:\\Src" + std::to_wstring(i % 29) + L"\\Pkg" + std::to_wstring(i); }
    static std::wstring destination(std::size_t i) { return L"C:\\Cache\\" + std::to_wstring(i) + L"\\Pkg"; }

    // Each request carries both forms of its paths, the Windows ones first and then the host ones
    // they map to.
    std::vector<DurableFolderCopies::Request> requests(std::size_t count) {
        std::vector<DurableFolderCopies::Request> all;
        for (std::size_t i = 0; i < count; ++i)
            all.push_back({source(i), destination(i), host(source(i)), host(destination(i))});
        return all;
    }
    void writeSources(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            write(source(i) + L"\\a.txt", "a" + std::to_string(i));
            // The letter repeats after 26 folders, so 0 and 26 both hold 5000 times 'a'. It is
            // a.txt, with the index in its text, that tells every copy apart.
            write(source(i) + L"\\sub\\b.txt", std::string(5000, static_cast<char>('a' + i % 26)));
        }
    }
};

TEST_F(StageAllTest, StagesInOrderAndAStopLeavesNoCopyBeyondIt) {
    writeSources(kFolders);
    // Whole: every copy placed, the callbacks in request order.
    {
        DurableFolderCopies copies(L"C:\\Tmp");
        std::vector<std::size_t> before, after;
        // The first callback runs before a request is taken and can stop the staging by returning
        // false; the second runs once its copy is staged. The result is the number of copies
        // staged.
        const auto staged = copies.StageAll(
            requests(kFolders), [&](std::size_t i) { before.push_back(i); return true; },
            [&](std::size_t i) {
                EXPECT_EQ(before.size(), i + 1);  // each copy is taken before the next request starts
                after.push_back(i);
            });
        ASSERT_EQ(staged, kFolders);
        // Staging alone does not finish the job: Publish puts the copies in their places, and the
        // destinations are read only after it.
        ASSERT_EQ(copies.Publish(), kFolders);
        for (std::size_t i = 0; i < kFolders; ++i) {
            EXPECT_EQ(before[i], i);
            EXPECT_EQ(after[i], i);
            EXPECT_EQ(read(destination(i) + L"\\a.txt"), "a" + std::to_string(i));
            EXPECT_EQ(read(destination(i) + L"\\sub\\b.txt"), std::string(5000, static_cast<char>('a' + i % 26)));
        }
        // Checked while `copies` is still alive, so the temporary folder must be empty after
        // Publish and not only after the destructor.
        EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));
    }
    // Clears the published copies, because the loop below decides by existence whether a
    // destination was written.
    fs::remove_all(host(L"C:\\Cache"));
    // Stopped at request 12 (a cancel): the workers ran ahead, yet nothing after 11 is staged,
    // placed or left in the temporary folder.
    for (const std::size_t stopAt : {std::size_t{0}, std::size_t{12}}) {
        SCOPED_TRACE(stopAt);
        DurableFolderCopies copies(L"C:\\Tmp");
        std::size_t afterCalls = 0;
        // For stopAt 12 the callback accepts requests 0 to 11 and refuses 12, which gives 12
        // staged copies and 12 calls of the second callback. For 0 the very first request is
        // refused and nothing may be placed.
        const auto staged = copies.StageAll(
            requests(kFolders), [&](std::size_t i) { return i < stopAt; }, [&](std::size_t) { ++afterCalls; });
        EXPECT_EQ(staged, stopAt);
        EXPECT_EQ(afterCalls, stopAt);
        EXPECT_EQ(copies.Publish(), stopAt);
        for (std::size_t i = 0; i < kFolders; ++i) EXPECT_EQ(exists(destination(i)), i < stopAt) << i;
        // A temporary folder that was never created is as good as an empty one; what counts is
        // that no copy remains in it.
        EXPECT_TRUE(!exists(L"C:\\Tmp") || isEmptyFolder(L"C:\\Tmp"));
        fs::remove_all(host(L"C:\\Cache"));
    }
    EXPECT_FALSE(log.contains("Error"));
}

TEST_F(StageAllTest, ACopyNotMadeAtFirstIsMadeAgain) {
    writeSources(4);
    // Request 2's source appears only once request 0 is taken: its worker most likely found
    // nothing, and the copy is made again in its turn.
    DurableFolderCopies copies(L"C:\\Tmp");
    // Moved away before StageAll begins, so no worker can find the source until the callback for
    // request 0 brings it back. As the callbacks come in request order, that is before the turn of
    // request 2.
    fs::rename(host(source(2)), host(L"C:\\Later"));
    const auto staged = copies.StageAll(
        requests(4), [](std::size_t) { return true; },
        [&](std::size_t i) {
            if (i == 0) fs::rename(host(L"C:\\Later"), host(source(2)));
        });
    ASSERT_EQ(staged, 4u);
    ASSERT_EQ(copies.Publish(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read(destination(i) + L"\\a.txt"), "a" + std::to_string(i));
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));
    // A copy that is missed at first and then made in its turn must not show up as an error.
    EXPECT_FALSE(log.contains("Error"));
}

TEST_F(FileUtilTest, RemoveFolderAtomicMovesTheFolderOut) {
    write(L"C:\\Data\\Old\\f.txt");
    EXPECT_TRUE(FileUtil::RemoveFolderAtomic(L"C:\\Data\\Old", L"C:\\Tmp"));
    EXPECT_FALSE(exists(L"C:\\Data\\Old"));
    EXPECT_TRUE(isEmptyFolder(L"C:\\Tmp"));

    OtherVolume volume(root.path());
    write(L"E:\\Data\\Old\\f.txt", "kept");
    // The folder would have to be renamed from E: to C:\Tmp, which fails between file systems. The
    // call must then report failure and keep the folder instead of deleting it in place.
    EXPECT_FALSE(FileUtil::RemoveFolderAtomic(L"E:\\Data\\Old", L"C:\\Tmp"));
    EXPECT_TRUE(log.contains("Error: Could not move src folder to temp dest folder."));
    EXPECT_TRUE(log.contains("Error:   Src folder:    E:\\Data\\Old"));
    EXPECT_EQ(read(L"E:\\Data\\Old\\f.txt"), "kept");
}

TEST_F(FileUtilTest, RemoveFolderAtomicLeavesAFolderInUseByAnotherProcess) {
    write(L"C:\\Data\\Busy\\sub\\held.dll", "held");
    write(L"C:\\Data\\Busy\\free.txt", "free");
    {
        testprograms::LockingChild child({host(L"C:\\Data\\Busy\\sub\\held.dll")}, root.path() / "signals");
        // Without the child's hold on the file the removal would succeed, and the expectations
        // below would test nothing.
        ASSERT_TRUE(child.holding());
        EXPECT_FALSE(FileUtil::RemoveFolderAtomic(L"C:\\Data\\Busy\\", L"C:\\Tmp"));
        EXPECT_TRUE(log.contains("Error:   Src folder:    C:\\Data\\Busy\\"));
        // Windows error 32 is a sharing violation: another process has the file open.
        EXPECT_TRUE(log.contains("Error:   Error 32: "));
        EXPECT_EQ(read(L"C:\\Data\\Busy\\sub\\held.dll"), "held");
        // free.txt is not held by anyone, so its survival shows that the folder is left whole and
        // not half emptied.
        EXPECT_EQ(read(L"C:\\Data\\Busy\\free.txt"), "free");
    }
    // The same call succeeds once the child is gone, so the held file was the only obstacle.
    EXPECT_TRUE(FileUtil::RemoveFolderAtomic(L"C:\\Data\\Busy\\", L"C:\\Tmp"));
    EXPECT_FALSE(exists(L"C:\\Data\\Busy"));
}

TEST_F(FileUtilTest, RemoveFolderTreeKeepsTheBranchesToFiles) {
    fs::create_directories(host(L"C:\\Tree\\a\\b\\c"));
    fs::create_directories(host(L"C:\\Tree\\d"));
    write(L"C:\\Tree\\e\\f\\g\\keep.txt");
    fs::create_directories(host(L"C:\\Tree\\e\\empty"));
    // A link inside the tree leads to a tree of empty folders elsewhere: it is not followed.
    fs::create_directories(host(L"C:\\Outside\\x\\y"));
    fs::create_directory_symlink(host(L"C:\\Outside"), host(L"C:\\Tree\\link"));
    // Each branch is judged by itself: e\empty goes although its parent e stays, because e also
    // leads to keep.txt.
    FileUtil::RemoveFolderTree(L"C:\\Tree");
    EXPECT_FALSE(exists(L"C:\\Tree\\a"));
    EXPECT_FALSE(exists(L"C:\\Tree\\d"));
    EXPECT_FALSE(exists(L"C:\\Tree\\e\\empty"));
    EXPECT_TRUE(exists(L"C:\\Tree\\e\\f\\g\\keep.txt"));
    EXPECT_TRUE(exists(L"C:\\Outside\\x\\y"));

    fs::create_directories(host(L"C:\\Bare\\a\\b"));
    // Without a file anywhere in the tree the top folder goes as well, here given with a trailing
    // backslash.
    FileUtil::RemoveFolderTree(L"C:\\Bare\\");
    EXPECT_FALSE(exists(L"C:\\Bare"));
    FileUtil::RemoveFolderTree(L"C:\\Never");  // a missing folder is nothing to do
}

TEST_F(FileUtilTest, RemovingFoldersAndFiles) {
    write(L"C:\\R\\folder\\f.txt");
    write(L"C:\\R\\file.txt");
    write(L"C:\\R\\temp\\t.txt");
    FileUtil::RemoveFolder(PocoWrapper::Path(L"C:\\R\\folder"));
    FileUtil::RemoveFile(PocoWrapper::Path(L"C:\\R\\file.txt"));
    FileUtil::DeleteTempFolder(L"C:\\R\\temp");
    EXPECT_FALSE(exists(L"C:\\R\\folder"));
    EXPECT_FALSE(exists(L"C:\\R\\file.txt"));
    EXPECT_FALSE(exists(L"C:\\R\\temp"));
    EXPECT_TRUE(log.contains("Removing folder: C:\\R\\folder"));
    EXPECT_TRUE(log.contains("Removing file: C:\\R\\file.txt"));
    // The second round meets only missing paths. Comparing the whole log text shows that such
    // calls write nothing, neither an error nor a "Removing" line.
    const std::string before = log.text();
    FileUtil::RemoveFolder(PocoWrapper::Path(L"C:\\R\\folder"));
    FileUtil::RemoveFile(PocoWrapper::Path(L"C:\\R\\none.txt"));
    FileUtil::DeleteTempFolder(L"C:\\R\\temp");
    EXPECT_EQ(log.text(), before);
}

TEST(ToLowerAsciiTest, OnlyAsciiLettersChange) {
    // '@' and '[' are the direct neighbours of 'A' and 'Z' in ASCII, so a range check that is off
    // by one would turn them into '`' and '{'. 'Ä' is a capital letter outside ASCII and must
    // stay.
    std::wstring text = L"ÄBC xyZ 09_[@";
    ToLowerAscii(text);
    EXPECT_EQ(text, L"Äbc xyz 09_[@");
}

}  // namespace
