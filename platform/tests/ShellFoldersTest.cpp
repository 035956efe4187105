// ShellFoldersTest.cpp — special folders in both views, shortcut files written and read back,
// and the recorded notifications.
#include <platform/HostPath.h>
#include <platform/ShellFolders.h>
#include <platform/ShellLinks.h>
#include <platform/ShellNotify.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
namespace reg = platform::registry;

namespace {

// Resolves special folders, writes and reads shortcut files, and checks the records kept of shell
// notifications. The fixture supplies an empty system root and a fixed user profile, C:\Users\ann,
// so per-user paths have known answers. Tests change the emulated machine through scoped
// environment variables, which set its bitness or make a broadcast time out. The link functions
// answer with Windows error numbers and fill a ShellLink by reference, so one object is reused
// across reads to show that nothing is left over from the previous one.
class ShellFolders : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    testsupport::ScopedEnvironmentVariable user{"ZAVREL_OS_USER_PROFILE", "C:\\Users\\ann"};
};

}  // namespace

TEST_F(ShellFolders, FoldersOfBothViewsOnBothMachines) {
    struct Case { const char* bits; int id; reg::View view; const wchar_t* path; };
    // The view matters only for the Program Files folders of a 64-bit machine: there Registry32
    // gives C:\Program Files (x86) and Registry64 gives C:\Program Files. On a 32-bit machine both
    // views give the plain folder. The system folder stays System32 even in the 32-bit view, as
    // SysWOW64 has a function of its own, checked below the loop.
    const Case cases[] = {
        {"64", csidl::kProgramFiles, reg::View::Registry32, L"C:\\Program Files (x86)"},
        {"64", csidl::kProgramFiles, reg::View::Registry64, L"C:\\Program Files"},
        {"64", csidl::kProgramFilesCommon, reg::View::Registry32, L"C:\\Program Files (x86)\\Common Files"},
        {"64", csidl::kProgramFilesCommon, reg::View::Registry64, L"C:\\Program Files\\Common Files"},
        {"32", csidl::kProgramFiles, reg::View::Registry32, L"C:\\Program Files"},
        {"32", csidl::kProgramFiles, reg::View::Registry64, L"C:\\Program Files"},
        {"64", csidl::kPrograms, reg::View::Registry32, L"C:\\Users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        {"64", csidl::kCommonPrograms, reg::View::Registry64, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
        {"64", csidl::kDesktopDirectory, reg::View::Registry32, L"C:\\Users\\ann\\Desktop"},
        {"64", csidl::kCommonDesktopDirectory, reg::View::Registry32, L"C:\\Users\\Public\\Desktop"},
        {"64", csidl::kSystem, reg::View::Registry32, L"C:\\Windows\\System32"},
        {"64", csidl::kLocalAppData, reg::View::Registry32, L"C:\\Users\\ann\\AppData\\Local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bits) + " bit, id " + std::to_string(c.id));
        // Lives for one pass of the loop, so each case sets its own machine.
        testsupport::ScopedEnvironmentVariable bits("ZAVREL_OS_BITS", c.bits);
        // Compares optionals, so a folder that was not found fails the check instead of being
        // dereferenced.
        EXPECT_EQ(specialFolderPath(c.id, c.view), std::optional<std::wstring>(c.path));
    }
    EXPECT_FALSE(specialFolderPath(1).has_value()) << "an id the shell does not know";
    testsupport::ScopedEnvironmentVariable bits("ZAVREL_OS_BITS", "64");
    EXPECT_EQ(wow64SystemFolder(), std::optional<std::wstring>(L"C:\\Windows\\SysWOW64"));
    // Overrides the value set by bits above. Locals are destroyed in reverse order, so this
    // override is undone first and the outer one after it.
    testsupport::ScopedEnvironmentVariable bits32("ZAVREL_OS_BITS", "32");
    EXPECT_FALSE(wow64SystemFolder().has_value());
    EXPECT_EQ(systemDriveRoot(), L"C:\\");
}

TEST_F(ShellFolders, LinksAndInternetShortcutsRoundTrip) {
    // The folder must exist beforehand, because writing a link does not create it; the write into
    // C:\Missing below shows this.
    std::filesystem::create_directories(toHostPath(std::wstring_view(L"C:\\Links")));
    // Quotes, blanks and letters beyond ASCII are included, so text that is escaped or converted
    // wrongly on the way would break the comparison.
    ShellLink link{L"C:\\Program Files\\App\\app.exe", L"-x \"a b\"", L"Ünïcode app", L"C:\\icons\\a.ico", 3, 7, L"C:\\Work", kLinkRunAsUser};
    ASSERT_EQ(writeShellLink(L"C:\\Links\\app.lnk", link), kErrorSuccess);
    ShellLink read;
    // Asks in another case than the link was written with; the file has to be found all the same.
    ASSERT_EQ(readShellLink(L"c:\\links\\APP.lnk", read), kErrorSuccess);
    EXPECT_EQ(read, link);
    ShellLink bare;
    // Only the target is set. The object read still holds the full link from before, so it equals
    // this one only if the reader also resets the fields that are absent.
    bare.target = L"C:\\a.exe";
    ASSERT_EQ(writeShellLink(L"C:\\Links\\app.lnk", bare), kErrorSuccess) << "replaces the link that is there";
    ASSERT_EQ(readShellLink(L"C:\\Links\\app.lnk", read), kErrorSuccess);
    EXPECT_EQ(read, bare);
    EXPECT_FALSE(read.showCommand.has_value());

    ShellLink web;
    web.target = L"https://example.com/a?b=c";
    web.iconFile = L"C:\\i.ico";
    ASSERT_EQ(writeInternetShortcut(L"C:\\Links\\site.url", web), kErrorSuccess);
    // Compares the exact bytes: CRLF line ends, the fields in this order, and an icon index of 0
    // written although the test never set one.
    EXPECT_EQ(testsupport::readFile(toHostPath(std::wstring_view(L"C:\\Links\\site.url"))),
              "[InternetShortcut]\r\nURL=https://example.com/a?b=c\r\nIconFile=C:\\i.ico\r\nIconIndex=0\r\n");
    ASSERT_EQ(readInternetShortcut(L"C:\\Links\\site.url", read), kErrorSuccess);
    EXPECT_EQ(read, web);
    EXPECT_EQ(readShellLink(L"C:\\Links\\site.url", read), kErrorInvalidData) << "not a link record";

    // A field with a line break could add fields of its own: refused, nothing written.
    ShellLink injected = bare;
    injected.description = L"x\r\nTarget=C:\\evil.exe";
    EXPECT_EQ(writeShellLink(L"C:\\Links\\bad.lnk", injected), kErrorInvalidParameter);
    EXPECT_FALSE(std::filesystem::exists(toHostPath(std::wstring_view(L"C:\\Links\\bad.lnk"))));
    // A missing folder and a missing file in an existing folder have different error numbers.
    EXPECT_EQ(writeShellLink(L"C:\\Missing\\a.lnk", bare), kErrorPathNotFound);
    EXPECT_EQ(readShellLink(L"C:\\Links\\none.lnk", read), kErrorFileNotFound);

    EXPECT_EQ(withDefaultProtocol(L"www.example.com"), L"http://www.example.com");
    EXPECT_EQ(withDefaultProtocol(L"ftp://x"), L"ftp://x");
}

TEST_F(ShellFolders, NotificationsAndBroadcastsAreRecorded) {
    // The records are not part of the fixture, so entries from earlier tests would upset the
    // counts below.
    clearShellChanges();
    clearSettingBroadcasts();
    shellChangeNotify(kShellChangeAssociations);
    ASSERT_EQ(shellChanges().size(), 1u);
    EXPECT_EQ(shellChanges()[0].event, kShellChangeAssociations);
    EXPECT_EQ(broadcastSettingChange(L"Environment", 5000), kErrorSuccess);
    {
        // Makes the broadcast fail with 1460, the Windows number for a timeout, until the block
        // ends.
        testsupport::ScopedEnvironmentVariable hung("ZAVREL_SETTING_BROADCAST_ERROR", "1460");
        EXPECT_EQ(broadcastSettingChange(L"Environment", 10), kErrorTimeout);
    }
    const auto sent = settingBroadcasts();
    // The broadcast that timed out is recorded as well, with its error as the result.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].parameter, L"Environment");
    EXPECT_EQ(sent[0].timeoutMs, 5000u);
    EXPECT_EQ(sent[1].result, kErrorTimeout);
    clearShellChanges();
    EXPECT_TRUE(shellChanges().empty());
}
