// FileCopyTest.cpp — files and folder trees copied into a folder, a tree flushed, a small
// file replaced and removed durably, and the writeback of written files started early.
#include <platform/FileCopy.h>
#include <platform/HostPath.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(FileCopyTest, FilesAndTreesCopyIntoAFolderUnderTheirNamesAndFlush) {
    testsupport::TempSystemRoot root;
    const auto host = [&](const char* relative) { return root.path() / "drives/c" / relative; };
    testsupport::writeFile(host("src/setup.exe"), "bootstrap");
    testsupport::writeFile(host("src/engine/plat64/Wendra"), "agent");
    testsupport::writeFile(host("dst/engine/plat64/Wendra"), "older agent");
    ASSERT_EQ(platform::copyIntoFolder(L"C:\\src\\setup.exe", L"C:\\dst"), platform::kErrorSuccess);
    ASSERT_EQ(platform::copyIntoFolder(L"C:\\src\\engine", L"C:\\dst\\"), platform::kErrorSuccess);
    EXPECT_EQ(testsupport::readFile(host("dst/setup.exe")), "bootstrap");
    EXPECT_EQ(testsupport::readFile(host("dst/engine/plat64/Wendra")), "agent");
    EXPECT_EQ(platform::flushTree(L"C:\\dst"), platform::kErrorSuccess);
    EXPECT_EQ(platform::flushTree(L"C:\\dst\\setup.exe"), platform::kErrorSuccess);

    EXPECT_EQ(platform::copyIntoFolder(L"C:\\src\\missing", L"C:\\dst"), platform::kErrorFileNotFound);
    EXPECT_EQ(platform::copyIntoFolder(L"C:\\src\\setup.exe", L"C:\\nowhere"), platform::kErrorPathNotFound);
    EXPECT_EQ(platform::flushTree(L"C:\\nowhere"), platform::kErrorFileNotFound);
}

// A link at the file's name in the destination folder (which others may write) is replaced
// by the copy; what it leads to is never written.
TEST(FileCopyTest, ALinkAtTheDestinationNameIsReplacedNotWrittenThrough) {
    testsupport::TempSystemRoot root;
    const auto host = [&](const char* relative) { return root.path() / "drives/c" / relative; };
    testsupport::writeFile(host("src/setup.exe"), "bootstrap");
    testsupport::writeFile(host("victim/profile"), "someone else's file");
    fs::create_directories(host("dst"));
    fs::create_symlink(host("victim/profile"), host("dst/setup.exe"));
    ASSERT_EQ(platform::copyIntoFolder(L"C:\\src\\setup.exe", L"C:\\dst"), platform::kErrorSuccess);
    EXPECT_EQ(testsupport::readFile(host("victim/profile")), "someone else's file");
    EXPECT_FALSE(fs::is_symlink(host("dst/setup.exe")));
    EXPECT_EQ(testsupport::readFile(host("dst/setup.exe")), "bootstrap");
    EXPECT_EQ(std::distance(fs::directory_iterator(host("dst")), fs::directory_iterator()), 1);  // no temporary left
}

