// RunExeTest.cpp — RunExe starting the test child from a folder of a temporary system root: its
// arguments, its exit code, a program that cannot start, and the thread's WOW64 redirection.
#include <zavrel/uncategorized/MachineActions.h>

#include "UncategorizedTestSupport.h"

#include <platform/Wow64Redirection.h>

#include <ScopedEnvironmentVariable.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using uncategorizedtest::runAction;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own root and no
// report. The child is placed under drives/c, the folder that stands for drive C:, which is why
// the tests can name it as C:\Tools\child.exe.
class RunExeAction : public testing::Test {
protected:
    void SetUp() override {
        uncategorizedtest::placeTool(drive(), "Tools/child.exe");
    }
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    fs::path report() const { return root_.path() / "child-report.txt"; }

    // Must stay declared before childOut_, whose initialiser reads root_.path(). Members are built
    // in declaration order and destroyed in reverse, so the folder also outlives the variable that
    // points into it.
    testsupport::TempSystemRoot root_;
    testsupport::ScopedEnvironmentVariable childOut_{"ZAVREL_TEST_CHILD_OUT", (root_.path() / "child-report.txt").c_str()};
};

}  // namespace

TEST_F(RunExeAction, RunsTheProgramAndWaitsWhateverItsExitCode) {
    // The quotes group two words into one argument and must not reach the child, which reports
    // three arguments. DisableWOW64Redirection and ProductObjectModel are left out on purpose: the
    // log then shows their names with nothing behind them.
    auto run = runAction(RunExe, {{L"CmdLine", L"C:\\Tools\\child.exe --exit=3 \"two words\" --token=s3cret"}, {L"HideWindows", L"1"}});
    ASSERT_EQ(run.result, 0) << run.context->all();
    EXPECT_EQ(testprograms::reportedArguments(report()), (std::vector<std::string>{"--exit=3", "two words", "--token=s3cret"}));
    // The child's exit code 3 ends up in a warning, while the action itself still returns 0.
    EXPECT_TRUE(run.context->logged(Severity::Warning, L"RunRedistProgram: return value 3")) << run.context->all();
    EXPECT_TRUE(run.context->logged(Severity::Info, L"RunExe: Get Hide:    1"));
    EXPECT_TRUE(run.context->logged(Severity::Info, L"RunExe: Get DisableWOW64Redirection: "));
    EXPECT_TRUE(run.context->logged(Severity::Info, L"RunExe: Get ProductObjectModel: "));
    EXPECT_FALSE(run.context->loggedContaining(L"s3cret")) << "the command line is not logged";
    // A count of 1 means the action kept no reference to its context after returning.
    EXPECT_EQ(run.useCountAfter, 1);
}

TEST_F(RunExeAction, AProgramThatCannotStartFailsTheAction) {
    // One command line names a program that does not exist, the other is empty. Both must end in
    // the same "could not be started" line and result 1.
    for (const wchar_t* commandLine : {L"C:\\Tools\\missing.exe --exit=0", L""}) {
        SCOPED_TRACE(platform::toUtf8(commandLine));
        auto run = runAction(RunExe, {{L"CmdLine", commandLine}});
        EXPECT_EQ(run.result, 1);
        EXPECT_TRUE(run.context->loggedContaining(L"RunExe: the program could not be started [error ")) << run.context->all();
        // The child writes this report when it runs, so its absence shows that nothing was
        // started.
        EXPECT_FALSE(fs::exists(report()));
    }
}

TEST_F(RunExeAction, RedirectionOffOnlyForA64BitProductAndBackOnAfterwards) {
    struct Case {
        const char* name;
        const char* machineBits;  // ZAVREL_OS_BITS
        const wchar_t* disable;
        const wchar_t* objectModel;
        const wchar_t* line;  // null: no redirection line
    };
    // Redirection goes off when DisableWOW64Redirection is exactly "1", the object model is "64"
    // and the switch itself works. "true" does not count as asking. In every row the program still
    // runs and the action returns 0, even where the switch fails or does not exist.
    const Case cases[] = {
        {"asked for a 64-bit product", "64", L"1", L"64", L"RunExe: Successfully disabled WOW64 redirection"},
        {"a 32-bit product", "64", L"1", L"32", L"RunExe: WOW64 redirection is enabled"},
        {"a neutral product", "64", L"1", L"nu", L"RunExe: WOW64 redirection is enabled"},
        {"not asked", "64", L"true", L"64", L"RunExe: WOW64 redirection is enabled"},
        {"the switch fails on a 32-bit Windows", "32", L"1", L"64", L"RunExe: WOW64 redirection is enabled"},
        {"a Windows without the switches", "missing", L"1", L"64", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case sets its own machine kind and the setting
        // ends with the case.
        testsupport::ScopedEnvironmentVariable machine("ZAVREL_OS_BITS", c.machineBits);
        auto run = runAction(RunExe, {{L"CmdLine", L"C:\\Tools\\child.exe"},
                                      {L"DisableWOW64Redirection", c.disable},
                                      {L"ProductObjectModel", c.objectModel}});
        EXPECT_EQ(run.result, 0) << run.context->all();
        if (c.line != nullptr) {
            EXPECT_TRUE(run.context->logged(Severity::Info, c.line)) << run.context->all();
        } else {
            EXPECT_FALSE(run.context->loggedContaining(L"WOW64 redirection")) << run.context->all();
        }
        EXPECT_FALSE(platform::wow64RedirectionDisabled()) << "the thread's redirection is back on";
        EXPECT_TRUE(run.context->loggedContaining(L"RunRedistProgram: return value 0"));
    }
}
