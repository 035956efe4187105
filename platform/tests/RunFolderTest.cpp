// RunFolderTest.cpp — run folders made under fresh owner-only names, and the privacy check made
// before a program is started from one.
#include <platform/HostPath.h>
#include <platform/RunFolder.h>
#include <platform/Utf8.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

// Checks that run folders get a fresh name with owner-only access, and that the privacy check
// accepts such folders and turns down the rest. The first test feeds each new folder into the
// check, so the two functions must agree on what private means. The second builds one host entry
// for each way to fail and runs the check over a table of paths.
TEST(RunFolder, EachCallMakesANewOwnerOnlyFolder) {
    testsupport::TempSystemRoot root;
    fs::create_directories(platform::toHostPath(L"C:\\Temp"));
    std::wstring first, second;
    ASSERT_EQ(platform::createRunFolder(L"C:\\Temp", L"Tools", first), 0u);
    // The parent is given once without and once with a trailing backslash; both must lead to the
    // same prefix, without a doubled separator.
    ASSERT_EQ(platform::createRunFolder(L"C:\\Temp\\", L"Tools", second), 0u);
    EXPECT_NE(first, second);
    for (const auto& folder : {first, second}) {
        SCOPED_TRACE(platform::toUtf8(folder));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; what follows the dot makes the name unique.
        EXPECT_EQ(folder.rfind(L"C:\\Temp\\Tools.", 0), 0u);
        EXPECT_EQ(folder.back(), L'\\');
        struct stat info {};
        ASSERT_EQ(::stat(platform::toHostPath(folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(platform::checkPrivateFolder(folder), 0u);
    }
    std::wstring none;
    EXPECT_EQ(platform::createRunFolder(L"C:\\Missing", L"Tools", none), platform::kErrorPathNotFound);
    // A backslash would make the name span two components, so it is refused, and the output stays
    // empty after both failures.
    EXPECT_EQ(platform::createRunFolder(L"C:\\Temp", L"a\\b", none), platform::kErrorInvalidParameter);
    EXPECT_TRUE(none.empty());
}

TEST(RunFolder, OnlyAFolderNoOneElseMayUseIsPrivate) {
    testsupport::TempSystemRoot root;
    const fs::path temp = platform::toHostPath(L"C:\\Temp");
    fs::create_directories(temp / "shared");
    // The mode is set explicitly because the umask affects what folder creation gives.
    fs::permissions(temp / "shared", fs::perms(0755));
    fs::create_directories(temp / "own");
    fs::permissions(temp / "own", fs::perms(0700));
    // The link leads to a folder that passes by itself, so the refusal below is due to the link.
    fs::create_directory_symlink(temp / "own", temp / "link");
    std::ofstream(temp / "file") << "x";
    // With mode 0700 the file can fail only for not being a folder.
    fs::permissions(temp / "file", fs::perms(0700));
    const std::pair<const wchar_t*, std::uint32_t> cases[] = {
        {L"C:\\Temp\\own\\", 0},
        {L"C:\\Temp\\own", 0},
        {L"C:\\Temp\\shared\\", platform::kErrorAccessDenied},
        {L"C:\\Temp\\link\\", platform::kErrorAccessDenied},
        {L"C:\\Temp\\file", platform::kErrorAccessDenied},
        {L"C:\\Temp\\gone\\", platform::kErrorPathNotFound},
        {L"", platform::kErrorPathNotFound},
    };
    for (const auto& [folder, expected] : cases) {
        SCOPED_TRACE(platform::toUtf8(folder));
        EXPECT_EQ(platform::checkPrivateFolder(folder), expected);
    }
}
