// VolumeAndLinksTest.cpp — drive facts and links on the drive folders of a temporary root.
#include <platform/HostPath.h>
#include <platform/Links.h>
#include <platform/Volume.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>


namespace {

namespace fs = std::filesystem;

using testsupport::ScopedEnvironmentVariable;

// Gives C: and one network share a folder and leaves the other drives without one, so that tests
// can tell a present drive from a missing one. Tests that need more pose it with environment
// variables or create it themselves.
class VolumeTest : public ::testing::Test {
protected:
    VolumeTest() {
        fs::create_directories(platform::toHostPath(L"C:\\"));
        fs::create_directories(platform::toHostPath(L"\\\\srv\\share"));
    }
    // As a member, the root exists before the constructor body creates folders, and it outlives
    // the variables a test sets in its own body.
    testsupport::TempSystemRoot root;
};

TEST_F(VolumeTest, DriveTypesFromFoldersAndOverrides) {
    // E: has no folder here, so its type can come only from this variable. D: has neither folder
    // nor variable and shows the result without both.
    ScopedEnvironmentVariable removable("ZAVREL_DRIVE_TYPE_E", "removable");
    struct Case {
        const wchar_t* root;
        platform::DriveType type;
    } cases[] = {
        {L"C:\\", platform::DriveType::Fixed},        {L"c:\\", platform::DriveType::Fixed},
        {L"D:\\", platform::DriveType::NoRootDir},    {L"E:\\", platform::DriveType::Removable},
        {L"\\\\srv\\share\\", platform::DriveType::Remote}, {L"relative\\", platform::DriveType::NoRootDir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << fs::path(c.root).string());
        EXPECT_EQ(platform::driveType(c.root), c.type);
    }
}

TEST_F(VolumeTest, FileSystemFlags) {
    std::uint32_t flags = 0;
    ASSERT_EQ(platform::volumeFileSystemFlags(L"C:\\", flags), platform::kErrorSuccess);
    EXPECT_NE(flags & platform::kFileSupportsReparsePoints, 0u);
    EXPECT_EQ(platform::volumeFileSystemFlags(L"Q:\\", flags), platform::kErrorPathNotFound);
    {
        // The inner block ends the override with the check. The value is read as hexadecimal, and
        // the comparison with exactly 6 shows that no other flag is mixed in.
        ScopedEnvironmentVariable noReparse("ZAVREL_DRIVE_FLAGS_C", "0x6");
        ASSERT_EQ(platform::volumeFileSystemFlags(L"C:\\", flags), platform::kErrorSuccess);
        EXPECT_EQ(flags, 6u);
    }
}

TEST_F(VolumeTest, DiskSpaceFromTheHostOrPosedPerDrive) {
    // The host's figures are read before any variable is set, because the posed result is compared
    // with this total further down.
    platform::DiskSpace host;
    ASSERT_EQ(platform::diskSpace(L"C:\\", host), platform::kErrorSuccess);
    EXPECT_GT(host.total, 0u);
    EXPECT_LE(host.availableToUser, host.total);

    // The value is 5 * 1024^3 and does not fit in 32 bits: a result cut to 32 bits would read
    // 1073741824 and fail the checks below.
    ScopedEnvironmentVariable free("ZAVREL_DRIVE_FREE_C", "5368709120");
    platform::DiskSpace posed;
    ASSERT_EQ(platform::diskSpace(L"c:\\Program Files\\", posed), platform::kErrorSuccess);
    EXPECT_EQ(posed.availableToUser, 5368709120u);
    EXPECT_EQ(posed.total, host.total);  // the size stays the host's
    // The folder need not exist; the drive letter alone decides which free space is reported.
    EXPECT_EQ(platform::freeDiskSpace(L"C:\\not\\yet\\there"), std::optional<std::uint64_t>(5368709120u));

    // A drive without a folder answers only when both facts are posed.
    ScopedEnvironmentVariable freeE("ZAVREL_DRIVE_FREE_E", "0x1000");
    // Only the free space is posed so far, and E: has no folder to take the size from, so the call
    // fails as for a missing drive.
    EXPECT_EQ(platform::diskSpace(L"E:\\", posed), platform::kErrorPathNotFound);
    ScopedEnvironmentVariable sizeE("ZAVREL_DRIVE_SIZE_E", "8192");
    ASSERT_EQ(platform::diskSpace(L"E:\\", posed), platform::kErrorSuccess);
    // 0x1000 is 4096: the variables take hexadecimal as well as decimal, which the size above
    // uses.
    EXPECT_EQ(posed.availableToUser, 4096u);
    EXPECT_EQ(posed.total, 8192u);

    // A share has no drive letter, so it is refused here although driveType reports the same root
    // as Remote.
    EXPECT_EQ(platform::diskSpace(L"\\\\srv\\share\\", posed), platform::kErrorInvalidParameter);
    // A sign, a leading space, a trailing unit and a number beyond 64 bits each make the value
    // invalid. The call then fails instead of falling back to the host's figure.
    for (const char* bad : {"-1", " 5", "12k", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        ScopedEnvironmentVariable broken("ZAVREL_DRIVE_FREE_C", bad);
        EXPECT_EQ(platform::diskSpace(L"C:\\", posed), platform::kErrorInvalidData);
        // freeDiskSpace has no error code to return, so a failure shows as an empty optional,
        // which stays distinct from a full drive with 0 bytes free.
        EXPECT_EQ(platform::freeDiskSpace(L"C:\\x"), std::nullopt);
    }
}

class LinksTest : public VolumeTest {
protected:
    // The base constructor has already run, so C: exists. D: gets its folder only here, which
    // makes the links in these tests lead from one drive to another.
    LinksTest() {
        testsupport::writeFile(platform::toHostPath(L"C:\\Target\\file.txt"), "content");
        fs::create_directories(platform::toHostPath(L"D:\\Links"));
    }
};

TEST_F(LinksTest, SymbolicLinkLeadsToTheTargetAndGoesWithoutIt) {
    // The trailing backslash on the target is accepted; the read through the link below proves
    // that it still resolves.
    ASSERT_EQ(platform::createSymbolicLink(L"D:\\Links\\app", L"C:\\Target\\"), platform::kErrorSuccess);
    EXPECT_TRUE(platform::isLink(L"D:\\Links\\app"));
    EXPECT_EQ(testsupport::readFile(platform::toHostPath(L"D:\\Links\\app\\file.txt")), "content");
    // A taken name is refused, even by a link to the same target, and a missing parent folder is
    // not created.
    EXPECT_EQ(platform::createSymbolicLink(L"D:\\Links\\app", L"C:\\Target"), platform::kErrorAlreadyExists);
    EXPECT_EQ(platform::createSymbolicLink(L"D:\\Missing\\app", L"C:\\Target"), platform::kErrorPathNotFound);
    ASSERT_EQ(platform::removeLink(L"D:\\Links\\app\\"), platform::kErrorSuccess);
    // fs::exists follows links, so it would also be false for a link whose target is gone. The
    // next check shows that the target is still there, so together they prove that only the link
    // was removed.
    EXPECT_FALSE(fs::exists(platform::toHostPath(L"D:\\Links\\app")));
    EXPECT_EQ(testsupport::readFile(platform::toHostPath(L"C:\\Target\\file.txt")), "content");
    EXPECT_EQ(platform::removeLink(L"D:\\Links\\app"), platform::kErrorFileNotFound);
    // A real folder is refused, so removeLink cannot take away content that it was handed by
    // mistake.
    EXPECT_EQ(platform::removeLink(L"C:\\Target"), platform::kErrorNotAReparsePoint);
}

TEST_F(LinksTest, SymbolicLinkWithoutPrivilegeFails) {
    ScopedEnvironmentVariable noPrivilege("ZAVREL_SYMLINK_PRIVILEGE", "0");
    EXPECT_EQ(platform::createSymbolicLink(L"D:\\Links\\app", L"C:\\Target"), platform::kErrorPrivilegeNotHeld);
    // The failed call must leave nothing behind at the link's path.
    EXPECT_FALSE(platform::isLink(L"D:\\Links\\app"));
}

TEST_F(LinksTest, JunctionReplacesAnEmptyFolder) {
    fs::create_directories(platform::toHostPath(L"D:\\Links\\junction"));
    ASSERT_EQ(platform::createJunction(L"D:\\Links\\made", L"\\??\\C:\\Target\\"), platform::kErrorSuccess);
    EXPECT_TRUE(platform::isLink(L"D:\\Links\\made"));
    ASSERT_EQ(platform::createJunction(L"D:\\Links\\junction", L"\\??\\C:\\Target"), platform::kErrorSuccess);
    EXPECT_TRUE(platform::isLink(L"D:\\Links\\junction"));
    EXPECT_EQ(testsupport::readFile(platform::toHostPath(L"D:\\Links\\junction\\file.txt")), "content");
    ASSERT_EQ(platform::removeLink(L"D:\\Links\\junction"), platform::kErrorSuccess);
    // Removing a junction must not reach through it and delete what lies in the target.
    EXPECT_TRUE(fs::exists(platform::toHostPath(L"C:\\Target\\file.txt")));
}

TEST_F(LinksTest, JunctionRefusesBadInput) {
    fs::create_directories(platform::toHostPath(L"D:\\Links\\empty"));
    testsupport::writeFile(platform::toHostPath(L"D:\\Links\\full\\x"), "x");
    // Each row breaks one condition and keeps the rest valid, so the error names that condition. A
    // file in the link's place gives kErrorInvalidParameter, whereas a folder with content gives
    // kErrorDirNotEmpty.
    struct Case {
        const char* name;
        const wchar_t* link;
        const wchar_t* substitute;
        std::uint32_t error;
    } cases[] = {
        {"no prefix", L"D:\\Links\\empty", L"C:\\Target", platform::kErrorInvalidParameter},
        {"relative target", L"D:\\Links\\empty", L"\\??\\Target", platform::kErrorInvalidParameter},
        {"missing parent folder", L"D:\\None\\link", L"\\??\\C:\\Target", platform::kErrorPathNotFound},
        {"file in the link's place", L"D:\\Links\\full\\x", L"\\??\\C:\\Target", platform::kErrorInvalidParameter},
        {"folder not empty", L"D:\\Links\\full", L"\\??\\C:\\Target", platform::kErrorDirNotEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::createJunction(c.link, c.substitute), c.error);
    }
    // createJunction replaces an empty folder, so a refused call could have removed it first. Both
    // the empty folder and the file must survive the refusals.
    EXPECT_TRUE(fs::is_directory(platform::toHostPath(L"D:\\Links\\empty")));
    EXPECT_EQ(testsupport::readFile(platform::toHostPath(L"D:\\Links\\full\\x")), "x");
}

}  // namespace
