// CommandRunnerActionsTest.cpp — the command runners run by the native action executor, in the
// engine and in the agent, on the real test child: return codes, captured output, value maps,
// the refusals, no shell between the command line and the program, hidden values masked.
#include <product/plenko/Plenko.h>

#include "PlenkoTestSupport.h"

#include <zavrel/executors/Kelvash.h>

#include <platform/Utf8.h>

#include <ActionLibraryInExecutor.h>
#include <ScopedEnvironmentVariable.h>
#include <ShortAgentWaits.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using actiontest::RecordingContext;
using testsupport::ScopedEnvironmentVariable;

namespace {

using Arguments = std::map<std::wstring, std::wstring>;
// Runs the command-running actions against a child program inside a temporary system root and
// checks what comes back. The fixture lays out the libraries and the child, and its run function
// sends one action through the executor and returns the recording context. A test then compares
// the action's result, the properties written, the lines logged and, where arguments matter, the
// report the child wrote. That report outlives a single run within a test, so tests that look at
// it after several runs remove it first.
constexpr const wchar_t* kChild = L"C:\\tools\\child.exe";

// GoogleTest builds a new fixture for each test, so no files or reports pass from one test to the
// next; runs inside the same test do share them.
class PlenkoCommandRunners : public ::testing::Test {
protected:
    void SetUp() override {
        actiontest::layOutActionLibrary(drive(), {"libPlenko.so", "libTivolt.so", "libNembra.so", "libMorvane.so", "libzavrel_platform.so"});
        fs::create_directories(drive() / "tools");
        // The copy is named without an extension although kChild says child.exe: the platform also
        // takes a name ending in ".exe" for the host program without it.
        fs::copy_file(testprograms::childProgram(), drive() / "tools" / "child");
    }
    // Drive C: of the Windows paths lies here below the temporary root, which is how C:\tools in
    // kChild reaches the tools folder made in SetUp.
    fs::path drive() const { return root_.path() / "drives" / "c"; }
    // Only a child that really started creates this file, so its absence shows that no command
    // ran.
    fs::path report() const { return root_.path() / "child-report"; }

    /// Runs the action through the executor, in the engine or in the agent process.
    static std::shared_ptr<RecordingContext> run(const wchar_t* entry, Arguments arguments, std::int32_t& result,
                                                 bool inEngine = true, std::vector<std::wstring> secrets = {}) {
        auto context = actiontest::executorContext(inEngine, std::move(arguments));
        // The hidden values must be on the context before the action starts, since the runners ask
        // it for them while they log.
        context->secrets = std::move(secrets);
        // The action's own result goes out through the reference, because the return value is
        // taken by the context. It says whether the action worked, not how the child exited.
        result = actiontest::runInExecutor(context, L"Plenko.dll", entry);
        return context;
    }

    // Must stay declared before report_: members are initialized in order of declaration, and
    // report_ calls report(), which reads the path of root_.
    testsupport::TempSystemRoot root_;
    testsupport::ShortAgentWaits waits_;
    // Tells the child where to write its report, for as long as the fixture lives.
    ScopedEnvironmentVariable report_{"ZAVREL_TEST_CHILD_OUT", report().c_str()};
};

// Adds no quoting, so a test that wants a blank inside an argument, or an empty argument, has to
// write the quotes itself.
std::wstring Cmd(const std::wstring& arguments) { return std::wstring(kChild) + L" " + arguments; }

}  // namespace

