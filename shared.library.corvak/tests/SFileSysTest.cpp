// File-system operations on mapped Windows paths in a temporary system root: kinds, directory
// creation, removal and copies of trees (symbolic links never followed), sizes, counts,
// listings, unique names and the exception texts.
#include "CorvakTestSupport.h"

#include <corvak/SFileSys.h>

#include "HostText.h"

#include "TempSystemRoot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace corvaktest;
namespace fs = std::filesystem;

namespace {

std::wstring wide(const SLibString& s) { return detail::hostWide(s); }
SLibString lib(const std::wstring& s) { return detail::libFromWide(s); }

// Each test gets its own system root, in which drive C: is the host folder drives/c. Tests build
// and check files through the host path c() and call SFileSys with the Windows path of the same
// file.
class SFileSysTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    fs::path c() const { return root.path() / "drives" / "c"; }
    void SetUp() override { fs::create_directories(c()); }
    // Creates missing parent folders first, then writes the given number of bytes, so that sizes
    // in the tests can be added up by hand. An existing file is replaced.
    void file(const fs::path& p, size_t bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << std::string(bytes, 'x');
    }
};

// Runs f and returns a copy of the SFileSysException it throws, so a test can check several of its
// fields. Exceptions of other types pass through and fail the test.
template <class F>
SFileSysException thrown(F f) {
    try {
        f();
    } catch (const SFileSysException& e) {
        return e;
    }
    // Without an exception the failure is recorded but the test goes on, so a default exception is
    // returned for the caller's comparisons.
    ADD_FAILURE() << "no SFileSysException";
    return SFileSysException();
}

} // namespace

TEST_F(SFileSysTest, KindsAndDirectoryCreation) {
    // An empty path is answered with false and not with an exception.
    EXPECT_FALSE(SFileSys::exists(SLibString()));
    file(c() / "t" / "f.txt", 3);
    EXPECT_TRUE(SFileSys::exists(lib(L"C:\\t\\")));
    // Windows names compare without case, so "T" and "F.TXT" must find the host's lower-case
    // entries even on a file system that tells them apart.
    EXPECT_TRUE(SFileSys::isDir(lib(L"C:\\T")));
    EXPECT_TRUE(SFileSys::isFile(lib(L"c:\\t\\F.TXT")));
    EXPECT_FALSE(SFileSys::isDrive(lib(L"C:\\t")));
    // A bare drive counts as a drive, but a folder on it doesn't.
    EXPECT_TRUE(SFileSys::isDrive(lib(L"C:")));
    EXPECT_TRUE(SFileSys::isUNCPath(lib(L"\\\\srv\\share")));
    EXPECT_TRUE(SFileSys::isFullPath(lib(L"c:/x")));
    EXPECT_FALSE(SFileSys::isFullPath(lib(L"x\\y")));
    // Unlike exists, isFile throws for a missing path. The summary ends with the name of the
    // operation that failed.
    const SFileSysException missing = thrown([] { SFileSys::isFile(lib(L"C:\\none")); });
    EXPECT_EQ(missing.ErrCode(), SFileSysException::fileNotFound);
    EXPECT_EQ(missing.ErrReason(), SFileSysException::reasonNotFound);
    EXPECT_EQ(wide(missing.summary()), L"File not found, isFile");

    SFileSys::makeDirectories(lib(L"C:\\a\\b\\c"));
    EXPECT_TRUE(fs::is_directory(c() / "a" / "b" / "c"));
    // A server name without a share is no place where a folder could be made.
    EXPECT_EQ(thrown([] { SFileSys::makeDirectories(lib(L"\\\\server")); }).ErrCode(), SFileSysException::pathMissing);
    // A default exception has no file name, which leaves a blank before the full stop.
    EXPECT_EQ(wide(SFileSysException().toString()), L"Unknown error in file system operation on file . Reason: ");
}