// A file replaced durably holds the new bytes and nothing else; a link at its name (in a folder
// others may write) is replaced, never written through; the removal takes a link itself, and
// nothing there is no failure. Nothing of the replacement is left beside the file.
TEST(FileCopyTest, AFileIsReplacedAndRemovedDurablyNeverThroughALink) {
    testsupport::TempSystemRoot root;
    const auto host = [&](const char* relative) { return root.path() / "drives/c" / relative; };
    testsupport::writeFile(host("data/kept.txt"), "an older and longer content");
    ASSERT_EQ(platform::replaceFileDurably(L"C:\\data\\kept.txt", "new"), platform::kErrorSuccess);
    EXPECT_EQ(testsupport::readFile(host("data/kept.txt")), "new");
    ASSERT_EQ(platform::replaceFileDurably(L"C:\\data\\fresh.txt", std::string(3, '\0')), platform::kErrorSuccess);
    EXPECT_EQ(testsupport::readFile(host("data/fresh.txt")), std::string(3, '\0'));

    testsupport::writeFile(host("victim/profile"), "someone else's file");
    fs::create_symlink(host("victim/profile"), host("data/linked.txt"));
    ASSERT_EQ(platform::replaceFileDurably(L"C:\\data\\linked.txt", "mine"), platform::kErrorSuccess);
    EXPECT_FALSE(fs::is_symlink(host("data/linked.txt")));
    EXPECT_EQ(testsupport::readFile(host("data/linked.txt")), "mine");
    EXPECT_EQ(testsupport::readFile(host("victim/profile")), "someone else's file");
    EXPECT_EQ(std::distance(fs::directory_iterator(host("data")), fs::directory_iterator()), 3);

    fs::create_symlink(host("victim/profile"), host("data/link.txt"));
    EXPECT_EQ(platform::removeFileDurably(L"C:\\data\\link.txt"), platform::kErrorSuccess);
    EXPECT_FALSE(fs::is_symlink(host("data/link.txt")));
    EXPECT_TRUE(fs::exists(host("victim/profile")));
    EXPECT_EQ(platform::removeFileDurably(L"C:\\data\\kept.txt"), platform::kErrorSuccess);
    EXPECT_FALSE(fs::exists(host("data/kept.txt")));
    EXPECT_EQ(platform::removeFileDurably(L"C:\\data\\kept.txt"), platform::kErrorSuccess);
    EXPECT_EQ(platform::replaceFileDurably(L"C:\\nowhere\\kept.txt", "x"), platform::kErrorPathNotFound);
}

// The pages of the whole file `path` that are dirty (not yet on their way to the disk); -1 where
// the kernel cannot tell (no cachestat(2) before Linux 6.5).
long long dirtyPages(const fs::path& path) {
    struct Range {
        std::uint64_t offset = 0, length = 0;  // length 0: to the end of the file
    } range;
    struct Stat {
        std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    constexpr long kCachestat = 451;
    constexpr long kTmpfs = 0x01021994;  // keeps every page in memory, all of them dirty
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct statfs volume {};
    if (::fstatfs(fd, &volume) != 0 || volume.f_type == kTmpfs) {
        ::close(fd);
        return -1;
    }
    const long answer = ::syscall(kCachestat, fd, &range, &stat, 0);
    ::close(fd);
    return answer == 0 ? static_cast<long long>(stat.dirty) : -1;
}

// Started on a folder, the writeback reaches every file below it (of a smallest size, when one
// is given), waits on nothing (a FIFO in the tree is left alone, a link is not followed) and
// changes nothing there; a missing entry is passed over.
TEST(FileCopyTest, WritebackStartsForEveryFileOfATreeAndWaitsOnNothing) {
    testsupport::TempSystemRoot root;
    const fs::path tree = root.path() / "drives/c/staged";
    const std::string bytes(256 * 1024, 'x');
    testsupport::writeFile(tree / "top.dat", bytes);
    testsupport::writeFile(tree / "sub/deeper/inner.dat", bytes);
    testsupport::writeFile(root.path() / "outside.dat", "outside");
    fs::create_symlink(root.path() / "outside.dat", tree / "link.dat");
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);

    platform::startWriteback(tree);
    platform::startWriteback(tree / "sub/deeper/inner.dat");
    platform::startWriteback(tree / "missing");

    EXPECT_EQ(testsupport::readFile(tree / "top.dat"), bytes);
    EXPECT_EQ(testsupport::readFile(tree / "sub/deeper/inner.dat"), bytes);
    EXPECT_TRUE(fs::is_symlink(tree / "link.dat"));
    EXPECT_TRUE(fs::is_fifo(tree / "pipe"));
    // With a smallest size, the files of that size or more are still sent.
    testsupport::writeFile(tree / "sub/later.dat", bytes);
    testsupport::writeFile(tree / "sub/small.dat", "small");
    platform::startWriteback(tree, bytes.size());
    EXPECT_EQ(testsupport::readFile(tree / "sub/small.dat"), "small");
    // A file system that keeps no dirty pages apart (or an older kernel) cannot show it.
    for (const char* file : {"top.dat", "sub/deeper/inner.dat", "sub/later.dat"}) {
        SCOPED_TRACE(file);
        const long long dirty = dirtyPages(tree / file);
        if (dirty >= 0) {
            EXPECT_EQ(dirty, 0);
        }
    }
}

}  // namespace
