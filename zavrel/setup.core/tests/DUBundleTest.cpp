// DUBundleTest.cpp — the DU bundle actions over the Windows Installer stand-in with real
// packages built by wixl, a real second process holding the machine-wide mutex, and the
// stand-in's scripted answers for the results the machine cannot be made to give.
#include <zavrel/setupcore/Sketto.h>

#include "DUBundleActions.h"
#include "SkettoTestSupport.h"

#include <platform/InstalledProducts.h>
#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <MutexChild.h>
#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace skettotest;

namespace {

const wchar_t* const kCode = L"{21111111-2222-3333-4444-555555555555}";

// Each test gets a fresh system root whose C: drive holds a real package and a log folder. A test
// that scripts nothing really installs that package; one that calls msiScriptCalls gets the
// scripted result codes instead, and no files are installed. The action's effects are then read
// from the files on the drive, the product state and the lines, properties and user errors
// recorded in the run's context.
class SkettoDUBundle : public testing::Test {
protected:
    // The package has one file at the top and one in a subfolder, so a test can see that nested
    // folders are installed too. It is named content.msi because that is the name InstallDUBundle
    // adds to "$du.dir" when no DUBundle argument is given.
    void SetUp() override {
        testsupport::buildMsiWithFiles(drive() / "du" / "content.msi",
                                       {"{21111111-2222-3333-4444-555555555555}", "{0F0F0F0F-0000-4000-8000-0000000000F2}", "1.0.0",
                                        "Bundle", {{"", "app.txt", "app"}, {"bin", "tool.txt", "tool"}}});
        fs::create_directories(drive() / "logs");
    }
    // The script is set through a free function and is not tied to the fixture, so an answer left
    // unused by one test could otherwise be taken by the next one.
    void TearDown() override { platform::msiScriptCalls({}); }

    // The host folder that stands for C:. A path such as C:\du\content.msi in an argument is
    // du/content.msi below it.
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    // The arguments common to the runs. There is no DUBundle, Guid or PerUser here: on its own
    // this is enough for an install, which falls back to "$du.dir", but not for an uninstall,
    // which fails with result 1.
    std::map<std::wstring, std::wstring> base() const {
        return {{L"$du.id", L"du.one"}, {L"$logs.folder", L"C:\\logs\\"}, {L"$du.dir", L"C:\\du\\"}};
    }
    // Entries of b replace those of a that have the same name. The first map is taken by value, so
    // the caller's map is unchanged and can be used again for a later run.
    static std::map<std::wstring, std::wstring> with(std::map<std::wstring, std::wstring> a,
                                                     const std::map<std::wstring, std::wstring>& b) {
        for (const auto& entry : b) a[entry.first] = entry.second;
        return a;
    }
    static std::wstring calledWith(const ActionRun& run) {
        for (const auto& line : run.context->lines)
            if (line.second.rfind(L"Calling msiexec with parameters: ", 0) == 0) return line.second.substr(33);
        return L"<none>";
    }

    // Declared before keepLogs_, and so built before it and destroyed after it. The root exists
    // before SetUp runs, which writes the package below it.
    testsupport::TempSystemRoot root_;
    // A null value leaves the variable unset for the test. If it were set to true in the
    // environment the tests are started from, the logs of successful runs would stay and the
    // checks that they are gone would fail.
    testsupport::ScopedEnvironmentVariable keepLogs_{"Quenex_BI_INSTALL_keepMsiLogs", nullptr};
};

}  // namespace

