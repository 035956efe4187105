// CommandActionsTest.cpp — the command actions with real child processes: masking, error blocks,
// retries, no-wait, the shell, environment settings for the child only, the exit code mapped to
// a property, and two actions at once.
#include <zavrel/setupcore/Sketto.h>

#include "CommandRunner.h"
#include "SkettoTestSupport.h"
#include "../../windows/tests/TivoltTestSupport.h"  // the engine's own action context

#include <platform/Environment.h>
#include <platform/Shell.h>
#include <platform/Utf8.h>

#include <TempSystemRoot.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

namespace fs = std::filesystem;
using skettotest::runAction;
using Args = std::map<std::wstring, std::wstring>;

// Runs the command entry points with a real child program and checks what the recording context
// holds afterwards. Most tests hand an argument map to runAction, which gives back the result and
// a context with the log lines, user errors and properties. The child's switches make it print
// text, exit with a code, sleep or write out its environment, so each test builds its behaviour
// into the command line. The trailing space in kChild lets switches be appended directly. Text
// comparisons are exact, so a changed log message, spacing included, fails here.
const std::wstring kChild = L"zavrel_test_child.exe ";

// Counts lines whose whole text equals the given one, whatever their severity; a line that merely
// contains the text does not count.
int countLines(const skettotest::RecordingContext& c, const std::wstring& text) {
    int n = 0;
    for (const auto& line : c.lines) n += line.second == text ? 1 : 0;
    return n;
}

// Joins the messages of every severity, so one search can prove that a text appears nowhere in the
// log.
std::wstring allLines(const skettotest::RecordingContext& c) {
    std::wstring all;
    for (const auto& line : c.lines) all += line.second + L"\n";
    return all;
}

class CommandActionsTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so files written under this root are not shared
    // between tests.
    testsupport::TempSystemRoot root;
};

TEST_F(CommandActionsTest, CommandLineIsShownOnlyAsAskedAndSecretsNowhere) {
    struct Case {
        const wchar_t* logCmdLine;
        const wchar_t* shown;
    };
    // The secret stands behind two different prefixes, so masking has to replace every occurrence
    // and not just the first.
    const std::wstring commandLine = kChild + L"--out=token=hunter2 --out=/p:hunter2";
    // "no" hides the whole line and "yes" shows it with just the secret replaced. Other text is
    // logged in place of the command line, and an empty value leaves nothing after the label.
    for (const Case& c : {Case{L"no", L"RunCommand: Get CmdLine: ********"},
                          Case{L"yes", L"RunCommand: Get CmdLine: zavrel_test_child.exe --out=token=******** --out=/p:********"},
                          Case{L"the setup tool", L"RunCommand: Get CmdLine: the setup tool"},
                          Case{L"", L"RunCommand: Get CmdLine: "}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.logCmdLine)));
        auto run = runAction(RunCommand, {{L"CmdLine", commandLine}, {L"LogCmdLine", c.logCmdLine}, {L"SensitiveData", L"hunter2"}});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.useCountAfter, 1);
        EXPECT_TRUE(run.context->logged(Severity::Info, c.shown)) << platform::toUtf8(allLines(*run.context));
        EXPECT_EQ(allLines(*run.context).find(L"hunter2"), std::wstring::npos);
        EXPECT_TRUE(run.context->loggedContaining(L"token=********"));  // the child's output, masked
        // With "no", even the program name must be missing from all lines, not only from the one
        // that announces the command line.
        if (std::wstring(c.logCmdLine) == L"no") {
            EXPECT_FALSE(run.context->loggedContaining(L"zavrel_test_child"));
        }
    }
}

TEST_F(CommandActionsTest, DeclaredSecretsOfTheEngineContextStayOutOfTheLog) {
    auto logger = std::make_shared<tivolttest::RecordingLogger>();
    std::shared_ptr<IActionContext> context = tivolttest::makeContextWithProperties(
        logger, {{L"CmdLine", kChild + L"--out=login=Pa55word --exit=1"}, {L"LogCmdLine", L"yes"}}, {{L"db.password", L"Pa55word"}},
        {{L"db.password", true}});
    // The child exits with 1 and the action still returns 0; the exit code shows up in the log
    // alone.
    EXPECT_EQ(RunCommand(context), 0);
    EXPECT_FALSE(logger->anyContains(L"Pa55word"));
    EXPECT_TRUE(logger->anyContains(L"login=********"));
    EXPECT_TRUE(logger->anyContains(L"RunRedistProgram: return value 1"));
}