TEST_F(PlenkoCommandRunners, ReturnCodeAndOutputInTheEngineAndTheAgent) {
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        std::int32_t result = -1;
        auto context = run(L"RunCommandAndSetReturnCode", {{L"CmdLine", Cmd(L"--exit=3")}, {L"WriteProperty", L"RC"}}, result, inEngine);
        // The child exits with 3 and the action still answers 0: a non-zero exit code is an answer
        // to hand on, not a failure of the action.
        EXPECT_EQ(result, 0) << context->all();
        // The whole map is compared, so a property written in addition to RC would fail the test
        // too.
        EXPECT_EQ(context->properties, (Arguments{{L"RC", L"3"}}));
        EXPECT_TRUE(context->logged(Severity::Info, L"Command returned error code: 3")) << context->all();
        EXPECT_TRUE(context->logged(Severity::Info, L"Executing command: " + Cmd(L"--exit=3"))) << context->all();
        EXPECT_TRUE(context->logged(Severity::Info, L"ARG: --exit=3")) << context->all();

        // Standard output and error arrive in the one text, in the order the child wrote them.
        context = run(L"RunCommandAndCaptureOutput",
                      {{L"CmdLine", Cmd(L"--out=one\\n --err=two\\n --out=três\\n --exit=0")}, {L"WriteProperty", L"RC"}}, result,
                      inEngine);
        EXPECT_EQ(result, 0) << context->all();
        // The captured text goes to the fixed name RunCommandOutput, while WriteProperty names
        // only the property for the exit code. The "\\n" in the arguments reaches the child as a
        // backslash and an n and comes back as a line feed; the "ê" shows that text beyond ASCII
        // survives the way through the pipe.
        EXPECT_EQ(context->properties, (Arguments{{L"RunCommandOutput", L"one\ntwo\ntrês\n"}, {L"RC", L"0"}}));
        EXPECT_TRUE(context->logged(Severity::Info, L"OUTPUT:one\ntwo\ntrês\n")) << context->all();
        EXPECT_TRUE(context->logged(Severity::Info, L"Command returned error code: 0"));
        EXPECT_TRUE(context->logged(Severity::Info, L"Command-line: " + Cmd(L"--out=one\\n --err=two\\n --out=três\\n --exit=0")))
            << context->all();
        EXPECT_TRUE(context->logged(Severity::Info, L"About to launch")) << context->all();
        EXPECT_TRUE(context->logged(Severity::Info, L"Done launch")) << context->all();
    }
}

TEST_F(PlenkoCommandRunners, TheProgramGetsItsArgumentsNoShellRunsBetween) {
    // Two parts of the command line would create this file if a shell read it: the ">" redirection
    // and the touch inside "$( )".
    const fs::path marker = root_.path() / "marker";
    const std::wstring commandLine =
        Cmd(L"\"a b;c\" & echo x > " + marker.wstring() + L" | $(touch " + marker.wstring() + L") \"\"");
    std::int32_t result = -1;
    const auto context = run(L"RunCommandAndSetReturnCode", {{L"CmdLine", commandLine}, {L"WriteProperty", L"RC"}}, result);
    EXPECT_EQ(result, 0) << context->all();
    EXPECT_FALSE(fs::exists(marker));
    // Splitting follows blanks and quotes only. The quoted "a b;c" stays one argument, the closing
    // "" is kept as an empty one, and "$(touch" parts from the path with its ")" at the blank
    // between them. The marker path stands unquoted, so a blank in it would change this list.
    const std::vector<std::string> expected = {"a b;c", "&", "echo", "x", ">", marker.string(), "|", "$(touch", marker.string() + ")", ""};
    EXPECT_EQ(testprograms::reportedArguments(report()), expected);
    EXPECT_TRUE(context->logged(Severity::Info, L"COMMAND: " + std::wstring(kChild)));
    EXPECT_TRUE(context->logged(Severity::Info, L"ARG: a b;c")) << context->all();
}