// Goes through install and removal twice on the same root, so the order matters: each removal has
// to succeed before the next install can show anything. The first round names the package by path
// and removes it by product code; the second finds the package through "$du.dir" and removes it by
// path.
TEST_F(SkettoDUBundle, InstallsByPathAndRemovesByProductCodeOrPath) {
    ActionRun run = runAction(&InstallDUBundle, with(base(), {{L"DUBundle", L"C:\\du\\content.msi"},
                                                              {L"Props", L"INSTALLDIR=\"C:\\Apps\\Bundle\""},
                                                              {L"PerUser", L"0"}}));
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.useCountAfter, 1);
    EXPECT_TRUE(fs::exists(drive() / "Apps" / "Bundle" / "bin" / "tool.txt"));
    EXPECT_EQ(platform::productState(kCode), platform::kProductStateDefault);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Log file name: C:\\logs\\InstallDU-du.one.log"));
    EXPECT_FALSE(fs::exists(drive() / "logs" / "InstallDU-du.one.log"));  // success: the log goes
    // The command line shows no property value.
    EXPECT_EQ(calledWith(run), L"INSTALLDIR=******** REBOOT=\"ReallySuppress\" MSIRESTARTMANAGERCONTROL=\"Disable\"  ALLUSERS=1 ");
    EXPECT_TRUE(run.context->properties.empty());

    // Removal by product code, without braces.
    run = runAction(&UnInstallDUBundle, with(base(), {{L"Guid", L"21111111-2222-3333-4444-555555555555"},
                                                      {L"DUBundle", L"C:\\du\\content.msi"}}));
    ASSERT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Both DUBundle and GUID are specified.  Defaulting to GUID."));
    // Removal by product code needs no REMOVE=ALL. The leading space is what remains of the empty
    // Props part, which comes first on the command line.
    EXPECT_EQ(calledWith(run), L" REBOOT=\"ReallySuppress\" MSIRESTARTMANAGERCONTROL=\"Disable\"");
    EXPECT_FALSE(fs::exists(drive() / "Apps" / "Bundle"));
    EXPECT_EQ(platform::productState(kCode), platform::kProductStateUnknown);

    // Install from "$du.dir" + "content.msi", then removal by path.
    run = runAction(&InstallDUBundle, with(base(), {{L"PerUser", L" Yes "}}));
    // PerUser is accepted with spaces around it and in any case: " Yes " counts as yes. No
    // INSTALLDIR is passed this time, so the files go to the package's own default folder below
    // Program Files (x86).
    ASSERT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"DUBundle arg is not in the seed file. Getting it from special property bank..."));
    EXPECT_TRUE(fs::exists(drive() / "Program Files (x86)" / "Bundle" / "app.txt"));
    run = runAction(&UnInstallDUBundle, with(base(), {{L"DUBundle", L"C:\\du\\content.msi"}}));
    ASSERT_EQ(run.result, 0);
    // By path the call names a package rather than an installed product, and the REMOVE=ALL
    // property is what turns it into a removal.
    EXPECT_EQ(calledWith(run), L" REBOOT=\"ReallySuppress\" MSIRESTARTMANAGERCONTROL=\"Disable\" REMOVE=ALL");
    EXPECT_FALSE(fs::exists(drive() / "Program Files (x86)" / "Bundle"));
}

// The code may come without braces, with both, or with only the opening one. Every round installs
// first, so the unknown state at the end proves that the completed code matched the installed
// product.
TEST_F(SkettoDUBundle, ProductCodesGetTheirBraces) {
    for (const wchar_t* code : {L"21111111-2222-3333-4444-555555555555", L"{21111111-2222-3333-4444-555555555555}",
                                L"{21111111-2222-3333-4444-555555555555"}) {
        SCOPED_TRACE(testing::Message() << std::wstring(code));
        ASSERT_EQ(runAction(&InstallDUBundle, base()).result, 0);
        const ActionRun run = runAction(&UnInstallDUBundle, with(base(), {{L"Guid", code}}));
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(platform::productState(kCode), platform::kProductStateUnknown);
    }
    // base() does carry "$du.dir", yet the uninstall does not fall back to it as the install does:
    // without Guid and DUBundle it stops with result 1.
    const ActionRun neither = runAction(&UnInstallDUBundle, base());
    EXPECT_EQ(neither.result, 1);
    EXPECT_TRUE(neither.context->logged(Severity::Error, L"Neither DUBundle nor GUID are specified."));
}

