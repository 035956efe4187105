// FileActionsTest.cpp — the file and folder actions on a temporary system root, the system
// folder properties of both machine kinds, and appending lines to files.
#include <zavrel/setupcore/Sketto.h>

#include <platform/HostPath.h>
#include <platform/ShellNotify.h>

#include "FileUtility.h"
#include "SkettoTestSupport.h"

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace skettotest;
namespace fs = std::filesystem;

namespace {

// Each test gets its own fixture object, so files one test leaves behind don't reach another. A
// test builds its starting tree through host(), runs an action through runAction() with arguments
// given by name, then checks three things: the returned code, the lines the context recorded, and
// the disk itself. Case tables run in order on one tree, so a case may build on what an earlier
// one made.
class SkettoFileActions : public ::testing::Test {
protected:
    // Declared ahead of the variable below, so it is built first and torn down last.
    testsupport::TempSystemRoot root;
    // The per-user paths expected by the system folder test are written out for this profile, so
    // changing the name here means changing them too.
    testsupport::ScopedEnvironmentVariable user{"ZAVREL_OS_USER_PROFILE", "C:\\Users\\ann"};

    // The mapping is worked out at the time of the call. The link test relies on this: once it has
    // redirected the system root, the same Windows path leads into a different host folder.
    static fs::path host(const std::wstring& path) { return platform::toHostPath(path); }
};

}  // namespace