TEST_F(CommandActionsTest, SwitchLinesAndWow64Lines) {
    struct Case {
        Args args;
        const wchar_t* wow64Line;
    };
    // Redirection is reported as disabled only when the switch is 1 and the object model is 64.
    // The same switch with model 32 gives the "enabled" line, as does leaving the switch out.
    const Case cases[] = {
        {{{L"DisableWOW64Redirection", L"1"}, {L"ProductObjectModel", L"64"}}, L"RunCommand: Successfully disabled WOW64 redirection"},
        {{{L"DisableWOW64Redirection", L"1"}, {L"ProductObjectModel", L"32"}}, L"RunCommand: WOW64 redirection is enabled"},
        {{{L"HideWindows", L"true"}}, L"RunCommand: WOW64 redirection is enabled"},
    };
    for (const auto& c : cases) {
        // The case is const, so its arguments are copied before CmdLine is added.
        Args args = c.args;
        args[L"CmdLine"] = kChild;
        auto run = runAction(RunCommand, args);
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.context->logged(Severity::Info, c.wow64Line));
        // The raw argument is logged: "true" in the third case, and nothing after the spaces in
        // the first two, where it is absent.
        EXPECT_TRUE(run.context->logged(Severity::Info, L"RunCommand: Get Hide:    " + (args.count(L"HideWindows") ? args[L"HideWindows"] : L"")));
        EXPECT_TRUE(run.context->logged(Severity::Info, L"RunCommand: UseShellExecute:    "));
    }
}

TEST_F(CommandActionsTest, ErrorBlocksBecomeUserErrors) {
    struct Case {
        const wchar_t* flagsText;
        std::int32_t flags;
        bool flagsError;
    };
    // Only "5" is taken as a number. Empty text and "x1" log an error and fall back to 0, but the
    // user error is still raised.
    for (const Case& c : {Case{L"5", 5, false}, Case{L"", 0, true}, Case{L"x1", 0, true}}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.flagsText)));
        // An error block runs from *#*_* to *_*#* and has three fields split by "|". The block on
        // standard output gives the texts "Disk full" and "Plein", its first field E42 being left
        // out. The one on standard error has only two fields and ends up as the "Malformed error."
        // line, which is why exactly one error is expected. "On" against "ON" meets the condition
        // because case is ignored.
        auto run = runAction(RunCommandConditional,
                             {{L"CmdLine", kChild + L"--out=a\\0*#*_*E42|Disk\\x20full|Plein\\0*_*#*b --err=\\0*#*_*E1|only\\0*_*#*"},
                              {L"UseErrorReporting", L"1"},
                              {L"ErrorReportingFlags", c.flagsText},
                              {L"ConditionPropertyToCheck", L"On"},
                              {L"PropertyValueCompareWith", L"ON"}});
        EXPECT_EQ(run.result, 0);
        ASSERT_EQ(run.context->errors.size(), 1u);
        EXPECT_EQ(run.context->errors[0].id, sketto::kChildErrorId);
        EXPECT_EQ(run.context->errors[0].texts, (std::vector<std::wstring>{L"Disk full", L"Plein"}));
        EXPECT_EQ(run.context->errors[0].flags, c.flags);
        // Comparing with flagsError checks both directions: the line must be there for bad flags
        // and absent for good ones.
        EXPECT_EQ(run.context->logged(Severity::Error, std::wstring(L"ErrorReportingFlags argument was not an integer. Got : ") + c.flagsText),
                  c.flagsError);
        EXPECT_TRUE(run.context->loggedContaining(L"Malformed error."));
    }
    // Without error reporting nothing is captured and no user error is raised.
    auto run = runAction(RunCommand, {{L"CmdLine", kChild + L"--out=\\0*#*_*E|m|l\\0*_*#*"}});
    EXPECT_TRUE(run.context->errors.empty());
}

