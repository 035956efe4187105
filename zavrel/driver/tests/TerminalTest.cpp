// TerminalTest.cpp — what a run shows at its terminal, written into a string stream: the bar
// redrawn in place on a terminal and plain percentage lines elsewhere, log warnings and errors
// kept clear of the bar, the questions a silent run answers by itself, the echo of the whole
// log, and the closing summary (left to the installed engine after a hand-over).
#include <zavrel/driver/RunEngine.h>
#include <zavrel/driver/Terminal.h>

#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/ui/MessageDialogOptions.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/shared/InstallLog.h>

#include <OutputCapture.h>
#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

/// A monitor that records what reaches it, so the test sees that every call is passed on.
class RecordingMonitor final : public IProgressMonitor {
public:
    std::vector<std::string> calls;
    void beginTask(const std::wstring&, int total) override { calls.push_back("begin " + std::to_string(total)); }
    int remainingWork() override { return 7; }
    void worked(int units) override { calls.push_back("worked " + std::to_string(units)); }
    void done() override { calls.push_back("done"); }
    void setTaskName(const std::wstring&) override { calls.push_back("task"); }
    void subTask(const std::wstring&) override { calls.push_back("subtask"); }
    bool isCanceled() override { return canceled; }
    void setCanceled(bool value) override { canceled = value; }
    void enableCancel(bool) override { calls.push_back("enableCancel"); }
    bool canceled = false;
};

MessageDialogOptions messageOptions(const std::wstring& title, const std::wstring& text, MessageDialogType type,
                                    std::vector<std::wstring> values) {
    MessageDialogOptions options;
    options.SetTitle(title);
    options.SetMessage(text);
    options.SetType(type);
    options.SetValues(std::move(values));
    return options;
}

/// Answers every message with a fixed choice.
class FixedAnswer final : public IMessageDialogProvider {
public:
    explicit FixedAnswer(int answer) : answer_(answer) {}
    int DisplayMessage(const IMessageDialogOptions&) override { return answer_; }

private:
    int answer_;
};

class TerminalTest : public ::testing::Test {
protected:
    void start(bool echoLog, bool redraw) { terminal::Start(terminal::Settings{echoLog, redraw}, out); }
    void TearDown() override {
        terminal::Stop();
        InstallLog::close();
    }

