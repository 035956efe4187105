// ShortcutActionsTest.cpp — CreateShortcut and RemoveShortcut on the files of a temporary
// system root: shortcuts written and read back, the folder walk and its waits on a test clock.
#include <zavrel/setupcore/Sketto.h>

#include <platform/HostPath.h>
#include <platform/ShellFolders.h>
#include <platform/ShellLinks.h>

#include "ShellPaths.h"
#include "SkettoTestSupport.h"

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace skettotest;
namespace fs = std::filesystem;

namespace {

// Runs the two shortcut actions on a temporary root and reads the written files back through the
// platform. Member order matters: programs is computed by its initialiser, so root and user have
// to be declared before it. The waits of the folder removal are redirected into pauses, which lets
// a test check their number and length without spending the time.
class SkettoShortcuts : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
    // Gives the test a fixed user profile, whatever account runs it.
    testsupport::ScopedEnvironmentVariable user{"ZAVREL_OS_USER_PROFILE", "C:\\Users\\ann"};
    std::vector<std::chrono::milliseconds> pauses;
    // Common programs folder, ending with a backslash.
    std::wstring programs = sketto::GetSpecialFolderPath(platform::csidl::kCommonPrograms);

    void SetUp() override {
        // The hook captures this fixture and is kept outside it, so TearDown has to put back an
        // empty one; otherwise a later removal would call into a destroyed object.
        sketto::SetShortcutRetryWait([this](std::chrono::milliseconds pause) { pauses.push_back(pause); });
        fs::create_directories(host(programs));
        fs::create_directories(host(L"C:\\Program Files\\App"));
        // The icon has to exist, since a missing one is left out of the link. The target app.exe
        // is not created: a link can be made to a file that is not there.
        testsupport::writeFile(host(L"C:\\Program Files\\App\\app.ico"), "icon");
    }
    void TearDown() override { sketto::SetShortcutRetryWait({}); }

    static fs::path host(const std::wstring& path) { return platform::toHostPath(path); }
    static bool exists(const std::wstring& path) { return fs::exists(host(path)); }
    // emplace leaves an existing entry alone, so a test can pass its own runAction or pathToTarget
    // and gets the defaults for the rest.
    static ActionRun create(std::map<std::wstring, std::wstring> arguments) {
        arguments.emplace(L"runAction", L"1");
        arguments.emplace(L"pathToTarget", L"C:\\Program Files\\App\\app.exe");
        return runAction(&CreateShortcut, std::move(arguments));
    }
    // The target is passed along because a web target changes the file to remove from ".lnk" to
    // ".url".
    static ActionRun remove(const std::wstring& link, const std::wstring& target = L"C:\\Program Files\\App\\app.exe") {
        return runAction(&RemoveShortcut, {{L"runAction", L"1"}, {L"linkFullPath", link}, {L"pathToTarget", target}});
    }
};

}  // namespace

TEST_F(SkettoShortcuts, CreatesLinksThatReadBack) {
    // The path carries blanks around the folder names and a doubled separator, all of which must
    // be gone from the saved path. " Yes " has blanks too and still switches runAsUser on.
    ActionRun run = create({{L"linkFullPath", programs + L" Maker \\\\Tool \\app.lnk"},
                            {L"arguments", L"-run \"a b\""},
                            {L"description", L"The app"},
                            {L"iconPath", L"C:\\Program Files\\App\\app.ico"},
                            {L"iconIndex", L"2"},
                            {L"runAsUser", L" Yes "},
                            {L"showCmd", L"3"},
                            {L"workingDir", L"C:\\Program Files\\App"}});
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.useCountAfter, 1);
    const std::wstring saved = programs + L"Maker\\Tool\\app.lnk";
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Creating link, location:  " + saved)) << "doubled separators and blanks go";
    platform::ShellLink link;
    ASSERT_EQ(platform::readShellLink(saved, link), 0u);
    EXPECT_EQ(link.target, L"C:\\Program Files\\App\\app.exe");
    EXPECT_EQ(link.arguments, L"-run \"a b\"");
    EXPECT_EQ(link.description, L"The app");
    EXPECT_EQ(link.iconFile, L"C:\\Program Files\\App\\app.ico");
    EXPECT_EQ(link.iconIndex, 2);
    EXPECT_EQ(link.showCommand, std::optional<int>(3));
    EXPECT_EQ(link.workingDirectory, L"C:\\Program Files\\App");
    EXPECT_EQ(link.flags, platform::kLinkRunAsUser);

    // A web address makes an internet shortcut; its arguments are not kept.
    ASSERT_EQ(create({{L"linkFullPath", programs + L"Maker\\Site.lnk"}, {L"pathToTarget", L"https://example.com/"}, {L"arguments", L"-x"}}).result, 0);
    // The file name was given as ".lnk", but a web shortcut is saved with the ending ".url", and
    // no ".lnk" file may be left beside it.
    EXPECT_FALSE(exists(programs + L"Maker\\Site.lnk"));
    ASSERT_EQ(platform::readInternetShortcut(programs + L"Maker\\Site.url", link), 0u);
    EXPECT_EQ(link.target, L"https://example.com/");
    // The web prefix is compared with case: "HTTP:" names a file target.
    ASSERT_EQ(create({{L"linkFullPath", programs + L"Maker\\Upper.lnk"}, {L"pathToTarget", L"HTTP://example.com/"}}).result, 0);
    ASSERT_EQ(platform::readShellLink(programs + L"Maker\\Upper.lnk", link), 0u);
    EXPECT_EQ(link.target, L"HTTP://example.com/");
}