TEST_F(CommandActionsTest, RetriesRunAFailingCommandAgainAndStopAtSuccess) {
    // An interval of 0 keeps the retries from slowing the test down.
    auto run = runAction(RunCommand, {{L"CmdLine", kChild + L"--exit=4"}, {L"MaxRetriesAllowed", L"2"}, {L"RetryInterval", L"0"}});
    EXPECT_EQ(run.result, 0);  // the command's own failure does not fail the step
    // Two retries come on top of the first run, so a command that keeps failing is started 1 + 2 =
    // 3 times.
    EXPECT_EQ(countLines(*run.context, L"RunRedistProgram: return value 4"), 3);
    // The waiting line counts the retries already made: [0] after the first run and [1] after the
    // second.
    EXPECT_EQ(countLines(*run.context,
                         L"RunCommand: Command returned result [4]. Retried [0] times. Will retry up to [2] times. Waiting for [0] seconds..."),
              1);
    EXPECT_TRUE(run.context->logged(Severity::Info,
                                    L"RunCommand: Command returned result [4]. Retried [1] times. Will retry up to [2] times. Waiting for [0] seconds..."));
    // A child without switches exits with 0, so the first run succeeds and no retry is announced.
    run = runAction(RunCommand, {{L"CmdLine", kChild}, {L"MaxRetriesAllowed", L"2"}, {L"RetryInterval", L"0"}});
    EXPECT_FALSE(run.context->loggedContaining(L"Command returned result"));
    // Retries belong to RunCommand only.
    run = runAction(RunRollBackCommand, {{L"RollBackCmdLine", kChild + L"--exit=4"}, {L"MaxRetriesAllowed", L"2"}, {L"RetryInterval", L"0"}});
    EXPECT_FALSE(run.context->loggedContaining(L"Command returned result"));
}

TEST_F(CommandActionsTest, CommandThatCannotStartFailsTheStep) {
    // A command that cannot be started returns 1, unlike one that starts and exits with a failure
    // code, which returns 0. Both entries get the same map; WriteProperty and Default are there
    // for RunCommandAndSetProperty.
    for (const auto entry : {RunCommand, RunCommandAndSetProperty}) {
        auto run = runAction(entry, {{L"CmdLine", L"C:\\Missing\\tool.exe /s"}, {L"WriteProperty", L"P"}, {L"Default", L"none"}});
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->logged(Severity::Error, L"RunRedistProgram: failed: 2"));
    }
}

TEST_F(CommandActionsTest, SkippedCommands) {
    struct Case {
        skettotest::ActionEntry entry;
        Args args;
        const wchar_t* line;
    };
    // "Repair" is skipped although "repair" is listed, so the transaction kind is compared with
    // case. With DUInstallAction set to REPAIR, the filled CmdLine is not used and the command
    // counts as empty. RunCommandConditional without arguments reports the empty command line, not
    // an unmet condition.
    const Case cases[] = {
        {RunCommand, {{L"RunOnDuAction", L"install|repair"}, {L"$du$action", L"uninstall"}, {L"CmdLine", kChild}},
         L"Skipping action for the following kind of DU transaction: uninstall (run for: install|repair)"},
        {RunCommand, {{L"RunOnDuAction", L"install|repair"}, {L"$du$action", L"Repair"}, {L"CmdLine", kChild}},
         L"Skipping action for the following kind of DU transaction: Repair (run for: install|repair)"},
        {RunRollBackCommand, {}, L"No rollback cmdline defined for this action, skipping."},
        {RunCommandOnNormalAndRepair, {{L"CmdLine", kChild}, {L"DUInstallAction", L"REPAIR"}}, L"[RunCommandOnNormalAndRepair] Empty sCmdLine"},
        {RunCommandConditional, {{L"CmdLine", kChild}, {L"ConditionPropertyToCheck", L"a"}, {L"PropertyValueCompareWith", L"b"}},
         L"[RunCommandConditional] Condition unmet. CmdLine skipped."},
        {RunCommandConditional, {}, L"[RunCommandConditional] Empty sCmdLine"},
        {RunCommandAndSetProperty, {}, L"[RunCommandAndSetProperty] Empty sCmdLine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.line));
        auto run = runAction(c.entry, c.args);
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(run.context->logged(Severity::Info, c.line));
        // Each launch attempt logs a RunRedistProgram line, so its absence shows that no child was
        // started.
        EXPECT_FALSE(run.context->loggedContaining(L"RunRedistProgram"));
    }
    // The counterpart to the skipped cases: the exact spelling "repair" is in the list, and the
    // command runs.
    auto run = runAction(RunCommand, {{L"RunOnDuAction", L"install|repair"}, {L"$du$action", L"repair"}, {L"CmdLine", kChild}});
    EXPECT_TRUE(run.context->loggedContaining(L"RunRedistProgram: return value 0"));
}

TEST_F(CommandActionsTest, ExitCodeChoosesThePropertyValue) {
    struct Case {
        const wchar_t* exit;
        const wchar_t* codes;
        const wchar_t* values;
        const wchar_t* expected;
    };
    // Codes and values pair up by position. Exit code 201 is the second entry of "0; 201 ;1", with
    // the spaces ignored, and picks the second value, "reboot". Exit code 2 is not listed and
    // gives the default.
    const Case cases[] = {
        {L"201", L"0; 201 ;1", L"ok;reboot;failed", L"reboot"},
        {L"2", L"0; 201 ;1", L"ok;reboot;failed", L"fallback"},
        {L"0", L"0;1;", L"a;b;c", L"a"},
        {L"1", L"0;1", L"only", L"fallback"},  // no value at the matching position
        {L"3", L"x;3", L"a;b", L"b"},          // a code that is no number never matches
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(c.exit) + L" in " + c.codes));
        auto run = runAction(RunCommandAndSetProperty, {{L"CmdLine", kChild + L"--exit=" + c.exit},
                                                        {L"WriteProperty", L"Outcome"},
                                                        {L"Default", L"fallback"},
                                                        {L"ReturnCodesSet", c.codes},
                                                        {L"ValuesSet", c.values}});
        EXPECT_EQ(run.result, 0);
        // operator[] yields an empty string for a property that was never written, which fails the
        // comparison since no expected value is empty.
        EXPECT_EQ(run.context->properties[L"Outcome"], c.expected);
    }
    auto run = runAction(RunCommandAndSetProperty, {{L"CmdLine", kChild}, {L"WriteProperty", L"P"}, {L"ReturnCodesSet", L"0;1;"}});
    // Just one of the two index lines may appear, so the search must not log both positions for
    // one exit code.
    EXPECT_EQ(countLines(*run.context, L"[RunCommandAndSetProperty] i = 0") + countLines(*run.context, L"[RunCommandAndSetProperty] i = 1"), 1);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"[RunCommandAndSetProperty] wDefault  = "));
}