TEST_F(SkettoDUBundle, CommandLinePiecesByPerUserAndProps) {
    struct Case {
        const wchar_t* perUser;
        const wchar_t* props;
        const wchar_t* shown;
        int errors;
    };
    // A yes value gives an empty ALLUSERS and "0" gives ALLUSERS=1. "sometimes" leaves ALLUSERS
    // out and logs two errors, but the action still succeeds. In the last row Props already names
    // the restart manager property, in different letter case, so the action does not add its own
    // MSIRESTARTMANAGERCONTROL.
    const Case cases[] = {
        {L" Yes ", L"", L" REBOOT=\"ReallySuppress\" MSIRESTARTMANAGERCONTROL=\"Disable\"  ALLUSERS=\"\" ", 0},
        {L"0", L"", L" REBOOT=\"ReallySuppress\" MSIRESTARTMANAGERCONTROL=\"Disable\"  ALLUSERS=1 ", 0},
        {L"sometimes", L"", L" REBOOT=\"ReallySuppress\" MSIRESTARTMANAGERCONTROL=\"Disable\" ", 2},
        {L"1", L"msiRestartManagerControl=DisableShutdown", L"msiRestartManagerControl=******** REBOOT=\"ReallySuppress\"  ALLUSERS=\"\" ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.perUser));
        // One scripted 0 per case keeps the package from being installed, so the cases do not
        // affect each other and only the command line is under test.
        platform::msiScriptCalls({{0, {}}});
        const ActionRun run = runAction(&InstallDUBundle, with(base(), {{L"PerUser", c.perUser}, {L"Props", c.props}}));
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(calledWith(run), c.shown);
        EXPECT_EQ(run.context->count(Severity::Error), c.errors);
        if (c.errors != 0) {
            EXPECT_TRUE(run.context->logged(Severity::Error, L"Unrecognized value for PerUser argument: sometimes"));
        }
    }
}

// The same Windows Installer result can mean different things to the two actions: 1602 fails an
// install but counts as success for an uninstall. 1604 and 1641 also pass for an install, and of
// the codes here only 3010 sets InstallNeedsReboot. The log is deleted for 0 alone, so a run that
// succeeds with 3010 or 1604 still keeps it.
TEST_F(SkettoDUBundle, ResultsMapToActionResultsPropertiesAndUserErrors) {
    struct Case {
        ActionEntry entry;
        std::uint32_t msiResult;
        int result;
        const wchar_t* userError;  // null: none
        bool reboot;
        bool logKept;
    };
    const Case cases[] = {
        {&InstallDUBundle, 0, 0, nullptr, false, false},     {&InstallDUBundle, 1604, 0, nullptr, false, true},
        {&InstallDUBundle, 1641, 0, nullptr, false, true},   {&InstallDUBundle, 3010, 0, nullptr, true, true},
        {&InstallDUBundle, 1602, 1, L"INS00270", false, true}, {&InstallDUBundle, 1603, 1, L"INS00270", false, true},
        {&UnInstallDUBundle, 1602, 0, nullptr, false, true}, {&UnInstallDUBundle, 3010, 0, nullptr, true, true},
        {&UnInstallDUBundle, 1603, 1, L"INS00271", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.entry == &InstallDUBundle ? "install " : "uninstall ") << c.msiResult);
        platform::msiScriptCalls({{c.msiResult, {}}});
        const ActionRun run = runAction(c.entry, with(base(), {{L"Guid", L"{21111111-2222-3333-4444-555555555555}"}}));
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.context->properties.count(L"InstallNeedsReboot") != 0, c.reboot);
        if (c.reboot) {
            EXPECT_EQ(run.context->properties[L"InstallNeedsReboot"], L"true");
        }
        const bool install = c.entry == &InstallDUBundle;
        EXPECT_EQ(fs::exists(drive() / "logs" / (install ? "InstallDU-du.one.log" : "UninstallDU-du.one.log")), c.logKept);
        if (c.userError == nullptr) {
            EXPECT_TRUE(run.context->errors.empty());
        } else {
            // The size is asserted first because the checks below index the first error. Its texts
            // are the result code and then the unit's id, for example "1603" and "du.one", and
            // that order is part of what is checked.
            ASSERT_EQ(run.context->errors.size(), 1u);
            EXPECT_EQ(run.context->errors[0].id, c.userError);
            EXPECT_EQ(run.context->errors[0].texts, (std::vector<std::wstring>{std::to_wstring(c.msiResult), L"du.one"}));
            EXPECT_EQ(run.context->errors[0].flags, 0);
            EXPECT_TRUE(run.context->logged(Severity::Error,
                                            L"Error code from call to Windows Installer API: " + std::to_wstring(c.msiResult)));
        }
        // Cases share the two log names, so a log kept by one case would satisfy the logKept check
        // of the next. Removing a file that does not exist is no error for fs::remove.
        fs::remove(drive() / "logs" / "InstallDU-du.one.log");
        fs::remove(drive() / "logs" / "UninstallDU-du.one.log");
    }
}