TEST_F(SFileSysTest, TreesAreRemovedCopiedAndMeasuredWithoutFollowingLinks) {
    // The regular files hold 10 + 20 bytes, and the two links lead to a file of 1000 bytes
    // outside. Following a link would show at once in the sizes below.
    file(c() / "tree" / "a.txt", 10);
    file(c() / "tree" / "sub" / "b.txt", 20);
    file(root.path() / "outside" / "keep.txt", 1000);
    fs::create_directory_symlink(root.path() / "outside", c() / "tree" / "sub" / "out");
    fs::create_symlink(root.path() / "outside" / "keep.txt", c() / "tree" / "linked.txt");

    EXPECT_EQ(SFileSys::rsizeEx(lib(L"C:\\tree")), 30u);
    EXPECT_EQ(SFileSys::rsize(lib(L"C:\\tree")), 30u);
    EXPECT_EQ(SFileSys::countFiles(lib(L"C:\\tree")), 4u);  // two files, two links
    // The fifth entry is the folder "sub"; the root of the tree itself isn't counted.
    EXPECT_EQ(SFileSys::countAll(lib(L"C:\\tree")), 5u);
    EXPECT_EQ(SFileSys::size(lib(L"C:\\tree\\sub\\b.txt")), 20u);

    // Given a folder, copyFile copies the whole tree, and links are made again as links. With
    // false as the last argument an existing target file is refused, with true it is replaced.
    SFileSys::copyFile(lib(L"C:\\tree"), lib(L"C:\\copy"), false);
    EXPECT_EQ(testsupport::readFile(c() / "copy" / "sub" / "b.txt"), std::string(20, 'x'));
    EXPECT_TRUE(fs::is_symlink(c() / "copy" / "sub" / "out"));
    const SFileSysException exists =
        thrown([] { SFileSys::copyFile(lib(L"C:\\tree\\a.txt"), lib(L"C:\\copy\\a.txt"), false); });
    EXPECT_EQ(exists.ErrCode(), SFileSysException::copyFailed);
    // The reason is the Windows message for the error, including its closing line break.
    EXPECT_EQ(wide(exists.reason()), L"The file exists.\r\n");
    SFileSys::copyFile(lib(L"C:\\tree\\a.txt"), lib(L"C:\\copy\\a.txt"), true);

    SFileSys::rremove(lib(L"C:\\tree"));
    EXPECT_FALSE(fs::exists(c() / "tree"));
    // Removing the tree must delete the links themselves and leave the file they lead to.
    EXPECT_TRUE(fs::exists(root.path() / "outside" / "keep.txt"));
    // This form empties the folder but keeps the folder itself.
    SFileSys::rremoveContent(lib(L"C:\\copy"));
    EXPECT_TRUE(fs::is_empty(c() / "copy"));
    EXPECT_TRUE(fs::exists(root.path() / "outside" / "keep.txt"));
}