TEST_F(CommandActionsTest, EnvironmentSettingsReachTheChildOnly) {
    const fs::path envFile = root.path() / "env.txt";
    // Read before the run, because it serves both to build the PATH expected in the child and to
    // show that this process keeps its own.
    const std::wstring path = platform::getEnvironmentVariable(L"PATH").value_or(L"");
    // "=" sets a variable and "+" puts text in front of the present value. "bad" has no operator,
    // while CP44_X and CP44_Y have theirs twice; those entries are dropped without failing the
    // action.
    auto run = runAction(RunCommand, {{L"CmdLine", kChild + L"--env-to=" + envFile.wstring()},
                                      {L"EnvSettings", L"CP44_A=1|PATH+C:\\Tools;|bad|CP44_X=1=2|CP44_Y+a+b"}});
    EXPECT_EQ(run.result, 0);
    const std::string env = testsupport::readFile(envFile);
    // The line breaks on both sides make this match a whole entry, so a value such as 12 would not
    // pass for 1.
    EXPECT_NE(env.find("\nCP44_A=1\n"), std::string::npos);
    EXPECT_NE(env.find("\nPATH=C:\\Tools;" + platform::toUtf8(path) + "\n"), std::string::npos);
    EXPECT_EQ(env.find("CP44_X"), std::string::npos);
    EXPECT_EQ(env.find("CP44_Y"), std::string::npos);
    EXPECT_TRUE(run.context->logged(Severity::Info, L"Settting local environment before creating the process"));
    EXPECT_TRUE(run.context->logged(Severity::Info, L"  GOING TO SET CP44_A = [1]"));
    EXPECT_EQ(std::getenv("CP44_A"), nullptr);
    EXPECT_EQ(platform::getEnvironmentVariable(L"PATH"), path);

    // The first four characters of PATH are already in it, so adding them again must change
    // nothing and say so.
    run = runAction(RunCommand, {{L"CmdLine", kChild}, {L"EnvSettings", L"PATH+" + path.substr(0, 4)}});
    EXPECT_TRUE(run.context->logged(Severity::Info, L"  NO ACTION IS TAKEN BECAUSE [" + path.substr(0, 4) + L"] IS ALREADY IN [" + path + L"]"));
}

