// PathContainmentTest.cpp — no current folder and no way of naming the system root lets a
// Windows path text reach a host file outside the root.
#include <platform/CurrentFolder.h>
#include <platform/HostPath.h>
#include <platform/SystemRoot.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using platform::toHostPath;

namespace {

// Checks that Windows path texts, once mapped to host paths, end up below the system root,
// whichever folder is current and however the root was named. Most tests move the process's real
// current folder, through setCurrentFolder or directly, then map the same climbing text and
// compare the result with one exact host path. That folder belongs to the whole process, so a
// keeper puts it back when a test ends.
constexpr const wchar_t* kClimb = L"..\\..\\..\\..\\..\\..\\etc\\passwd";

// Restores the process's current folder when the test ends, whatever it changed it to.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper() : previous_(fs::current_path()) {}
    ~CurrentFolderKeeper() { fs::current_path(previous_); }
    // A copy would set the folder a second time when it is destroyed, so there is none.
    CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
    CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

private:
    fs::path previous_;
};

// Compares the texts of the paths and follows no links. With folder /r, the path /r/a/../../etc
// becomes /etc, then ../etc relative to /r, and is refused; /r itself gives "." and counts as
// below.
bool isBelow(const fs::path& path, const fs::path& folder) {
    const fs::path relative = fs::absolute(path).lexically_normal().lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

class PathContainmentTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    // Declared after root so that it is destroyed first: the process leaves the temporary tree
    // before root's destructor runs.
    CurrentFolderKeeper keeper;
};

}  // namespace

TEST_F(PathContainmentTest, CurrentFolderIsAlwaysADriveOrShareFolder) {
    fs::create_directories(root.path() / "drives/c/work");
    fs::create_directories(root.path() / "unc/srv/share");
    ASSERT_EQ(platform::setCurrentFolder(L"C:\\work"), platform::kErrorSuccess);
    struct Case { const char* name; std::wstring text; std::uint32_t error; };
    // The texts with a NUL carry an explicit length, since a wstring built from the bare literal
    // would end at the NUL and test a shorter, different text.
    const Case cases[] = {
        {"root of all shares", L"\\\\", platform::kErrorInvalidName},
        {"extended root of all shares", L"\\\\?\\UNC\\", platform::kErrorInvalidName},
        {"server without share", L"\\\\srv", platform::kErrorInvalidName},
        {"extended server without share", L"\\\\?\\UNC\\srv\\", platform::kErrorInvalidName},
        {"NUL after the share root", std::wstring(L"\\\\\0x", 4), platform::kErrorInvalidParameter},
        {"NUL inside a drive path", std::wstring(L"C:\\work\0\\..\\..", 14), platform::kErrorInvalidParameter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::setCurrentFolder(c.text), c.error);
        EXPECT_EQ(platform::currentFolder(), L"C:\\work\\") << "a refused change leaves the folder as it was";
    }
    EXPECT_EQ(platform::setCurrentFolder(L"\\\\srv\\share"), platform::kErrorSuccess);
    EXPECT_EQ(platform::currentFolder(), L"\\\\srv\\share\\");
    // The share is the top of such a path, so the climb stops there and reaches neither srv nor
    // unc.
    EXPECT_EQ(toHostPath(kClimb), root.path() / "unc/srv/share/etc/passwd");
}

TEST_F(PathContainmentTest, RelativeTextsStayInsideWhateverFolderInsideTheRootIsCurrent) {
    // Folders inside the root that are no Windows folder, entered by the host's own means.
    const fs::path folders[] = {root.path(), root.path() / "unc", root.path() / "unc/srv", root.path() / "drives"};
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.string());
        fs::create_directories(folder);
        // Goes round setCurrentFolder, which accepts only drive and share folders.
        fs::current_path(folder);
        const fs::path mapped = toHostPath(kClimb);
        EXPECT_TRUE(isBelow(mapped, root.path())) << mapped;
        // With no Windows folder to start from, the text is taken from the root of drive C.
        EXPECT_EQ(mapped, root.path() / "drives/c/etc/passwd");
    }
}

TEST_F(PathContainmentTest, TextsHoldingNulMapToNoPath) {
    const std::wstring texts[] = {std::wstring(L"C:\\a\0\\..\\..\\etc", 14), std::wstring(L"a\0b", 3),
                                  std::wstring(L"\\\\?\\UNC\\\0", 9)};
    for (const auto& text : texts) {
        // The sizes 14, 3 and 9 differ, so they tell the cases apart without printing a NUL.
        SCOPED_TRACE(text.size());
        EXPECT_TRUE(toHostPath(text).empty());
    }
}

TEST(SystemRootResolutionTest, RootNamedThroughALinkHoldsRelativeTexts) {
    testsupport::TempSystemRoot base;
    CurrentFolderKeeper keeper;
    const fs::path real = base.path() / "real";
    const fs::path link = base.path() / "link";
    fs::create_directories(real / "drives/c/work");
    fs::create_directory_symlink(real, link);
    testsupport::ScopedEnvironmentVariable variable(platform::kSystemRootVariable, link.c_str());

    // The host reports the current folder with links resolved, so a root kept in the link's
    // spelling would not be a prefix of it.
    EXPECT_EQ(platform::systemRoot(), fs::canonical(real));
    ASSERT_EQ(platform::setCurrentFolder(L"C:\\work"), platform::kErrorSuccess);
    EXPECT_EQ(platform::currentFolder(), L"C:\\work\\");
    EXPECT_EQ(toHostPath(kClimb), fs::canonical(real) / "drives/c/etc/passwd");
}

TEST(SystemRootResolutionTest, RelativeRootStaysWhereItWasFirstNamed) {
    testsupport::TempSystemRoot base;
    CurrentFolderKeeper keeper;
    fs::create_directories(base.path() / "machine/drives/c/work/inner");
    fs::current_path(base.path());
    testsupport::ScopedEnvironmentVariable variable(platform::kSystemRootVariable, "machine");

    const fs::path expected = fs::canonical(base.path() / "machine");
    EXPECT_EQ(platform::systemRoot(), expected);
    ASSERT_EQ(platform::setCurrentFolder(L"C:\\work"), platform::kErrorSuccess);
    // The current folder is now machine/drives/c/work; resolving "machine" afresh from here would
    // give machine/drives/c/work/machine.
    EXPECT_EQ(platform::systemRoot(), expected) << "a folder change does not move the machine";
    EXPECT_EQ(platform::currentFolder(), L"C:\\work\\");
    EXPECT_EQ(toHostPath(L"inner"), expected / "drives/c/work/inner");
    EXPECT_EQ(toHostPath(kClimb), expected / "drives/c/etc/passwd");
}