TEST_F(SFileSysTest, RemovalFailuresAndRename) {
    // Removing something that doesn't exist is no error: an exception here would fail the test.
    SFileSys::remove(lib(L"C:\\never"));
    file(c() / "full" / "x.txt", 1);
    // remove takes no folder that still has content; rremove is the call for trees.
    EXPECT_EQ(thrown([] { SFileSys::remove(lib(L"C:\\full")); }).ErrCode(), SFileSysException::removeFailed);
    file(c() / "plain.txt", 1);
    const SFileSysException onFile = thrown([] { SFileSys::rremoveContent(lib(L"C:\\plain.txt")); });
    EXPECT_EQ(onFile.ErrCode(), SFileSysException::removeTreeFailed);
    EXPECT_EQ(onFile.ErrReason(), SFileSysException::reasonInvalid);
    // Root isn't held back by permission bits, so the denied removal can't be produced when the
    // tests run as root.
    if (geteuid() != 0) {
        file(c() / "locked" / "inner" / "f.txt", 1);
        file(c() / "locked" / "other.txt", 1);
        // Without the write bit the entries of "inner" can be listed but not deleted.
        fs::permissions(c() / "locked" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
        const SFileSysException top = thrown([] { SFileSys::rremove(lib(L"C:\\locked")); });
        EXPECT_EQ(top.ErrCode(), SFileSysException::removeFailed);
        // A failure in one branch doesn't stop the removal: the sibling file is gone although the
        // call ends with an exception.
        EXPECT_FALSE(fs::exists(c() / "locked" / "other.txt"));
        // Now just "inner" is left, and the content form reports the tree error with the denied
        // access as its reason.
        const SFileSysException inner = thrown([] { SFileSys::rremoveContent(lib(L"C:\\locked")); });
        EXPECT_EQ(inner.ErrCode(), SFileSysException::removeTreeFailed);
        EXPECT_EQ(inner.ErrReason(), SFileSysException::reasonAccessDenied);
        // The write bit has to come back, or the temporary root could not be deleted after the
        // test.
        fs::permissions(c() / "locked" / "inner", fs::perms::owner_all);
    }
    // Sparse files past 4 GB: the 32-bit total refuses, the 64-bit one counts.
    file(c() / "big" / "a.bin", 0);
    file(c() / "big" / "b.bin", 0);
    // Each file alone fits in 32 bits, but 3 GB + 2 GB = 5 GB doesn't. resize_file sets the length
    // without writing data, so the test needs little disk space.
    fs::resize_file(c() / "big" / "a.bin", 3ull << 30);
    fs::resize_file(c() / "big" / "b.bin", 2ull << 30);
    EXPECT_EQ(SFileSys::rsizeEx(lib(L"C:\\big")), 5ull << 30);
    const SFileSysException tooLarge = thrown([] { SFileSys::rsize(lib(L"C:\\big")); });
    EXPECT_EQ(tooLarge.ErrCode(), SFileSysException::sizeFailed);
    EXPECT_EQ(wide(tooLarge.reason()), L"Size of file exceeds 4 GBytes.");
    EXPECT_EQ(SFileSys::sizeEx(lib(L"C:\\big\\a.bin")), 3ull << 30);

    SFileSys::renameFile(lib(L"C:\\plain.txt"), lib(L"C:\\renamed.txt"));
    EXPECT_TRUE(fs::exists(c() / "renamed.txt"));
    // The first rename has already moved plain.txt away, so the source of this second one is
    // missing.
    EXPECT_EQ(thrown([] { SFileSys::renameFile(lib(L"C:\\plain.txt"), lib(L"C:\\x")); }).ErrCode(),
              SFileSysException::fileNotFound);
}

TEST_F(SFileSysTest, ListingsAndUniqueNames) {
    // The pattern "*.txt" should find the file with the upper-case ending and the folder
    // "dir.txt", but not the log file.
    file(c() / "d" / "sub" / "one.TXT", 5);
    file(c() / "d" / "sub" / "two.log", 6);
    fs::create_directories(c() / "d" / "sub" / "dir.txt");
    SIArray<FileProp> props;
    SFileSys::listing(lib(L"C:\\d"), lib(L"sub\\*.txt"), props);
    std::set<std::wstring> names;
    // Each entry becomes one string of name, a slash for folders, and size, as in "one.TXT5". A
    // set makes the check independent of the listing's order.
    for (unsigned i = 0; i < props.GetSize(); ++i)
        names.insert(wide(props[i].name) + (props[i].isDirectory ? L"/" : L"") + std::to_wstring(props[i].size));
    EXPECT_TRUE(names.count(L"one.TXT5"));
    EXPECT_EQ(names.size(), 2u);
    // The time is in seconds since 1970: 1600000000 falls in September 2020, so a file made just
    // now must lie above it.
    EXPECT_GT(props[0].modificationTime, 1600000000);

    // With false as the fourth argument a name is made up but no file is created. The prefix
    // appears in lower case and the extension follows a dot.
    const SLibString unmade = SFileSys::getUniqueFilename(lib(L"C:\\d"), lib(L"Pre"), lib(L"tmp"), false, 0x60000000);
    EXPECT_FALSE(SFileSys::exists(unmade));
    EXPECT_EQ(wide(unmade).substr(0, 8), L"C:\\d\\pre");
    EXPECT_EQ(wide(unmade).substr(wide(unmade).size() - 4), L".tmp");
    // CON is a reserved device name in Windows. The dot is dropped and an x added, which turns the
    // prefix into the harmless "conx".
    const SLibString device = SFileSys::getUniqueFilename(lib(L"C:\\d"), lib(L"CON."), SLibString(), false, 0x60000000);
    EXPECT_EQ(wide(device).substr(0, 9), L"C:\\d\\conx");
    const SLibString made = SFileSys::getUniqueDirname(lib(L"C:\\d"), lib(L"dir"), true, 0x60000000);
    EXPECT_TRUE(SFileSys::isDir(made));
    // A file is given where the folder should be, so no name can be created below it.
    EXPECT_EQ(thrown([] { SFileSys::getUniqueFilename(lib(L"C:\\d\\sub\\two.log"), lib(L"p"), SLibString(), true,
                                                      0x60000000); })
                  .ErrCode(),
              SFileSysException::uniqueNameFailed);

    // Two processes at once get different files.
    int fds[2];
    // The pipe has to exist before the fork, so that both processes share it and the child can
    // send its name to the parent.
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Child and parent pass the same arguments and may run at the same time, so looking for a
        // free name and creating it must not leave a gap between the two.
        const std::wstring name = wide(SFileSys::getUniqueFilename(lib(L"C:\\d"), lib(L"u"), SLibString(), true, 0x60000000));
        const std::string bytes = platform::toUtf8(name);
        // _exit ends the child without running destructors, so the copy of the fixture doesn't
        // delete the root that the parent still uses.
        _exit(write(fds[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
    }
    const std::wstring mine = wide(SFileSys::getUniqueFilename(lib(L"C:\\d"), lib(L"u"), SLibString(), true, 0x60000000));
    int status = 0;
    waitpid(child, &status, 0);
    // The parent closes its own writing end before reading. Otherwise read would wait forever if
    // the child had written nothing.
    close(fds[1]);
    char buffer[512];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_NE(platform::fromUtf8(std::string(buffer, static_cast<size_t>(n))), mine);
    EXPECT_TRUE(SFileSys::exists(lib(mine)));
}

TEST_F(SFileSysTest, PathsContentsTimesPermissionsAndDisks) {
    fs::create_directories(c() / "work" / "sub");
    // The working directory belongs to the whole process, so the old one is kept here and set
    // again at the end of the test.
    const fs::path hostCurrent = fs::current_path();
    SFileSys::setCurrentDirectory(lib(L"C:\\work\\sub"));
    EXPECT_EQ(wide(SFileSys::getCurrentDirectory()), L"C:\\work\\sub");
    // Relative paths are resolved against C:\work\sub. A leading backslash keeps just the drive,
    // and an empty path gives the current directory itself.
    EXPECT_EQ(wide(SFileSys::getFullPath(lib(L"..\\x.txt"))), L"C:\\work\\x.txt");
    EXPECT_EQ(wide(SFileSys::getFullPath(lib(L".\\y"))), L"C:\\work\\sub\\y");
    EXPECT_EQ(wide(SFileSys::getFullPath(lib(L"\\top"))), L"C:\\top");
    EXPECT_EQ(wide(SFileSys::getFullPath(lib(L"D:/a/b"))), L"D:\\a\\b");
    EXPECT_EQ(wide(SFileSys::getFullPath(SLibString())), L"C:\\work\\sub");
    // The long form is taken literally by Windows, so doubled separators have to be reduced before
    // the prefix is added.
    EXPECT_EQ(wide(SFileSys::toLongPath(lib(L"C:\\a\\\\b"))), L"\\\\?\\C:\\a\\b");
    EXPECT_EQ(wide(SFileSys::toLongPath(lib(L"\\\\srv\\share\\p"))), L"\\\\?\\UNC\\srv\\share\\p");
    EXPECT_EQ(thrown([] { SFileSys::setCurrentDirectory(lib(L"C:\\none")); }).ErrCode(),
              SFileSysException::setCurrentDirectoryFailed);

    file(c() / "work" / "a.tmp", 4);
    file(c() / "work" / "b.TMP", 6);
    file(c() / "work" / "keep.txt", 1);
    // The value 99 shows that a missing folder neither throws nor touches the result.
    uint32_t removed = 99;
    SFileSys::removeContent(lib(L"C:\\missing"), lib(L"*.tmp"), removed);
    EXPECT_EQ(removed, 99u);
    SFileSys::removeContent(lib(L"C:\\work"), lib(L"*.tmp"), removed);
    // The result is the number of bytes removed, 4 + 6, and not the number of files. The pattern
    // also takes "b.TMP".
    EXPECT_EQ(removed, 10u);
    EXPECT_TRUE(fs::exists(c() / "work" / "keep.txt"));
    EXPECT_FALSE(fs::exists(c() / "work" / "a.tmp"));

    const SLibString keep = lib(L"C:\\work\\keep.txt");
    // The 345 ms make sure that the file time isn't cut to whole seconds.
    const SDateTime stamp(2021, 6, 5, 12 * 3600000 + 345);
    SFileSys::setLastModifiedTime(keep, stamp);
    EXPECT_EQ(SFileSys::getLastModifiedTime(keep), stamp);

    // 0x100 is octal 0400, read permission for the owner, so the write permission is gone
    // afterwards.
    SFileSys::giveAccess(keep, 0x100);
    EXPECT_FALSE(SFileSys::HasOwnerWritePermission(keep));
    // The flag decides about execute permission: false gives write access without it, true adds
    // it.
    SFileSys::giveAllAccess(keep, false);
    EXPECT_TRUE(SFileSys::HasOwnerWritePermission(keep));
    EXPECT_FALSE(SFileSys::HasOwnerExePermission(keep));
    SFileSys::giveAllAccess(keep, true);
    EXPECT_TRUE(SFileSys::HasOwnerExePermission(keep));

    uint64_t available = 0, total = 0, free = 0;
    SFileSys::diskUsageInfo(lib(L"C:\\work"), available, total, free);
    EXPECT_GT(total, 0u);
    // The space available to the caller can be less than the free space, because a file system may
    // hold back a reserve.
    EXPECT_LE(available, free);
    EXPECT_EQ(thrown([&] { SFileSys::diskUsageInfo(keep, available, total, free); }).ErrCode(),
              SFileSysException::diskStatistics);

    const SLibString temp = SFileSys::getTempFilename(lib(L"t"));
    // isFile throws for a missing path, so this also shows that the temporary file has really been
    // created.
    EXPECT_TRUE(SFileSys::isFile(temp));
    EXPECT_EQ(wide(temp).rfind(wide(SFileSys::getTempDirname()), 0), 0u);
    // Leaves the temporary root before the fixture deletes it, since a process should not stay in
    // a removed folder.
    fs::current_path(hostCurrent);
}