// Unlike EnvSettings, this call changes the test's own process, so the variable is removed at the
// end to keep it from later tests.
TEST_F(CommandActionsTest, SetProcessEnvironmentVariableChangesTheProcess) {
    auto context = std::make_shared<skettotest::RecordingContext>();
    ASSERT_TRUE(sketto::SetProcessEnvironmentVariable(context, L"CP44_P", L"b", false));
    // The last argument asks for the text to go in front: "a;" before "b" gives "a;b". The
    // separator comes from the caller's value.
    ASSERT_TRUE(sketto::SetProcessEnvironmentVariable(context, L"CP44_P", L"a;", true));
    EXPECT_EQ(platform::getEnvironmentVariable(L"CP44_P"), L"a;b");
    EXPECT_TRUE(context->logged(Severity::Info, L"  EXISTING     CP44_P = [b]"));
    EXPECT_FALSE(sketto::SetProcessEnvironmentVariable(context, L"", L"v", false));
    EXPECT_TRUE(context->logged(Severity::Error, L"SetEnvironmentVariable failed (87)\n"));
    (void)platform::unsetEnvironmentVariable(L"CP44_P");
}

TEST_F(CommandActionsTest, NoWaitStartsOnceAndReturns) {
    const auto before = std::chrono::steady_clock::now();
    auto run = runAction(RunCommand, {{L"CmdLine", kChild + L"--sleep=3000"}, {L"NoWaiting", L"TRUE"}, {L"MaxRetriesAllowed", L"3"},
                                      {L"RetryInterval", L"1"}});
    EXPECT_EQ(run.result, 0);
    // The child sleeps for three seconds, so returning in under two proves that the action did not
    // wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_FALSE(run.context->loggedContaining(L"Command returned result"));
}

TEST_F(CommandActionsTest, ShellLaunchGoesToTheShellRecorder) {
    // The first target must exist on the simulated C: drive, since the case with a missing file is
    // expected to return 1.
    testsupport::writeFile(root.path() / "drives" / "c" / "Docs" / "read me.txt", "x");
    struct Case {
        const wchar_t* hide;
        std::wstring target;
        int show;
        std::int32_t result;
    };
    // Only HideWindows "1" gives show command 2; "true" and an empty value both give 1.
    for (const Case& c : {Case{L"1", L"C:\\Docs\\read me.txt", 2, 0}, Case{L"true", L"https://example.test/pw=s3", 1, 0},
                          Case{L"", L"C:\\Docs\\missing.txt", 1, 1}}) {
        SCOPED_TRACE(platform::toUtf8(c.target));
        // The recorder keeps launches from earlier cases, so it is emptied for the count of one to
        // hold.
        platform::clearShellLaunches();
        auto run = runAction(RunCommand, {{L"CmdLine", c.target}, {L"UseShellExecute", L"Yes"}, {L"HideWindows", c.hide},
                                          {L"SensitiveData", L"s3"}, {L"LogCmdLine", L"yes"}});
        EXPECT_EQ(run.result, c.result);
        const auto launches = platform::shellLaunches();
        ASSERT_EQ(launches.size(), 1u);
        // The shell must receive the real target, secret included; masking applies to the log
        // alone.
        EXPECT_EQ(launches[0].target, c.target);
        EXPECT_EQ(launches[0].showCommand, c.show);
        EXPECT_FALSE(run.context->loggedContaining(L"pw=s3"));
        EXPECT_TRUE(run.context->loggedContaining(L"UseShellExecute: " + c.target.substr(0, 8)));
    }
}

TEST_F(CommandActionsTest, TwoActionsAtOnceKeepTheirOwnEnvironment) {
    const fs::path fileA = root.path() / "a.txt";
    const fs::path fileB = root.path() / "b.txt";
    skettotest::ActionRun runA, runB;
    // Both children sleep for 200 ms so that the two actions overlap while using the same variable
    // with different values. Setting it in the shared process could hand one child the other's
    // value.
    std::thread a([&] {
        runA = runAction(RunCommand, {{L"CmdLine", kChild + L"--sleep=200 --env-to=" + fileA.wstring()}, {L"EnvSettings", L"CP44_WHO=a"}});
    });
    std::thread b([&] {
        runB = runAction(RunCommand, {{L"CmdLine", kChild + L"--sleep=200 --env-to=" + fileB.wstring()}, {L"EnvSettings", L"CP44_WHO=b"}});
    });
    a.join();
    b.join();
    // The results are read only after both joins, so the threads no longer write to them.
    EXPECT_EQ(runA.result, 0);
    EXPECT_EQ(runB.result, 0);
    EXPECT_NE(testsupport::readFile(fileA).find("\nCP44_WHO=a\n"), std::string::npos);
    EXPECT_NE(testsupport::readFile(fileB).find("\nCP44_WHO=b\n"), std::string::npos);
    EXPECT_EQ(std::getenv("CP44_WHO"), nullptr);
}

}  // namespace