    testsupport::TempSystemRoot root;
    std::ostringstream out;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// On a terminal the bar is redrawn in place (carriage return, no line end) as the work and the
// step names change, a log warning is written on a line of its own and the bar drawn again
// below it, and the end of the progress closes the bar with 100 % and its line end.
TEST_F(TerminalTest, OnATerminalTheBarIsRedrawnAndLogLinesStayClearOfIt) {
    start(false, true);
    auto recording = std::make_shared<RecordingMonitor>();
    const auto monitor = terminal::ShowProgress(recording);
    monitor->beginTask(L"Installing", 200);
    monitor->subTask(L"a step with a much longer name than the next one");
    monitor->subTask(L"reports.server-4.0-core-64");
    monitor->worked(100);
    InstallLog::Warn("disk nearly full");
    monitor->worked(100);
    monitor->done();
    const std::string shown = out.str();

    EXPECT_TRUE(contains(shown, "\r[..............................]   0%  Installing")) << shown;
    // A shorter name after a longer one blanks out the longer one's end.
    const std::string shorter = "\r[..............................]   0%  Installing: reports.server-4.0-core-64";
    const auto redrawn = shown.find(shorter);
    ASSERT_NE(redrawn, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(redrawn + shorter.size(), 3), "  \r") << shown;
    EXPECT_TRUE(contains(shown, "\r[###############...............]  50%  Installing: reports.server-4.0-core-64"))
        << shown;
    const auto warning = shown.find("Warning: disk nearly full\n");
    ASSERT_NE(warning, std::string::npos) << shown;
    // The bar was blanked out before the warning (the line starts afresh after a carriage
    // return) and is drawn again after it.
    ASSERT_GT(warning, 0u);
    EXPECT_EQ(shown[warning - 1], '\r') << shown;
    EXPECT_NE(shown.find("\r[###############...............]  50%", warning), std::string::npos) << shown;
    EXPECT_TRUE(contains(shown, "\r[##############################] 100%  Installing: reports.server-4.0-core-64\n"))
        << shown;
    EXPECT_EQ(recording->calls,
              (std::vector<std::string>{"begin 200", "subtask", "subtask", "worked 100", "worked 100", "done"}));
    EXPECT_EQ(monitor->remainingWork(), 7);
}

// Into a file or a pipe there is no bar: one line per tenth of the work, each once, whatever
// the number of small steps, and none after the progress ended.
TEST_F(TerminalTest, WithoutATerminalProgressIsOneLinePerTenth) {
    start(false, false);
    const auto monitor = terminal::ShowProgress(std::make_shared<RecordingMonitor>());
    monitor->beginTask(L"Installing", 1000);
    monitor->setTaskName(L"Caching");
    for (int i = 0; i < 250; ++i) monitor->worked(1);
    monitor->subTask(L"reports.common-4.0-core-nu");
    monitor->worked(750);
    terminal::EndProgress();
    monitor->worked(10);
    const std::string shown = out.str();
    EXPECT_EQ(shown,
              "Progress: 0%  Installing\nProgress: 10%  Caching\nProgress: 20%  Caching\n"
              "Progress: 100%  Caching: reports.common-4.0-core-nu\n");
    EXPECT_FALSE(contains(shown, "\r")) << shown;
}

// The terse terminal shows the phase lines and the log's warnings and errors, never its other
// lines; the echo shows the whole log (on standard error, as the log's console target always
// did) and leaves the phase lines out, since the log says it all.
TEST_F(TerminalTest, PhasesAndLogLinesByMode) {
    start(false, false);
    terminal::Phase(L"Installing the product.");
    InstallLog::Info("a detail");
    InstallLog::Error("it broke");
    EXPECT_EQ(out.str(), "Installing the product.\nError: it broke\n");

    terminal::Stop();
    InstallLog::close();
    out.str("");
    testsupport::OutputCapture errors(testsupport::OutputCapture::StandardError);
    start(true, false);
    terminal::Phase(L"Installing the product.");
    InstallLog::Info("a detail");
    InstallLog::close();
    // After the log's targets were closed (the log moved) the echo is attached again.
    terminal::AttachLog();
    InstallLog::Info("after the move");
    const std::string echoed = errors.finish();
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(contains(echoed, "a detail\n")) << echoed;
    EXPECT_TRUE(contains(echoed, "after the move\n")) << echoed;
}

// A silent run answers its questions by itself; the terminal shows each notice and question
// with the answer taken. Warnings and errors are left to the log's own lines.
TEST_F(TerminalTest, ASilentRunsQuestionsAreShownWithTheirAnswer) {
    start(false, false);
    const auto provider = terminal::ShowMessages(std::make_shared<FixedAnswer>(1));
    const auto question = messageOptions(L"Restart required", L"Restart now?", 3, {L"Yes", L"No"});
    const auto notice = messageOptions(L"", L"The product's files are cached.", 0, {L"OK"});
    const auto error = messageOptions(L"Error", L"It broke.", 2, {L"OK"});
    EXPECT_EQ(provider->DisplayMessage(question), 1);
    EXPECT_EQ(provider->DisplayMessage(notice), 1);
    EXPECT_EQ(provider->DisplayMessage(error), 1);
    EXPECT_EQ(out.str(),
              "Message: Restart required: Restart now? (answered: No)\n"
              "Message: The product's files are cached.\n");
}

// The summary names the product, its version, the install folder, the log file (also as the
// host path to open), the error and warning lines the run logged and the exit code with its
// meaning; after a hand-over it is the installed engine's to show, so none is written here.
TEST_F(TerminalTest, TheSummaryTellsWhatARunDidUnlessItHandedOver) {
    start(false, false);
    terminal::NoteProduct(L"Quenex Reports", L"quenex.reports-4.0-core-nu", L"4.0.1.0");
    terminal::NoteInstallFolder(L"C:\\Program Files\\Quenex Vormil\\Reports\\");
    terminal::NoteLogFile(L"C:\\logs\\zavrel.log");
    InstallLog::Error("one");
    InstallLog::Warn("two");
    InstallLog::Error("three");
    terminal::Summary(kExitCompleted);
    const std::string shown = out.str();
    EXPECT_TRUE(contains(shown, "  Product:        Quenex Reports (quenex.reports-4.0-core-nu)\n")) << shown;
    EXPECT_TRUE(contains(shown, "  Version:        4.0.1.0\n")) << shown;
    EXPECT_TRUE(contains(shown, "  Install folder: C:\\Program Files\\Quenex Vormil\\Reports\\\n")) << shown;
    EXPECT_TRUE(contains(shown, "  Log file:       C:\\logs\\zavrel.log\n                  " +
                                    (root.path() / "drives/c/logs/zavrel.log").string() + "\n"))
        << shown;
    EXPECT_TRUE(contains(shown, "  Logged:         2 error line(s), 1 warning line(s)\n")) << shown;
    EXPECT_TRUE(contains(shown, "  Exit code:      0 (the run completed)\n")) << shown;

    out.str("");
    terminal::NoteHandOver();
    terminal::Summary(kExitError);
    EXPECT_EQ(out.str(), "");
}

TEST_F(TerminalTest, EveryExitCodeOfTheEngineHasItsMeaning) {
    struct Case {
        int code;
        const wchar_t* meaning;
    };
    const Case cases[] = {
        {kExitCompleted, L"the run completed"},
        {kExitError, L"the run ended on an error; the log says which"},
        {kExitCancelled, L"the run was cancelled"},
        {kExitCompletedWithFailedActions, L"the run completed, but some of its actions failed; the log names them"},
        {kExitException, L"an unexpected exception ended the run; the log says which"},
        {42, L"not a code of this engine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(terminal::ExitCodeMeaning(c.code), c.meaning);
    }
}
