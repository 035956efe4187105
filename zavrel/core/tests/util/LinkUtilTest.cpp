// LinkUtilTest.cpp — real symbolic links and junctions made and removed by the link object.
#include <zavrel/core/util/LinkUtil.h>

#include <platform/HostPath.h>

#include "LogCapture.h"
#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>


namespace {

namespace fs = std::filesystem;

using testsupport::ScopedEnvironmentVariable;

class LinkUtilTest : public ::testing::Test {
protected:
    LinkUtilTest() {
        testsupport::writeFile(platform::toHostPath(L"C:\\Target\\file.txt"), "content");
        fs::create_directories(platform::toHostPath(L"C:\\Links"));
    }
    // Reads the file through the link, so the link must both exist and resolve to the target
    // folder.
    bool linkLeadsToTarget(const wchar_t* link) {
        return testsupport::readFile(platform::toHostPath(std::wstring(link) + L"\\file.txt")) == "content";
    }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
};

TEST_F(LinkUtilTest, SymbolicLinkIsMadeAndRemovedWithTheObject) {
    {
        // The inner block ends the object's life, and its destructor removes the link before the
        // checks that follow.
        LinkUtil link;
        ASSERT_TRUE(link.CreateLink(L"C:\\Links\\app", L"C:\\Target"));
        EXPECT_TRUE(link.isSymbolicLink());
        EXPECT_EQ(link.linkPath(), L"C:\\Links\\app");
        EXPECT_TRUE(linkLeadsToTarget(L"C:\\Links\\app"));
    }
    // symlink_status asks for the link itself; a plain exists would also be false for a link that
    // is still there but leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(platform::toHostPath(L"C:\\Links\\app"))));
    EXPECT_TRUE(fs::exists(platform::toHostPath(L"C:\\Target\\file.txt")));
    for (const char* line : {"Creating soft link.", "  Source path: C:\\Target", "  Link path:   C:\\Links\\app",
                             "CreateSymbolicLink() call was successful.", "Deleting symlink...", "  Deleted: true"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(LinkUtilTest, JunctionWhenTheSymbolicLinkFails) {
    // Makes symbolic links fail with Windows error 1314, a privilege that is not held, which leads
    // to the junction. It is declared outside the block, so it still applies while the link is
    // removed.
    ScopedEnvironmentVariable noPrivilege("ZAVREL_SYMLINK_PRIVILEGE", "0");
    {
        LinkUtil link;
        ASSERT_TRUE(link.CreateLink(L"C:\\Links\\app", L"C:\\Target\\"));
        EXPECT_FALSE(link.isSymbolicLink());
        EXPECT_TRUE(linkLeadsToTarget(L"C:\\Links\\app"));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(platform::toHostPath(L"C:\\Links\\app"))));
    for (const char* line : {"CreateSymbolicLink() call failed with Windows error: 1314", "Attempting to create junction...",
                             "Junction creation succeeded.", "Deleting junction...", "  Deleted: true"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(LinkUtilTest, NoJunctionToANetworkTargetOrOnAVolumeWithoutReparsePoints) {
    ScopedEnvironmentVariable noPrivilege("ZAVREL_SYMLINK_PRIVILEGE", "0");
    // The network folder really exists, so the refusal comes from where the target lies and not
    // from a missing folder.
    fs::create_directories(platform::toHostPath(L"\\\\srv\\share\\data"));
    LinkUtil link;
    EXPECT_FALSE(link.CreateLink(L"C:\\Links\\net", L"\\\\srv\\share\\data"));
    EXPECT_TRUE(log.contains("Skipping junction creation, since target path is not on a local fixed drive."));
    {
        // Changes the volume flags of C: for this block only.
        ScopedEnvironmentVariable noReparse("ZAVREL_DRIVE_FLAGS_C", "6");
        EXPECT_FALSE(link.CreateLink(L"C:\\Links\\plain", L"C:\\Target"));
        // The line about the attempt must be the last in the log, so the refusal itself adds no
        // message of its own.
        EXPECT_TRUE(log.text().ends_with("Attempting to create junction...\r\n")) << log.text();
    }
    // The same object went through both failed calls and must not hold on to either link path.
    EXPECT_TRUE(link.linkPath().empty());
    EXPECT_FALSE(fs::exists(platform::toHostPath(L"C:\\Links\\plain")));
}

TEST_F(LinkUtilTest, TooLongJunctionTargetFailsCleanly) {
    ScopedEnvironmentVariable noPrivilege("ZAVREL_SYMLINK_PRIVILEGE", "0");
    // "\??\C:\" and 252 characters: 259 in all, one more than the buffer holds.
    const std::wstring longTarget = L"C:\\" + std::wstring(252, L'x');
    LinkUtil link;
    EXPECT_FALSE(link.CreateLink(L"C:\\Links\\long", longTarget));
    EXPECT_TRUE(log.contains("Junction target is too long: 259 characters, at most 258 fit."));
    EXPECT_TRUE(log.contains("Junction creation failed."));
    // A failed junction must not leave an entry behind at the link path.
    EXPECT_FALSE(fs::exists(fs::symlink_status(platform::toHostPath(L"C:\\Links\\long"))));
    EXPECT_EQ(LinkUtil::JunctionSubstituteName(L"C:\\" + std::wstring(251, L'x')).size(), LinkUtil::kMaxSubstituteNameLength);
}

TEST_F(LinkUtilTest, SubstituteNames) {
    // The root of a drive keeps its backslash, since "C:" alone does not name the root folder. On
    // other paths a trailing one is dropped.
    EXPECT_EQ(LinkUtil::JunctionSubstituteName(L"C:\\"), L"\\??\\C:\\");
    EXPECT_EQ(LinkUtil::JunctionSubstituteName(L"D:\\Data\\"), L"\\??\\D:\\Data");
    EXPECT_EQ(LinkUtil::JunctionSubstituteName(L"D:\\Data"), L"\\??\\D:\\Data");
}

TEST_F(LinkUtilTest, EmptyPathsAndVanishedJunctions) {
    LinkUtil empty;
    EXPECT_FALSE(empty.CreateLink(L"", L"C:\\Target"));
    EXPECT_FALSE(empty.CreateLink(L"C:\\Links\\x", L""));
    // Empty paths are turned down before the first log line of an attempt is written.
    EXPECT_FALSE(log.contains("Creating soft link."));

    ScopedEnvironmentVariable noPrivilege("ZAVREL_SYMLINK_PRIVILEGE", "0");
    LinkUtil link;
    ASSERT_TRUE(link.CreateLink(L"C:\\Links\\gone", L"C:\\Target"));
    // Removes only the link and not the target, so the object still believes that it owns a
    // junction.
    fs::remove(platform::toHostPath(L"C:\\Links\\gone"));
    // Called directly and not left to the destructor, so that the log and the cleared path can be
    // checked afterwards. The path is forgotten even though there was nothing to delete.
    link.RemoveLink();
    EXPECT_TRUE(log.contains("Junction deletion skipped (got INVALID_HANDLE_VALUE from CreateFileW)."));
    EXPECT_TRUE(link.linkPath().empty());
}

}  // namespace
