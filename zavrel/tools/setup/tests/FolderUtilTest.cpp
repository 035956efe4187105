// FolderUtilTest.cpp — CopyFolder2, DeleteFolder and the path helpers on real folders of a
// temporary system root.
#include <zavrel/tools/setup/BootstrapLog.h>
#include <zavrel/tools/setup/FolderUtil.h>
#include <zavrel/tools/setup/RuntimeChecks.h>

#include <platform/HostPath.h>
#include <platform/InstalledProducts.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace setuptool;

namespace {

// Exercises folder copying, deletion and the path helpers on real files, and then the
// redistributable checks against posed machine facts. Paths are given to the code in Windows form
// and checked through the matching host folder, so C:\X is drives/c/X below the temporary root.
// This helper turns a folder into a sorted list of relative paths, with "/" after folders, which
// makes whole trees comparable whatever order the directory iteration has.
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

class FolderUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        drive = root.path() / "drives" / "c";
        // The names differ from plat64 by depth, letter case or an added letter, so an exclusion
        // that matches too loosely or stops at the top level shows up in the tree.
        for (const char* file : {"X/zavrel/a.txt", "X/zavrel/plat64/b.dll", "X/zavrel/sub/plat64/c.dll",
                                 "X/zavrel/sub/Plat64/d.dll", "X/zavrel/sub/plat64x/e.dll"})
            testsupport::writeFile(drive / file, file);
        testsupport::writeFile(drive / "X/zavrel/plat64file", "a file named like the folder");
    }

    testsupport::TempSystemRoot root;
    fs::path drive;
    BootstrapLog log;
};

// The backslash on the destination decides: "C:\Into\" receives a zavrel folder, while "C:\Flat"
// receives its files directly. The one after the source in the second call makes no difference.
TEST_F(FolderUtilTest, ATrailingBackslashCopiesTheFolderItselfOtherwiseItsContent) {
    ASSERT_TRUE(CopyFolder2(L"C:\\X\\zavrel", L"C:\\Into\\", {}, log));
    EXPECT_TRUE(fs::exists(drive / "Into/zavrel/a.txt"));
    ASSERT_TRUE(CopyFolder2(L"C:\\X\\zavrel\\", L"C:\\Flat", {}, log));
    EXPECT_TRUE(fs::exists(drive / "Flat/a.txt"));
    EXPECT_EQ(treeOf(drive / "Flat"), treeOf(drive / "X/zavrel"));
}

TEST_F(FolderUtilTest, ExclusionsSkipFoldersOfExactlyThatNameAtEveryDepth) {
    ASSERT_TRUE(CopyFolder2(L"C:\\X\\zavrel", L"C:\\Out", {L"plat64"}, log));
    // Both plat64 folders are gone, but Plat64, plat64x and the file plat64file remain: the
    // comparison is exact, case-sensitive and applied to folders alone.
    EXPECT_EQ(treeOf(drive / "Out"), (std::vector<std::string>{"a.txt", "plat64file", "sub/", "sub/Plat64/",
                                                               "sub/Plat64/d.dll", "sub/plat64x/", "sub/plat64x/e.dll"}));
}

// A copy never overwrites: the file already there makes the call fail and keeps its content. A
// missing source folder fails as well.
TEST_F(FolderUtilTest, AnExistingDestinationFileFailsTheCopyAndIsKept) {
    testsupport::writeFile(drive / "Out/a.txt", "mine");
    EXPECT_FALSE(CopyFolder2(L"C:\\X\\zavrel", L"C:\\Out", {}, log));
    EXPECT_EQ(testsupport::readFile(drive / "Out/a.txt"), "mine");
    EXPECT_FALSE(CopyFolder2(L"C:\\X\\missing", L"C:\\Out2", {}, log));
}

TEST_F(FolderUtilTest, DeleteFolderRemovesEverythingBelowButNeverFollowsALink) {
    const fs::path outside = root.path() / "outside";
    testsupport::writeFile(outside / "keep.txt", "keep");
    // The link leads out of the deleted tree. Deletion must remove the link itself and leave its
    // target alone, or keep.txt would be lost.
    fs::create_directory_symlink(outside, drive / "X/zavrel/sub/link");
    EXPECT_TRUE(DeleteFolder(L"C:\\X\\zavrel\\"));
    EXPECT_FALSE(fs::exists(drive / "X/zavrel"));
    EXPECT_EQ(testsupport::readFile(outside / "keep.txt"), "keep");
    // The folder is already gone, so a second deletion reports failure.
    EXPECT_FALSE(DeleteFolder(L"C:\\X\\zavrel"));
}

TEST(FolderPathTest, FolderOfAndTrailingBackslashes) {
    EXPECT_EQ(FolderOf(L"D:\\pkg\\setup.exe"), L"D:\\pkg\\");
    // A drive-relative path keeps just its drive, with no backslash added, and a bare file name
    // gives an empty folder.
    EXPECT_EQ(FolderOf(L"D:setup.exe"), L"D:");
    EXPECT_EQ(FolderOf(L"setup.exe"), L"");
    // Even an empty path gets a backslash, so a caller that means "no folder" has to test for that
    // first.
    EXPECT_EQ(AddTrailingBackslash(L""), L"\\");
    EXPECT_EQ(AddTrailingBackslash(L"C:\\a"), L"C:\\a\\");
    EXPECT_EQ(AddTrailingBackslash(L"C:\\a\\"), L"C:\\a\\");
    EXPECT_EQ(RemoveTrailingBackslash(L"C:\\a\\"), L"C:\\a");
    EXPECT_EQ(RemoveTrailingBackslash(L"C:\\a"), L"C:\\a");
}

TEST(RuntimeChecksTest, The64BitFoldersTravelUnlessA64BitWindowsHasTheRedistributable) {
    testsupport::TempSystemRoot root;
    BootstrapLog log;
    struct Case {
        const char* bits;
        int state;  // of the 64-bit product; 0 for no record
        bool missing;
    };
    // A 32-bit machine needs nothing even without a record. When the query function is missing or
    // fails, the answer is "missing" although the product is recorded as Default.
    const Case cases[] = {
        {"32", 0, false}, {"64", 0, true}, {"64", platform::kProductStateDefault, false},
        {"64", platform::kProductStateAbsent, false}, {"64", platform::kProductStateAdvertised, true},
        {"missing", platform::kProductStateDefault, true}, {"fail", platform::kProductStateDefault, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bits) + " " + std::to_string(c.state));
        testsupport::ScopedEnvironmentVariable bits("ZAVREL_OS_BITS", c.bits);
        // Each case sets or clears the record itself, because the root is shared and the previous
        // case's state would otherwise carry over.
        if (c.state == 0) ASSERT_EQ(platform::removeProductRecord(kVcRedist64ProductCode), 0u);
        else ASSERT_EQ(platform::recordProductState(kVcRedist64ProductCode, c.state), 0u);
        EXPECT_EQ(Is64BitVCRedistMissing(log), c.missing);
    }
    EXPECT_FALSE(Is32BitVCRedistInstalled());
    // The written-out product code shows which record the check reads: the answer changes from
    // false to true with this record alone.
    ASSERT_EQ(platform::recordProductState(L"{710F4C1C-CC18-4C49-8CBF-51240C89A1A2}", platform::kProductStateAbsent), 0u);
    EXPECT_TRUE(Is32BitVCRedistInstalled());
}
