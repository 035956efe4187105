// RestartActionsTest.cpp — delayed deletes recorded in order, long path names, private folders.
#include <platform/HostPath.h>
#include <platform/RestartActions.h>

#include "TempSystemRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// Exercises three file services inside a temporary system root, where the host folder drives/c
// plays the part of C:. Deletes for the next restart are only written to a list, long path names
// take their spelling from the drive, and private folders are made fresh or refused. The tests act
// through Windows paths and then look at the host files directly to see what really happened.
TEST(RestartActionsTest, DeletesAtRestartAreRecordedInOrderAndNotCarriedOut) {
    testsupport::TempSystemRoot root;
    testsupport::writeFile(root.path() / "drives/c/r/f.txt", "x");
    std::vector<std::wstring> paths;
    ASSERT_EQ(platform::pendingDeletesAtRestart(paths), platform::kErrorSuccess);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(platform::recordDeleteAtRestart(L"C:\\r\\f.txt"), platform::kErrorSuccess);
    // A folder goes into the same list, and its trailing backslash is kept as given.
    EXPECT_EQ(platform::recordDeleteAtRestart(L"C:\\r\\"), platform::kErrorSuccess);
    // An empty path is refused and adds no entry, as the list of two below shows.
    EXPECT_EQ(platform::recordDeleteAtRestart(L""), platform::kErrorInvalidParameter);
    ASSERT_EQ(platform::pendingDeletesAtRestart(paths), platform::kErrorSuccess);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"C:\\r\\f.txt", L"C:\\r\\"}));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "drives/c/r/f.txt"));
}

TEST(RestartActionsTest, LongPathNameSpellsExistingComponentsAsOnTheDrive) {
    testsupport::TempSystemRoot root;
    std::filesystem::create_directories(root.path() / "drives/c/Users/Me/Temp");
    std::wstring longPath;
    // Each existing component takes the case found on the drive, and the trailing backslash
    // survives.
    ASSERT_EQ(platform::longPathName(L"C:\\users\\ME\\temp\\", longPath), platform::kErrorSuccess);
    EXPECT_EQ(longPath, L"C:\\Users\\Me\\Temp\\");
    // Components that do not exist are no error; they come back as the caller spelled them.
    ASSERT_EQ(platform::longPathName(L"C:\\nothing\\here", longPath), platform::kErrorSuccess);
    EXPECT_EQ(longPath, L"C:\\nothing\\here");
}

TEST(RestartActionsTest, PrivateFolderIsOwnerOnlyAndNeverTakesOverAnExistingName) {
    testsupport::TempSystemRoot root;
    std::filesystem::create_directories(root.path() / "drives/c/t/elsewhere");
    ASSERT_EQ(platform::createPrivateFolder(L"C:\\t\\mine"), platform::kErrorSuccess);
    struct stat info {};
    ASSERT_EQ(::stat((root.path() / "drives/c/t/mine").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions: 0700 is full access
    // for the owner and none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::createPrivateFolder(L"C:\\t\\mine"), platform::kErrorAlreadyExists);
    // A planted link, even one to a missing target, is refused rather than followed.
    std::filesystem::create_directory_symlink(root.path() / "drives/c/t/elsewhere", root.path() / "drives/c/t/planted");
    // Following this link would create "gone", so its absence is checked after the refusal.
    std::filesystem::create_directory_symlink(root.path() / "drives/c/t/gone", root.path() / "drives/c/t/dangling");
    EXPECT_EQ(platform::createPrivateFolder(L"C:\\t\\planted"), platform::kErrorAlreadyExists);
    EXPECT_EQ(platform::createPrivateFolder(L"C:\\t\\dangling"), platform::kErrorAlreadyExists);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "drives/c/t/gone"));
    // Only the last component is created; a missing parent is reported, not made.
    EXPECT_EQ(platform::createPrivateFolder(L"C:\\missing\\x"), platform::kErrorPathNotFound);
}
