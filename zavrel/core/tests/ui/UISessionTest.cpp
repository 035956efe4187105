// UISessionTest.cpp — the UI session's progress page: which library is bound, which calls
// cross to the session's thread, and the silent monitor that stands in when none can be bound.
#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/ui/UISession.h>

#include <platform/MessageBox.h>
#include <platform/ThreadMessages.h>

#include <zavrel/shared/StringConversion.h>

#include "HeadlessUITestSupport.h"

#include <gtest/gtest.h>

namespace {

using headlessui::HeadlessMachine;
using headlessui::SplitCall;
namespace fs = std::filesystem;

ProgressMonitorArguments MonitorArguments() {
    ProgressMonitorArguments arguments;
    arguments.engineFolder = L"C:\\engine\\";
    arguments.uiBinaryFolder = headlessui::kBinaryFolder;
    arguments.title = L"title";
    arguments.uiResourceFolder = L"res";
    arguments.billboardFile = L"board";
    arguments.cancelButtonText = L"button";
    arguments.cancelCaption = L"caption";
    arguments.cancelAndResumeText = L"resume";
    arguments.cancelMessage = L"message";
    arguments.cancelAndExitText = L"exit";
    return arguments;
}

class UISessionTest : public ::testing::Test {
protected:
    HeadlessMachine machine{false};
};

// The engine thread drives the progress; only making and removing the window cross to the
// session's thread, and they are done before the calls return.
TEST_F(UISessionTest, OnlyWindowCreationAndRemovalCrossToTheSessionThread) {
    machine.installLibrary("Frollin.dll");
    machine.script("[progress]\ncanceled true\n");
    const auto session = CreateMFCUISession(false);
    ASSERT_EQ(session->Start(), 0);
    const auto monitor = session->CreateProgressMonitor(MonitorArguments(), 1);
    monitor->beginTask(L"Installing", 100);
    monitor->worked(30);
    monitor->subTask(L"Copying");
    EXPECT_EQ(monitor->remainingWork(), 70);
    EXPECT_TRUE(monitor->isCanceled());
    monitor->done();
    EXPECT_FALSE(session->ProgressMonitorClosed());
    EXPECT_EQ(session->Stop(), 0);

    const std::string engine = std::to_string(platform::currentThreadId());
    const auto calls = machine.calls();
    ASSERT_EQ(calls.size(), 5u);
    // The eight texts in the factory's order: the cancel message before the resume text.
    EXPECT_EQ(calls[0], engine + " GetProgressMonitor style=1 title|res|board|button|caption|message|resume|exit");
    const std::string ui = SplitCall(calls[1]).first;
    EXPECT_NE(ui, engine);
    EXPECT_EQ(calls[1], ui + " beginTask Installing 100");
    EXPECT_EQ(calls[2], engine + " worked 30");
    EXPECT_EQ(calls[3], engine + " subTask Copying");
    EXPECT_EQ(calls[4], ui + " done ");
    EXPECT_TRUE(machine.log().contains("UI thread has terminated properly"));
}

// A progress call that fails on the session's thread fails the caller's call, as it would on
// the caller's own thread; the session's thread lives on and stops when asked.
TEST_F(UISessionTest, AFailureOnTheSessionThreadReachesTheWaitingCaller) {
    machine.installLibrary("Frollin.dll");
    machine.script("[progress]\nfail beginTask\n");
    const auto session = CreateMFCUISession(false);
    ASSERT_EQ(session->Start(), 0);
    const auto monitor = session->CreateProgressMonitor(MonitorArguments(), 1);
    EXPECT_THROW(monitor->beginTask(L"Installing", 100), std::runtime_error);
    monitor->done();
    EXPECT_EQ(session->Stop(), 0);
    const auto calls = machine.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(SplitCall(calls[2]).second, "done ");
}

TEST_F(UISessionTest, ProgressLibraryIsFrollinWhenItsFileIsThereElseOxbel) {
    const struct {
        const char* name;
        bool frollin, frollinHasEntry, oxbel;
        bool bound;  // the headless page's monitor, else the silent one
        const char* library;  // the library whose binding failed, "" when bound
    } cases[] = {
        {"Frollin", true, true, true, true, ""},
        {"only Oxbel", false, false, true, true, ""},
        {"Frollin without the entry: Oxbel is not tried", true, false, true, false, "Frollin.dll"},
        {"neither", false, false, false, false, "Oxbel.dll"},
    };
    int folderNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case: a library once loaded stays loaded, under its path.
        ProgressMonitorArguments arguments = MonitorArguments();
        arguments.uiBinaryFolder = L"C:\\ui\\case" + std::to_wstring(++folderNumber) + L"\\";
        const fs::path bin = HeadlessMachine::hostFolder(arguments.uiBinaryFolder);
        fs::create_directories(bin);
        const auto install = [&](const char* name, bool withEntry) {
            fs::copy_file(withEntry ? testprograms::buildFolder() / "libZavrelHeadlessPages.so"
                                    : testprograms::testLibrary(),
                          bin / name);
        };
        if (c.frollin) install("libFrollin.so", c.frollinHasEntry);
        if (c.oxbel) install("libOxbel.so", true);
        testsupport::LogCapture log(machine.root());

        const auto monitor = BindProgressMonitor(false, arguments, 0);
        ASSERT_NE(monitor, nullptr);
        monitor->beginTask(L"Task", 10);
        monitor->worked(4);
        EXPECT_EQ(monitor->remainingWork(), 6);
        const auto calls = machine.calls();
        EXPECT_EQ(calls.size(), c.bound ? 3u : 0u);
        EXPECT_TRUE(log.contains("Getting progress monitor from UI library"));
        if (!c.bound) {
            // The run goes on with the silent monitor, which logs the progress instead.
            EXPECT_TRUE(log.contains("GetProgressMonitor found that functionPointer == NULL"));
            EXPECT_TRUE(log.contains("No progress page in " + PocoWrapper::toNarrow(arguments.uiBinaryFolder) +
                                     c.library));
            EXPECT_TRUE(log.contains("Task"));
        }
    }
}