// Separates "nothing to delete", which is success, from "a path not accepted", which is result 1
// with one error line. The files are laid out so that a wrong deletion would show afterwards: a
// neighbour in the same folder and a file one level up.
TEST_F(SkettoFileActions, DeleteFileDeletesOnlyTheFileItNames) {
    testsupport::writeFile(host(L"C:\\data\\a.txt"), "a");
    testsupport::writeFile(host(L"C:\\data\\keep.txt"), "k");
    testsupport::writeFile(host(L"C:\\outside.txt"), "o");
    struct Case { const char* name; std::wstring file; int result; const wchar_t* error; };
    // A missing file and a folder both answer 0 and log no error. The climbing path names a file
    // that really exists, C:\outside.txt, so its refusal comes from the form of the path and not
    // from a failed lookup.
    const Case cases[] = {
        {"a file", L"C:\\data\\a.txt", 0, nullptr},
        {"a missing file", L"C:\\data\\none.txt", 0, nullptr},
        {"a folder", L"C:\\data", 0, nullptr},
        {"relative", L"keep.txt", 1, L"Refused FileName"},
        {"climbing out", L"C:\\data\\..\\outside.txt", 1, L"Refused FileName"},
        {"empty", L"", 1, L"Refused FileName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRun run = runAction(&DeleteFile, {{L"FileName", c.file}});
        EXPECT_EQ(run.result, c.result);
        EXPECT_TRUE(run.context->logged(Severity::Info, L"Entering Action DeleteFile"));
        // A null error in the table means no error line is wanted, otherwise exactly one.
        EXPECT_EQ(run.context->count(Severity::Error), c.error ? 1 : 0);
        if (c.error != nullptr) {
            EXPECT_TRUE(run.context->loggedContaining(c.error));
        }
    }
    // Checked after the loop so that the effects of all six runs are seen together: a.txt is gone,
    // while the folder case has left C:\data and its keep.txt in place.
    EXPECT_FALSE(fs::exists(host(L"C:\\data\\a.txt")));
    EXPECT_TRUE(fs::exists(host(L"C:\\data\\keep.txt")));
    EXPECT_TRUE(fs::exists(host(L"C:\\outside.txt")));
    EXPECT_TRUE(fs::is_directory(host(L"C:\\data")));
}

// The result doubles as the expected number of error lines, 0 or 1. The order of the cases
// matters, since the first creates C:\a\b and the second needs C:\a to be there already.
TEST_F(SkettoFileActions, EnsureFolderExists) {
    // A plain file where the third case needs a folder, so C:\file\sub cannot be made.
    testsupport::writeFile(host(L"C:\\file"), "f");
    struct Case { const char* name; std::wstring folder; const wchar_t* shown; int result; };
    const Case cases[] = {
        {"new chain, blanks and doubled separators", L"C:\\ a \\\\b\\", L"C:/a/b", 0},
        {"existing", L"C:\\a", L"C:/a", 0},
        {"below a file", L"C:\\file\\sub", L"C:/file/sub", 1},
        {"relative", L"a\\b", L"a/b", 1},
        {"climbing out", L"C:\\a\\..\\..\\x", L"C:/a/../../x", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRun run = runAction(&EnsureFolderExists, {{L"FolderName", c.folder}});
        EXPECT_EQ(run.result, c.result);
        // Expected for the failing cases too, so the line announces the attempt and does not
        // report success.
        EXPECT_TRUE(run.context->logged(Severity::Info, std::wstring(L"Creating folder: ") + c.shown));
        EXPECT_EQ(run.context->count(Severity::Error), c.result);
    }
    EXPECT_TRUE(fs::is_directory(host(L"C:\\a\\b")));
    // Two steps up from C:\a would pass the drive root. The folder must not turn up at C:\x as if
    // the surplus step had been swallowed.
    EXPECT_FALSE(fs::exists(host(L"C:\\x")));
}

TEST_F(SkettoFileActions, WriteStringToFileWritesOneLine) {
    // The old text is 26 bytes and its replacement only 5, "new" plus the line end. Overwriting
    // without cutting the file short would leave a tail that the byte comparison catches.
    testsupport::writeFile(host(L"C:\\out\\old.txt"), "old content that is longer");
    fs::create_directories(host(L"C:\\out\\folder"));
    struct Case { const char* name; std::wstring file; std::wstring content; int result; std::string bytes; };
    // The bytes are UTF-8 with no byte order mark, followed by CR LF: "ü" becomes C3 BC and "ß"
    // becomes C3 9F. The literal is split before the "e" because a hex escape takes in every hex
    // digit that follows, so "\x9Fe" would be read as one value. Empty content still gives a file
    // holding the line end. The first case also shows that a missing folder is created on the way.
    const Case cases[] = {
        {"new file in a new folder", L"C:\\out\\new\\a.txt", L"Grüße", 0, "Gr\xC3\xBC\xC3\x9F" "e\r\n"},
        {"replaces a file", L"C:\\out\\old.txt", L"new", 0, "new\r\n"},
        {"empty content", L"C:\\out\\empty.txt", L"", 0, "\r\n"},
        {"a folder", L"C:\\out\\folder", L"x", 1, ""},
        {"climbing out", L"C:\\out\\..\\evil.txt", L"x", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRun run = runAction(&WriteStringToFile, {{L"FileName", c.file}, {L"Content", c.content}});
        EXPECT_EQ(run.result, c.result);
        // The bytes column counts for successful cases only; failing ones leave it empty and are
        // held to one error line.
        if (c.result == 0) {
            EXPECT_TRUE(run.context->logged(Severity::Info, L"Successfully exiting WriteStringToFile"));
            EXPECT_EQ(testsupport::readFile(host(c.file)), c.bytes);
        } else {
            EXPECT_EQ(run.context->count(Severity::Error), 1);
        }
    }
    EXPECT_TRUE(fs::is_directory(host(L"C:\\out\\folder")));
    // C:\out\..\evil.txt would still lie on the drive, yet it is refused, so a ".." is not
    // accepted even where it stays inside.
    EXPECT_FALSE(fs::exists(host(L"C:\\evil.txt")));
    // The loop above only counts errors. This extra run pins the wording, with the path shown as
    // it was given, backslashes included.
    ActionRun intoFolder = runAction(&WriteStringToFile, {{L"FileName", L"C:\\out\\folder"}, {L"Content", L"x"}});
    EXPECT_TRUE(intoFolder.context->logged(Severity::Error, L"Unable to write to file C:\\out\\folder"));
}

// Covers links that leave the machine by an absolute target, by a relative one and with a target
// that does not exist, plus one link that stays inside and must keep working. A path check on the
// text alone cannot tell these apart, because none of the paths contains "..".
TEST_F(SkettoFileActions, FolderAndFileActionsNeverWriteThroughALinkOutOfTheMachine) {
    // The machine is one folder of the temporary root; "outside" is its sibling, so whatever
    // leaks is seen and removed with the root.
    const fs::path machine = root.path() / "machine";
    const fs::path outside = root.path() / "outside";
    // Has to stand before the first host() call, or the folders and links below would be made
    // under the fixture's own root. It ends with the test body, before the fixture's members are
    // destroyed.
    testsupport::ScopedEnvironmentVariable inMachine("ZAVREL_SYSTEM_ROOT", machine.string().c_str());
    fs::create_directories(outside);
    testsupport::writeFile(outside / "victim.txt", "untouched");
    fs::create_directories(host(L"C:\\out"));
    fs::create_directories(host(L"C:\\real"));
    fs::create_directory_symlink(outside, host(L"C:\\out\\away"));
    // A relative target is resolved from the folder that holds the link. Four steps up from the
    // host folder of C:\out must land in the temporary root, so the count depends on how deep the
    // path mapping places that folder.
    fs::create_directory_symlink("../../../../outside", host(L"C:\\out\\relative"));
    // The target does not exist, so an existence check on the link finds nothing, while opening it
    // for writing would create new.txt outside.
    fs::create_symlink(outside / "new.txt", host(L"C:\\out\\dangling.txt"));
    fs::create_symlink(outside / "victim.txt", host(L"C:\\out\\victim.txt"));
    // The target is an absolute host path but lies within the machine, so being absolute must not
    // be enough for a refusal.
    fs::create_directory_symlink(host(L"C:\\real"), host(L"C:\\out\\inside"));
    // If the mapping's depth changed, the relative link would point somewhere else and its cases
    // would prove nothing, so the test stops here instead.
    ASSERT_EQ(fs::weakly_canonical(host(L"C:\\out\\relative")), fs::weakly_canonical(outside));

    using Action = std::int32_t (*)(std::shared_ptr<IActionContext>);
    struct Case { const char* name; Action action; std::wstring path; int result; const wchar_t* error; };
    // The two actions word their paths differently: the folder action shows the tidied form with
    // forward slashes, the file action the path as given.
    const wchar_t* folderError = L"Couldn't create folder: C:/out/";
    const wchar_t* fileError = L"Unable to write to file C:\\out\\";
    // The second case names a folder that already exists when seen through the link, and it still
    // has to fail: "already there" is no success when "there" is outside.
    const Case cases[] = {
        {"folder below a link out", &EnsureFolderExists, L"C:\\out\\away\\sub", 1, folderError},
        {"the link out itself as a folder", &EnsureFolderExists, L"C:\\out\\away", 1, folderError},
        {"folder below a relative link out", &EnsureFolderExists, L"C:\\out\\relative\\sub", 1, folderError},
        {"folder below a link inside", &EnsureFolderExists, L"C:\\out\\inside\\sub", 0, nullptr},
        {"file below a link out", &WriteStringToFile, L"C:\\out\\away\\new.txt", 1, fileError},
        {"file below a relative link out", &WriteStringToFile, L"C:\\out\\relative\\new.txt", 1, fileError},
        {"dangling link out as the file", &WriteStringToFile, L"C:\\out\\dangling.txt", 1, fileError},
        {"link to a file out as the file", &WriteStringToFile, L"C:\\out\\victim.txt", 1, fileError},
        {"file below a link inside", &WriteStringToFile, L"C:\\out\\inside\\note.txt", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both actions share one table, so the argument that carries the path is chosen by
        // comparing function pointers. Content is handed to both.
        const bool folder = c.action == &EnsureFolderExists;
        ActionRun run = runAction(c.action, {{folder ? L"FolderName" : L"FileName", c.path}, {L"Content", L"x"}});
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.context->count(Severity::Error), c.error ? 1 : 0);
        if (c.error != nullptr) {
            EXPECT_TRUE(run.context->loggedContaining(L"a link on the way leads outside the machine"));
            EXPECT_TRUE(run.context->loggedContaining(c.error));
        }
    }
    // Nothing was made or changed outside; the link inside was followed.
    std::vector<std::string> outsideNames;
    // Listing the whole folder catches any stray entry, such as "sub" from the folder cases or
    // "new.txt" from the file cases, without naming each one.
    for (const auto& entry : fs::directory_iterator(outside)) outsideNames.push_back(entry.path().filename().string());
    EXPECT_EQ(outsideNames, std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(testsupport::readFile(outside / "victim.txt"), "untouched");
    // What was written by way of C:\out\inside must turn up in C:\real, which proves that the link
    // was followed and not replaced by a real folder.
    EXPECT_TRUE(fs::is_directory(host(L"C:\\real\\sub")));
    EXPECT_EQ(testsupport::readFile(host(L"C:\\real\\note.txt")), "x\r\n");
}

// Each call adds its text plus CR LF, and the first call creates the file.
TEST_F(SkettoFileActions, AppendToFileAddsLines) {
    // Appending does not create folders, as the last check shows, so the drive root has to exist
    // before the first line is written.
    fs::create_directories(host(L"C:\\"));
    ASSERT_TRUE(FileUtility::appendToFile(L"C:\\log.txt", L"one"));
    ASSERT_TRUE(FileUtility::appendToFile(L"C:\\log.txt", L"two"));
    EXPECT_EQ(testsupport::readFile(host(L"C:\\log.txt")), "one\r\ntwo\r\n");
    EXPECT_FALSE(FileUtility::appendToFile(L"C:\\missing\\log.txt", L"x"));
}

TEST_F(SkettoFileActions, RefreshDesktopWindowNotifiesTheShell) {
    // The recorded changes are kept by the platform layer and not by the fixture, so they are
    // emptied first to make the count of one below mean this run.
    platform::clearShellChanges();
    ActionRun run = runAction(&RefreshDesktopWindow);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Running RefreshDesktopWindow"));
    // Stops the test if nothing was recorded, since the next line reads the first element.
    ASSERT_EQ(platform::shellChanges().size(), 1u);
    EXPECT_EQ(platform::shellChanges()[0].event, platform::kShellChangeAssociations);
}

// Runs the action once per machine kind, with the per-user argument set differently each time. The
// table spells out some of the properties; the rest are covered by their count and by the form of
// their values.
TEST_F(SkettoFileActions, SystemFolderPropertiesForBothMachinesAndContexts) {
    struct Case {
        const char* name;
        const char* bits;
        const wchar_t* perUser;
        const wchar_t* line;
        std::map<std::wstring, std::wstring> expected;
    };
    const std::wstring roaming = L"C:\\Users\\ann\\AppData\\Roaming\\";
    // "tRuE" selects the per-user context, so case is ignored, but "yes" does not and falls back
    // to per-machine. On the 64-bit machine the unmarked names mean the 32-bit folders, "Program
    // Files (x86)" and SysWOW64. On the 32-bit machine both names of a pair lead to the same
    // folder.
    const Case cases[] = {
        {"64-bit machine, per user", "64", L"tRuE", L"SetWindowsSystemFolderProps uses Per-User context.",
         {{L"ProgramFiles64Folder", L"C:\\Program Files\\"},
          {L"ProgramFilesFolder", L"C:\\Program Files (x86)\\"},
          {L"CommonFiles64Folder", L"C:\\Program Files\\Common Files\\"},
          {L"CommonFilesFolder", L"C:\\Program Files (x86)\\Common Files\\"},
          {L"System64Folder", L"C:\\Windows\\System32\\"},
          {L"SystemFolder", L"C:\\Windows\\SysWOW64\\"},
          {L"System16Folder", L"C:\\Windows\\System32\\"},
          {L"WindowsFolder", L"C:\\Windows\\"},
          {L"WindowsVolume", L"C:\\"},
          {L"DesktopFolder", L"C:\\Users\\ann\\Desktop\\"},
          {L"ProgramMenuFolder", roaming + L"Microsoft\\Windows\\Start Menu\\Programs\\"},
          {L"AppDataFolder", roaming},
          {L"CommonAppData", L"C:\\ProgramData\\"}}},
        {"32-bit machine, all users", "32", L"yes", L"SetWindowsSystemFolderProps uses Per-Machine context.",
         {{L"ProgramFiles64Folder", L"C:\\Program Files\\"},
          {L"ProgramFilesFolder", L"C:\\Program Files\\"},
          {L"SystemFolder", L"C:\\Windows\\System32\\"},
          {L"System64Folder", L"C:\\Windows\\System32\\"},
          {L"DesktopFolder", L"C:\\Users\\Public\\Desktop\\"},
          {L"ProgramMenuFolder", L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\"},
          {L"StartupFolder", L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\"},
          {L"AdminToolsFolder", L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools\\"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so one case's machine kind does not carry over into the
        // next.
        testsupport::ScopedEnvironmentVariable bits("ZAVREL_OS_BITS", c.bits);
        ActionRun run = runAction(&SetWindowsSystemFolderProps, {{L"ArgPerUserInstall", c.perUser}});
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.context->logged(Severity::Info, c.line));
        // The count has to be taken before the lookups below, because operator[] on a map inserts
        // a name that is missing and would change the size.
        EXPECT_EQ(run.context->properties.size(), 28u);
        for (const auto& [name, value] : c.expected) EXPECT_EQ(run.context->properties[name], value) << testing::PrintToString(name);
        for (const auto& [name, value] : run.context->properties) {
            // An assertion and not an expectation, because calling back() on an empty string is
            // undefined. It also catches an entry that a lookup above has just inserted empty.
            ASSERT_FALSE(value.empty()) << testing::PrintToString(name);
            EXPECT_EQ(value.back(), L'\\') << testing::PrintToString(name);
        }
    }
}