TEST_F(PlenkoCommandRunners, ReturnCodesMapToValuesOrTheDefault) {
    struct Case {
        const char* name;
        const wchar_t* codes;
        const wchar_t* values;
        const wchar_t* exit;
        const wchar_t* expected;
    };
    // Codes and values are paired by position, and a skipped code keeps its place: in "x;7" with
    // "no;yes", exit code 7 is the second entry and gives "yes". An empty value counts as found,
    // so exit code 0 with ";b" gives empty text and not the default.
    const Case cases[] = {
        {"blanks around a code", L"0; 1 ;2", L"a;b;c", L"1", L"b"},
        {"no entry: default", L"0; 1 ;2", L"a;b;c", L"5", L"dflt"},
        {"the first of two equal codes", L"4;4", L"first;second", L"4", L"first"},
        {"an entry that is no number is skipped", L"x;7", L"no;yes", L"7", L"yes"},
        {"a trailing blank adds an empty entry", L"0;1; ", L"a;b; ", L"0", L"a"},
        {"an empty value is a value", L"0;1", L";b", L"0", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t result = -1;
        const auto context = run(L"RunCommandAndSetProperty",
                                 {{L"CmdLine", Cmd(std::wstring(L"--exit=") + c.exit)},
                                  {L"WriteProperty", L"ANSWER"},
                                  {L"Default", L"dflt"},
                                  {L"ReturnCodesSet", c.codes},
                                  {L"ValuesSet", c.values}},
                                 result);
        EXPECT_EQ(result, 0) << context->all();
        EXPECT_EQ(context->properties, (Arguments{{L"ANSWER", c.expected}}));
    }
}

TEST_F(PlenkoCommandRunners, ACommandThatCannotRunFailsWithALineSayingWhy) {
    struct Case {
        const char* name;
        const wchar_t* entry;
        Arguments arguments;
        const wchar_t* line;
        Arguments properties;
    };
    // The plain runners write no property when they fail, whereas RunCommandAndSetProperty writes
    // its Default. In the last case the child exists and could run, but three codes against two
    // values are refused before it starts.
    const Case cases[] = {
        {"empty command line", L"RunCommandAndSetReturnCode", {{L"WriteProperty", L"RC"}}, L"CmdLine names no program to run.", {}},
        {"empty program", L"RunCommandAndCaptureOutput", {{L"CmdLine", L"\"\" --exit=0"}, {L"WriteProperty", L"RC"}},
         L"CmdLine names no program to run.", {}},
        {"missing program", L"RunCommandAndCaptureOutput", {{L"CmdLine", L"C:\\tools\\gone.exe -x"}, {L"WriteProperty", L"RC"}},
         L"The program could not be started: C:\\tools\\gone.exe (Windows error 2)", {}},
        {"missing program, mapped", L"RunCommandAndSetProperty",
         {{L"CmdLine", L"C:\\tools\\gone.exe"}, {L"WriteProperty", L"ANSWER"}, {L"Default", L"dflt"}, {L"ReturnCodesSet", L"0"}, {L"ValuesSet", L"ok"}},
         L"The program could not be started: C:\\tools\\gone.exe (Windows error 2)", {{L"ANSWER", L"dflt"}}},
        {"fewer values than codes", L"RunCommandAndSetProperty",
         {{L"CmdLine", Cmd(L"--exit=2")}, {L"WriteProperty", L"ANSWER"}, {L"Default", L"dflt"}, {L"ReturnCodesSet", L"0;1;2"}, {L"ValuesSet", L"a;b"}},
         L"[RunCommandAndSetProperty] ValuesSet has 2 values for the 3 codes of ReturnCodesSet: a;b", {{L"ANSWER", L"dflt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case might have left, so that the check at the end of the round
        // speaks for this case alone; removing a file that is not there is no error.
        fs::remove(report());
        std::int32_t result = -1;
        const auto context = run(c.entry, c.arguments, result);
        EXPECT_EQ(result, 1) << context->all();
        EXPECT_TRUE(context->logged(Severity::Error, c.line)) << context->all();
        // Each case lists the complete set of expected properties, so an empty list demands that
        // the failed action wrote nothing, not even RC.
        EXPECT_EQ(context->properties, c.properties);
        EXPECT_FALSE(fs::exists(report())) << "no command may have run";
    }
}

// Masking applies to the log only: the child and the properties must still get the real text. Each
// round checks both sides, since masking too early would break the command and masking too late
// would show the value.
TEST_F(PlenkoCommandRunners, HiddenValuesNeverReachALine) {
    // In the agent the runners ask the engine's context for its hidden values over the connection.
    for (const bool inEngine : {true, false}) {
        SCOPED_TRACE(inEngine ? "engine" : "agent");
        fs::remove(report());  // the child appends to it
        std::int32_t result = -1;
        const auto context = run(L"RunCommandAndCaptureOutput",
                                 {{L"CmdLine", Cmd(L"--user=admin --password=Pa55word --out=token:Pa55word")}, {L"WriteProperty", L"RC"}},
                                 result, inEngine, {L"Pa55word"});
        EXPECT_EQ(result, 0) << context->all();
        EXPECT_FALSE(context->loggedContaining(L"Pa55word")) << context->all();
        EXPECT_TRUE(context->logged(Severity::Info, L"ARG: --password=********")) << context->all();
        // The child prints the hidden value itself, so captured output has to be masked as well as
        // the command line it came from.
        EXPECT_TRUE(context->logged(Severity::Info, L"OUTPUT:token:********")) << context->all();
        // The program and the property get the real value.
        EXPECT_EQ(context->properties[L"RunCommandOutput"], L"token:Pa55word");
        const auto arguments = testprograms::reportedArguments(report());
        // ASSERT ends the test here when the count is wrong; going on would index past the end of
        // the list in the next check.
        ASSERT_EQ(arguments.size(), 3u);
        EXPECT_EQ(arguments[1], "--password=Pa55word");

        // The runners without captured output hide it as well: the command line, the arguments, the
        // value table and a code entry that is skipped.
        const auto mapped = run(L"RunCommandAndSetProperty",
                                {{L"CmdLine", Cmd(L"--password=Pa55word --exit=1")},
                                 {L"WriteProperty", L"ANSWER"},
                                 {L"Default", L"Pa55word"},
                                 {L"ReturnCodesSet", L"Pa55word;1"},
                                 {L"ValuesSet", L"a;Pa55word"}},
                                result, inEngine, {L"Pa55word"});
        EXPECT_EQ(result, 0) << mapped->all();
        // Exit code 1 matches the second code, as the first entry is no number, and the second
        // value is the hidden text. The property holds it unmasked.
        EXPECT_EQ(mapped->properties[L"ANSWER"], L"Pa55word");
        EXPECT_FALSE(mapped->loggedContaining(L"Pa55word")) << mapped->all();
        EXPECT_TRUE(mapped->logged(Severity::Info, L"Executing command: " + Cmd(L"--password=******** --exit=1"))) << mapped->all();
        // The skipped code entry is itself the hidden value, so the warning has to name it in
        // masked form.
        EXPECT_TRUE(mapped->logged(Severity::Warning, L"[RunCommandAndSetProperty] not a return code, skipped: ********"))
            << mapped->all();

        // A hidden value with a blank, resolved into the line unquoted, reaches the program as two
        // arguments; neither half stands on a line.
        fs::remove(report());
        // Without quotes the value "open sesame" is split at its blank, so neither argument equals
        // the hidden text. Masking by comparing whole arguments with it would let both halves
        // through.
        const auto split = run(L"RunCommandAndSetReturnCode", {{L"CmdLine", Cmd(L"--user=admin open sesame")}, {L"WriteProperty", L"RC"}},
                               result, inEngine, {L"open sesame"});
        EXPECT_EQ(result, 0) << split->all();
        EXPECT_FALSE(split->logged(Severity::Info, L"ARG: open")) << split->all();
        EXPECT_FALSE(split->loggedContaining(L"sesame")) << split->all();
        EXPECT_TRUE(split->logged(Severity::Info, L"ARG: ********")) << split->all();
        // The report was removed just before this run, so it lists these three arguments alone,
        // with both halves of the value unmasked.
        EXPECT_EQ(testprograms::reportedArguments(report()), (std::vector<std::string>{"--user=admin", "open", "sesame"}));
    }
}