TEST_F(UISessionTest, SilentSessionWrapsTheSilentMonitorAndLoadsNoLibrary) {
    machine.installLibrary("Frollin.dll");
    const auto session = CreateMFCUISession(true);
    session->Start();
    const auto monitor = session->CreateProgressMonitor(MonitorArguments(), 0);
    monitor->beginTask(L"Quietly", 2);
    monitor->worked(1);
    monitor->done();
    session->Stop();
    EXPECT_TRUE(machine.calls().empty());
    EXPECT_FALSE(machine.log().contains("functionPointer == NULL"));
}

// The box-showing provider asks the scripted user on the calling thread through a session made
// for the one box: no UI thread is needed before or after it.
TEST_F(UISessionTest, MessageBoxNeedsNoStartedSession) {
    MessageDialogOptions options;
    options.SetTitle(L"Tally");
    options.SetMessage(L"Reboot now?");
    options.SetType(1);
    options.SetValues({L"Yes", L"No"});
    options.SetDefaultValue(1);
    const struct {
        const char* pressed;
        int answer;
    } cases[] = {{"", 1}, {"0", 0}, {"-1", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        testsupport::ScopedEnvironmentVariable user(platform::kMessageBoxAnswerVariable, c.pressed);
        EXPECT_EQ(CreateMFCUISession(false)->ShowMessageBox(options), c.answer);
        EXPECT_EQ(GuiMessageDialogProvider().DisplayMessage(options), c.answer);
        EXPECT_EQ(SilentMessageDialogProvider().DisplayMessage(options), 1) << "the silent provider asks nobody";
    }
}

TEST(UISessionDeathTest, StoppingASessionThatNeverStartedIsAFatalAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CreateMFCUISession(false)->Stop(), "Assert\\(ret != 0\\)");
}

}  // namespace