TEST_F(SkettoDUBundle, KeepingTheLogOfASuccessfulRun) {
    struct Case {
        const char* value;
        bool kept;
    };
    // "TRUE" in capitals keeps the log, while "0" and an unset variable let it be deleted.
    for (const Case c : {Case{"TRUE", true}, Case{"0", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        testsupport::ScopedEnvironmentVariable keep("Quenex_BI_INSTALL_keepMsiLogs", c.value);
        const ActionRun run = runAction(&InstallDUBundle, base());
        ASSERT_EQ(run.result, 0);
        EXPECT_EQ(fs::exists(drive() / "logs" / "InstallDU-du.one.log"), c.kept);
        EXPECT_EQ(run.context->logged(Severity::Info, L"Environment var Quenex_BI_INSTALL_keepMsiLogs is set to true - skipping MSI log deletion."),
                  c.kept);
        // The install in this test is real, so the product is removed again before the next round.
        ASSERT_EQ(runAction(&UnInstallDUBundle, with(base(), {{L"Guid", kCode}})).result, 0);
        fs::remove(drive() / "logs" / "InstallDU-du.one.log");
    }
}

TEST_F(SkettoDUBundle, A1618AnswerIsTriedExactlyOnceMore) {
    // The first answer makes the action try again and the second decides the outcome. With no
    // retry InstallNeedsReboot would not be set; with a third call the script would be used up and
    // the package really installed, which the product state check would show.
    platform::msiScriptCalls({{1618, {}}, {3010, {}}});
    const ActionRun run = runAction(&InstallDUBundle, base());
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Installer already running.  Retry while holding mutex..."));
    EXPECT_EQ(run.context->properties[L"InstallNeedsReboot"], L"true");
    EXPECT_EQ(platform::productState(kCode), platform::kProductStateUnknown);  // both calls were scripted
}

// First another process holds the mutex and the action has to wait for it; then the roles are
// reversed, and a second process tries to take the mutex while RunMsiCallWithMutex is inside its
// call.
TEST_F(SkettoDUBundle, TheActionWaitsForAnotherInstallationAndHoldsTheMutexAcrossItsCall) {
    auto other = std::make_unique<testprograms::MutexChild>("Global\\_MSIExecute", root_.path() / "signals");
    // Checked before the thread starts, because an ASSERT returns from the test and destroying a
    // thread that has not been joined ends the program.
    ASSERT_EQ(other->outcome(), "locked");
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->release();
    });
    const auto start = std::chrono::steady_clock::now();
    const ActionRun run = runAction(&InstallDUBundle, base());
    releaser.join();
    EXPECT_EQ(run.result, 0);
    // The clock is started after the thread, which may already have slept a little of its 300 ms
    // by then, so the limit is set lower, at 250 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(platform::productState(kCode), platform::kProductStateDefault);

    // While the Windows Installer call runs, no other process can take the mutex.
    RecordingContext log;
    std::uint32_t result = 0;
    std::string seenByOther;
    ASSERT_TRUE(sketto::RunMsiCallWithMutex(
        [&] {
            seenByOther = testprograms::MutexChild("Global\\_MSIExecute", root_.path() / "signals").outcome();
            return 0u;
        },
        result, log));
    EXPECT_EQ(seenByOther, "busy");
    // Once the call has returned, a new process gets the mutex, so it was released and not merely
    // left unused.
    EXPECT_EQ(testprograms::MutexChild("Global\\_MSIExecute", root_.path() / "signals").outcome(), "locked");
}

TEST_F(SkettoDUBundle, UserInterfaceHandlerAnswersAndLogs) {
    struct Case {
        std::uint32_t type;
        const wchar_t* text;
        int answer;
        const wchar_t* line;  // Error line expected besides the error's own text, or null
    };
    // The low bits of the type choose the answer for an error: 2 gives 5 and 1 gives 6, while
    // plain information gives 0 and is not logged as an error. A text that starts with "Module"
    // and contains "failed to register" logs a second line cut off after those words. The second
    // row lacks that ending, and its percent signs must reach the log unchanged, not be used as a
    // format.
    const Case cases[] = {
        {platform::kMsiMessageError | 2, L"Module C:\\x\\a.dll failed to register.  HRESULT -5.", 5,
         L"Module C:\\x\\a.dll failed to register\n"},
        {platform::kMsiMessageError | 2, L"Module %s%n without the end", 5, nullptr},
        {platform::kMsiMessageError | 1, L"Error 1310. Cannot write.", 6, nullptr},
        {platform::kMsiMessageInfo, L"plain information", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.text));
        RecordingContext log;
        EXPECT_EQ(sketto::MsiExternalUIHandler(static_cast<ILogger*>(&log), c.type, c.text), c.answer);
        const bool error = (c.type & 0xFF000000u) == platform::kMsiMessageError;
        EXPECT_EQ(log.logged(Severity::Error, L"Windows Installer error: " + std::wstring(c.text)), error);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.logged(Severity::Error, c.line));
        }
        EXPECT_EQ(log.count(Severity::Error), (error ? 1 : 0) + (c.line != nullptr ? 1 : 0));
    }
}

