// WinUtilTest.cpp — registry reads, the Program Files mapping and drive types on a temporary machine.
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/core/util/WinUtil.h>

#include <platform/HostPath.h>

#include "ScopedEnvironmentVariable.h"
#include "TempSystemRoot.h"

#include <gtest/gtest.h>


namespace {

namespace registry = platform::registry;
// Exercises the registry reader, the move to the x86 Program Files folder and the question whether
// a path is on a fixed drive, against a temporary machine instead of the real one. The fixture
// sets the machine up, and the tests add or delete registry values or create folders on it before
// they call the function in question. The key named here holds the two folder values that the
// Program Files mapping depends on.
const std::wstring kCurrentVersion = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

class WinUtilTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so registry values and folders of one test do
    // not reach the next.
    testsupport::TempSystemRoot root;
};

TEST_F(WinUtilTest, ReadValueFromRegistryReportsEachFailure) {
    // ASSERT ends the test when the preparation fails, as the reads below would then fail for the
    // wrong reason.
    ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, L"SOFTWARE\\T", L"text", registry::Value::string(L"v")), 0u);
    ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, L"SOFTWARE\\T", L"empty", registry::Value::string(L"")), 0u);
    ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, L"SOFTWARE\\T", L"number", registry::Value::dword(5)), 0u);
    ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, L"SOFTWARE\\T", L"multi",
                                   registry::Value::multiString({L"first", L"second"})),
              0u);
    // A value of the 32-bit view only is not seen through the 64-bit view.
    ASSERT_EQ(registry::writeValue(registry::Hive::LocalMachine, L"SOFTWARE\\T", L"only32", registry::Value::string(L"x"),
                                   registry::View::Registry32),
              0u);
    // The last column holds the value on success and the error text on failure. Of a multi-string
    // only the first entry is returned.
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
        bool ok;
        const wchar_t* result;
    } cases[] = {
        {L"SOFTWARE\\T", L"text", true, L"v"},
        {L"SOFTWARE\\T", L"multi", true, L"first"},
        {L"SOFTWARE\\Missing", L"text", false, L"ReadValueFromRegistry:: failed to open registry key."},
        {L"SOFTWARE\\T", L"missing", false, L"ReadValueFromRegistry:: failed to query registry value to get value length."},
        {L"SOFTWARE\\T", L"only32", false, L"ReadValueFromRegistry:: failed to query registry value to get value length."},
        {L"SOFTWARE\\T", L"empty", false, L"ReadValueFromRegistry:: succeeded in retrieving value, but its value is empty."},
        {L"SOFTWARE\\T", L"number", false, L"ReadValueFromRegistry:: failed to query registry value to get value."},
    };
    // The error texts show how far a read came: a missing value fails at the length query, while
    // the number passes that query and fails when the value itself is read. An empty string is
    // read but still counts as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        // The preset text reveals a failed read that writes to the output.
        std::wstring value = L"unchanged", error;
        EXPECT_EQ(ReadValueFromRegistry(registry::Hive::LocalMachine, c.key, c.name, value, error), c.ok);
        EXPECT_EQ(c.ok ? value : error, c.result);
        if (!c.ok) {
            EXPECT_EQ(value, L"unchanged");
        }
    }
}

TEST_F(WinUtilTest, ProgramFilesPathsMoveToTheX86Folder) {
    struct Case {
        const wchar_t* path;
        const wchar_t* expected;
    } cases[] = {
        {L"c:\\program files\\App", L"C:\\Program Files (x86)\\App"},
        {L"C:\\Program Files", L"C:\\Program Files (x86)"},
        {L"C:\\PROGRAM FILES\\", L"C:\\Program Files (x86)\\"},
        {L"C:\\Program FilesX\\App", L"C:\\Program FilesX\\App"},
        {L"C:\\Program Files (x86)\\App", L"C:\\Program Files (x86)\\App"},
        {L"D:\\Program Files\\App", L"D:\\Program Files\\App"},
        {L"", L""},
    };
    // Matching ignores case, and the result takes the spelling of the target folder: "c:\program
    // files" becomes "C:\Program Files (x86)". The match must end at a folder boundary, so
    // "Program FilesX" stays as it is, and a path already in the x86 folder is not moved twice.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::filesystem::path(c.path).string());
        EXPECT_EQ(WinUtil::GetProgramFilesFolder(c.path), c.expected);
    }
}

TEST_F(WinUtilTest, WithoutEitherFolderValuePathsStayUnchanged) {
    // The mapping needs both the folder to look for and the folder to put in its place, so each
    // value is deleted in turn.
    for (const wchar_t* missing : {L"ProgramFilesDir (x86)", L"ProgramFilesDir"}) {
        // Each round gets its own machine; on a shared one the second round would run with both
        // values gone.
        testsupport::TempSystemRoot machine;
        ASSERT_EQ(registry::deleteValue(registry::Hive::LocalMachine, kCurrentVersion, missing), 0u);
        EXPECT_EQ(WinUtil::GetProgramFilesFolder(L"C:\\Program Files\\App"), L"C:\\Program Files\\App");
        // This path would change if a missing value were taken as an empty folder name, since an
        // empty prefix fits every path.
        EXPECT_EQ(WinUtil::GetProgramFilesFolder(L"\\App"), L"\\App");
    }
}

TEST_F(WinUtilTest, IsOnFixedDriveFollowsTheDriveType) {
    std::filesystem::create_directories(platform::toHostPath(L"C:\\Data"));
    std::filesystem::create_directories(platform::toHostPath(L"\\\\srv\\share"));
    // Kept in a named local until the end of the test, so that R: still counts as remote when the
    // checks below ask.
    const testsupport::ScopedEnvironmentVariable remote("ZAVREL_DRIVE_TYPE_R", "remote");
    std::filesystem::create_directories(platform::toHostPath(L"R:\\"));
    EXPECT_TRUE(IsOnFixedDrive(L"C:\\Data"));
    EXPECT_TRUE(IsOnFixedDrive(L"C:\\"));
    EXPECT_FALSE(IsOnFixedDrive(L"R:\\Data"));
    EXPECT_FALSE(IsOnFixedDrive(L"\\\\srv\\share\\x"));
    // Nothing was set up for Z:, and an unknown drive does not count as fixed.
    EXPECT_FALSE(IsOnFixedDrive(L"Z:\\nothing"));
}

}  // namespace