TEST_F(SkettoShortcuts, IconsNumbersSwitchesAndRefusedPaths) {
    // The index "x" does no harm here, because the icon is missing and the index is not needed.
    // The first row of the table below gives the same index with an icon that exists, and there it
    // fails the action.
    ActionRun noIcon = create({{L"linkFullPath", programs + L"a.lnk"}, {L"iconPath", L"C:\\none.ico"}, {L"iconIndex", L"x"}});
    EXPECT_EQ(noIcon.result, 0) << "a missing icon is only logged";
    EXPECT_TRUE(noIcon.context->logged(Severity::Error, L"Icon doesn't exist: C:\\none.ico"));
    platform::ShellLink link;
    ASSERT_EQ(platform::readShellLink(programs + L"a.lnk", link), 0u);
    EXPECT_TRUE(link.iconFile.empty());

    struct Case { const char* name; std::map<std::wstring, std::wstring> arguments; const wchar_t* line; int result; };
    const std::wstring b = programs + L"b.lnk";
    // A number has to be the whole text, so "3a" is refused. runAction is compared exactly: " 1"
    // with its blank means skip, and a skipped action is a success with result 0. Bad numbers and
    // refused paths give 1.
    const Case cases[] = {
        {"icon index no number", {{L"linkFullPath", b}, {L"iconPath", L"C:\\Program Files\\App\\app.ico"}, {L"iconIndex", L"x"}},
         L"Expecting an int for iconIndex, got: x", 1},
        {"show command no number", {{L"linkFullPath", b}, {L"showCmd", L"3a"}}, L"Expecting an int for showCmd, got: 3a", 1},
        {"runAction 0", {{L"linkFullPath", b}, {L"runAction", L"0"}}, L"runAction not 1. Skipping...", 0},
        {"runAction with a blank", {{L"linkFullPath", b}, {L"runAction", L" 1"}}, L"runAction not 1. Skipping...", 0},
        {"relative link path", {{L"linkFullPath", L"Maker\\b.lnk"}}, L"Refused linkFullPath", 1},
        {"link path climbing out", {{L"linkFullPath", programs + L"..\\..\\b.lnk"}}, L"Refused linkFullPath", 1},
        {"empty link path", {{L"linkFullPath", L""}}, L"Refused linkFullPath", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRun run = create(c.arguments);
        EXPECT_EQ(run.result, c.result);
        EXPECT_TRUE(run.context->loggedContaining(c.line));
        // All rows but those with a bad path aim at the same file, and none may create it, so one
        // link written by mistake shows up at once.
        EXPECT_FALSE(exists(b));
    }
    // Where the climbing path would have ended: two steps up from "Start Menu\Programs" is the
    // Windows folder.
    EXPECT_FALSE(exists(L"C:\\ProgramData\\Microsoft\\Windows\\b.lnk"));
}

// The walk removes the emptied product folders up to the programs folder, found without regard
// to case, and never the programs folder itself.
TEST_F(SkettoShortcuts, RemovalWalksUpToTheProgramsFolder) {
    ASSERT_EQ(create({{L"linkFullPath", programs + L"Maker\\Tool\\app.lnk"}}).result, 0);
    std::wstring lower = programs + L"Maker\\Tool\\app.lnk";
    // The whole path is lowered, the programs folder included, so both finding the file and
    // recognising the folder where the walk stops must ignore case.
    for (wchar_t& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
    ActionRun run = remove(lower);
    EXPECT_EQ(run.result, 0);
    // Tool was empty once the link had gone, and Maker once Tool had gone, so the walk took both.
    EXPECT_FALSE(exists(programs + L"Maker"));
    EXPECT_TRUE(exists(programs));
    EXPECT_TRUE(run.context->loggedContaining(L"We have hit a program menu folder.  Done directory deletions at: "));
    EXPECT_TRUE(run.context->logged(Severity::Info, L"RemoveShortcut is done"));
    // Waits belong to folders that cannot be removed at the first attempt; here each one could.
    EXPECT_TRUE(pauses.empty());

    // A link straight in the per-user desktop folder: the desktop stays.
    const std::wstring desktop = sketto::GetSpecialFolderPath(platform::csidl::kDesktopDirectory);
    ASSERT_EQ(create({{L"linkFullPath", desktop + L"app.lnk"}}).result, 0);
    EXPECT_EQ(remove(desktop + L"app.lnk").result, 0);
    EXPECT_TRUE(exists(desktop));
    EXPECT_FALSE(exists(desktop + L"app.lnk"));

    // A link outside the program menu and desktop folders loses only its file.
    ASSERT_EQ(create({{L"linkFullPath", L"C:\\Tools\\Empty\\app.lnk"}}).result, 0);
    EXPECT_EQ(remove(L"C:\\Tools\\Empty\\app.lnk").result, 0);
    EXPECT_FALSE(exists(L"C:\\Tools\\Empty\\app.lnk"));
    // The folder stays although it is empty now: the upward walk is limited to the program menu
    // and desktop folders.
    EXPECT_TRUE(exists(L"C:\\Tools\\Empty"));
}

TEST_F(SkettoShortcuts, RemovalStopsAtAFolderStillInUse) {
    ASSERT_EQ(create({{L"linkFullPath", programs + L"Maker\\a.lnk"}}).result, 0);
    // The second link keeps Maker from becoming empty, so removing the folder has to fail at every
    // attempt.
    ASSERT_EQ(create({{L"linkFullPath", programs + L"Maker\\b.lnk"}}).result, 0);
    ActionRun run = remove(programs + L"Maker\\a.lnk");
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Shortcut directory still contains other shortcuts.145"));
    // There is no wait after the last attempt, so five attempts make four pauses, 1000 ms in all
    // on a real clock.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(250))) << "five attempts, 250 ms apart";
    EXPECT_TRUE(exists(programs + L"Maker\\b.lnk"));

    // An internet shortcut named by its ".lnk" name.
    ASSERT_EQ(create({{L"linkFullPath", programs + L"Web\\site.lnk"}, {L"pathToTarget", L"http://example.com"}}).result, 0);
    EXPECT_EQ(remove(programs + L"Web\\site.lnk", L"http://example.com").result, 0);
    // The folder can go only when site.url has been deleted, so this also shows that the ".lnk"
    // name led to the right file.
    EXPECT_FALSE(exists(programs + L"Web"));

    struct Case { const char* name; std::wstring link; const wchar_t* line; };
    // Paths of three kinds: well formed but not a removable file, blank, and refused by the path
    // check. Naming the folder Maker must not delete it or its content, which the look at b.lnk
    // after the loop confirms.
    const Case refused[] = {
        {"missing file", programs + L"Maker\\none.lnk", L"Cannot remove link file: "},
        {"a folder", programs + L"Maker", L"Cannot remove link file: "},
        {"blank path", L"  ", L"Empty link file path"},
        {"climbing out", programs + L"Maker\\..\\..\\x.lnk", L"Refused linkFullPath"},
        {"relative", L"Maker\\b.lnk", L"Refused linkFullPath"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ActionRun r = remove(c.link);
        EXPECT_EQ(r.result, 0) << "removal never fails the step";
        EXPECT_TRUE(r.context->loggedContaining(c.line));
    }
    EXPECT_TRUE(exists(programs + L"Maker\\b.lnk"));
    // "true" is not "1", so the removal is skipped with result 0 and the link stays.
    EXPECT_EQ(runAction(&RemoveShortcut, {{L"runAction", L"true"}, {L"linkFullPath", programs + L"Maker\\b.lnk"}}).result, 0);
    EXPECT_TRUE(exists(programs + L"Maker\\b.lnk"));
}

// Works on text alone and needs no system root, hence a plain test without the fixture.
TEST(SkettoShortcutPaths, Forms) {
    struct Case { const wchar_t* in; const wchar_t* slash; const wchar_t* trimmed; };
    // The first row shows the difference. NormalizeSlashPath trims the blanks, merges doubled
    // separators and drops the last one, while TrimPathComponents takes away the blanks and leaves
    // every separator. The two leading separators of a share survive in both.
    const Case cases[] = {
        {L"C:\\a\\\\ b \\c\\", L"C:/a/b/c", L"C:\\a\\\\b\\c\\"},
        {L"\\\\srv\\share\\x", L"//srv/share/x", L"\\\\srv\\share\\x"},
        {L"\\\\", L"//", L"\\\\"},
        {L" C:\\a ", L"C:/a", L"C:\\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.in)));
        EXPECT_EQ(sketto::NormalizeSlashPath(c.in), c.slash);
        EXPECT_EQ(sketto::TrimPathComponents(c.in), c.trimmed);
    }
    // Two dots inside a name, as in "a..b", are harmless; what counts is a whole component.
    // Forward slashes and a lower-case drive letter are accepted too.
    for (const wchar_t* safe : {L"C:\\a\\b.lnk", L"c:/a", L"\\\\srv\\share\\a", L"C:\\a..b\\x"}) EXPECT_TRUE(sketto::IsSafeArgumentPath(safe)) << safe;
    // Among these are a drive without a separator, a server without a share, device prefixes, a
    // wildcard and a second colon. " .." is refused because trimming the blank would turn it into
    // a step up.
    for (const wchar_t* unsafe : {L"", L"a\\b", L"\\a\\b", L"C:a", L"C:\\a\\..\\b", L"C:\\.\\b", L"\\\\srv", L"\\\\?\\C:\\a",
                                  L"\\\\.\\pipe\\x", L"C:\\a\\*", L"C:\\a:stream", L"C:\\a\\ ..\\b"})
        EXPECT_FALSE(sketto::IsSafeArgumentPath(unsafe)) << unsafe;
}