TEST_F(SkettoDUBundle, InstallRoutesMessagesToItsContextAndRestoresTheHook) {
    // Puts the user interface level in a known state, so that the last check can tell whether the
    // action restored it.
    platform::msiSetInternalUI(platform::kMsiUiLevelDefault, nullptr);
    platform::msiScriptCalls({{1603, {{platform::kMsiMessageError | 2, L"Module C:\\m.dll failed to register. x"}}}});
    const ActionRun run = runAction(&InstallDUBundle, base());
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Module C:\\m.dll failed to register\n"));
    EXPECT_EQ(run.useCountAfter, 1);
    // Setting a handler returns the one that was there before, so null here means the action took
    // its own away. A hook left behind would send the messages of later calls to this run's
    // context. The next line reads the level in the same manner, with a value that changes
    // nothing.
    EXPECT_EQ(platform::msiSetExternalUI(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(platform::msiSetInternalUI(platform::kMsiUiLevelNoChange, nullptr), platform::kMsiUiLevelDefault);
}

TEST_F(SkettoDUBundle, AMutexThatCannotBeHadFailsTheActionAndRestoresTheHook) {
    // A file where the mutex folder belongs: the mutex can be neither made nor waited for.
    std::ofstream(root_.path() / "mutex") << "in the way";
    ActionRun run = runAction(&InstallDUBundle, base());
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->loggedContaining(L"Failed to obtain mutex.  Return code from call to WaitForSingleObject(): "));
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Failed to obtain MSI mutex (1).  Aborting..."));
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Another msi installer is running: aborting..."));
    // Unlike a failing installer result, a mutex failure gives result 1 without a user error. The
    // uninstall below meets the same obstacle but does not log the line about another installer.
    EXPECT_TRUE(run.context->errors.empty());
    EXPECT_EQ(platform::msiSetExternalUI(nullptr, 0, nullptr), nullptr);

    run = runAction(&UnInstallDUBundle, with(base(), {{L"Guid", kCode}}));
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.context->logged(Severity::Error, L"Failed to obtain MSI mutex (1).  Aborting..."));
    EXPECT_FALSE(run.context->loggedContaining(L"Another msi installer"));
}

TEST_F(SkettoDUBundle, ABuildTimePackageWithNestedAndSharedFoldersComesAndGoes) {
    fs::create_directories(drive() / "layout");
    // The copy is named content.msi so that the install finds it through "$du.dir" alone. The
    // arguments replace both that folder and the unit id, which is why the log checked at the end
    // is named after du.layout.
    fs::copy_file(SKETTO_LAYOUT_PACKAGE, drive() / "layout" / "content.msi");
    auto arguments = with(base(), {{L"$du.dir", L"C:\\layout\\"}, {L"$du.id", L"du.layout"},
                                   {L"Props", L"INSTALLDIR=\"C:\\Program Files\\Maker\\Layout\" CommonFilesFolder=C:\\Common"}});
    ActionRun run = runAction(&InstallDUBundle, arguments);
    ASSERT_EQ(run.result, 0);
    const fs::path installed = drive() / "Program Files" / "Maker" / "Layout";
    EXPECT_TRUE(fs::exists(installed / "readme.txt"));
    EXPECT_TRUE(fs::exists(installed / "conf" / "deep" / "deep.cfg"));
    EXPECT_TRUE(fs::exists(drive() / "Common" / "Maker Shared" / "shared.dat"));
    std::wstring keyPath;
    EXPECT_EQ(platform::msiGetComponentPath(L"{71111111-2222-3333-4444-555555555555}", L"{A1111111-0000-4000-8000-000000000002}", keyPath),
              platform::kMsiInstallStateLocal);
    EXPECT_EQ(keyPath, L"C:\\Program Files\\Maker\\Layout\\conf\\deep\\deep.cfg");

    run = runAction(&UnInstallDUBundle, with(arguments, {{L"Guid", L"71111111-2222-3333-4444-555555555555"}}));
    ASSERT_EQ(run.result, 0);
    EXPECT_FALSE(fs::exists(installed));
    // The Common folder did not exist before the install, so the removal has to take away the
    // folders it created and not just the files in them.
    EXPECT_FALSE(fs::exists(drive() / "Common"));
    EXPECT_FALSE(fs::exists(drive() / "logs" / "UninstallDU-du.layout.log"));
}
