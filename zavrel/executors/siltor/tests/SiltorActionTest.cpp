// SiltorActionTest.cpp — Java actions on a real virtual machine: their answers, failures and
// exceptions, and every operation of the context through the native methods.
#include "SiltorTestSupport.h"

#include "LogCapture.h"

#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/executors/siltor/Siltor.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace siltortest;

// Runs the tests against one executor, set up once for the suite and shared through a static
// member, because the process can hold only one Java virtual machine. Each test makes its own
// context, runs an action and then compares the returned number with what the context recorded.
class SiltorActions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::LogCapture log(JavaMachine::instance().root());
        executor = GetSiltor(kEngineFolder);
        JavaMachine::instance().executorSetUp = true;
    }
    // Drops only the suite's share: GetSiltor keeps its own reference, so the executor and the
    // virtual machine outlive the suite.
    static void TearDownTestSuite() { executor.reset(); }

    // GetSiltor answers null when set-up fails. A fatal assertion here keeps the test body from
    // running, so no test calls through a null executor.
    void SetUp() override { ASSERT_NE(executor, nullptr) << "the executor could not be set up"; }

    // Takes the bare method name; the expected messages below show it qualified as
    // com.quenex.siltortest.TestActions.
    static std::int32_t run(const std::shared_ptr<RecordingContext>& context, const std::wstring& method) {
        return executor->ExecuteAction(context, testAction(method));
    }

    static inline std::shared_ptr<IActionExecutor> executor;
};

// The answer is compared exactly, so "success" is an unknown word and gives 1, the same number as
// "Failed". Only the logged line tells the two apart, which is why both are checked. An empty
// answer is not a null one: it too ends as an unknown value.
TEST_F(SiltorActions, AnswersMapToResultsWithCaseCounting) {
    struct Case {
        std::wstring answer;
        std::int32_t result;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {L"Success", 0, {}},
        {L"Failed", 1, {}},
        {L"Rollback", 2, {}},
        {L"UnsupportedType", 3, {}},
        {L"success", 1, {{Severity::Error, L"Unknown return value: success"}}},
        {L"ROLLBACK", 1, {{Severity::Error, L"Unknown return value: ROLLBACK"}}},
        {L"", 1, {{Severity::Error, L"Unknown return value: "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.answer));
        const auto context = duContext({{L"answer", c.answer}});
        EXPECT_EQ(run(context, L"answer"), c.result);
        EXPECT_EQ(context->lines, c.lines);
    }
}

// Every case gives 1, and the lines show which exit was taken. Java exceptions leave them empty
// because the virtual machine describes those itself, while the executor's own refusals are logged
// through the context.
TEST_F(SiltorActions, FailuresOfTheRunGiveOneAndTheNextActionStillRuns) {
    struct Case {
        const char* name;
        std::shared_ptr<ExecuteData> data;
        std::map<std::wstring, std::wstring> arguments;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {"a Java exception, described by the virtual machine", testAction(L"fail"), {{L"$du.dir", kDuFolder}}, {}},
        {"no answer at all", testAction(L"nothing"), {{L"$du.dir", kDuFolder}},
         {{Severity::Error, L"Siltor: the Java action answered no value: com.quenex.siltortest.TestActions.nothing"}}},
        {"an entry point that does not exist", testAction(L"noSuchMethod"), {{L"$du.dir", kDuFolder}}, {}},
        {"source type in another case", std::make_shared<ExecuteData>(L"Java", L"testactions.jar", L"x.y"),
         {{L"$du.dir", kDuFolder}}, {{Severity::Error, L"Siltor: expecting source type java, got: Java"}}},
        {"a relative archive and no DU folder", testAction(L"noop"), {},
         {{Severity::Error, L"Siltor: no value for \"$du.dir\" to resolve the class path: testactions.jar"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = std::make_shared<RecordingContext>(c.arguments);
        EXPECT_EQ(executor->ExecuteAction(context, c.data), 1);
        EXPECT_EQ(context->lines, c.lines);
        // Runs on the same thread as the failure, where an exception still pending would spoil the
        // next JNI calls. A fresh context keeps this run out of the lines compared above.
        EXPECT_EQ(run(duContext(), L"noop"), 0);  // no exception left pending
    }
}

// The context has no arguments at all, so asking for $du.dir would end in the failure tested
// above. Success with no lines shows that a source name made of absolute paths skips that lookup.
TEST_F(SiltorActions, AbsoluteArchivesNeedNoDuFolder) {
    const auto context = std::make_shared<RecordingContext>(std::map<std::wstring, std::wstring>{});
    const auto data = std::make_shared<ExecuteData>(L"java", kDuFolder + L"actions\\testactions.jar",
                                                    L"com.quenex.siltortest.TestActions.noop");
    EXPECT_EQ(executor->ExecuteAction(context, data), 0);
    EXPECT_TRUE(context->lines.empty());
}

// Both runs use the same source name, so nothing remembered from the failed first run may hide the
// archive once it is there.
TEST_F(SiltorActions, AnArchiveMissingAtFirstIsFoundOnceItExists) {
    const auto data = std::make_shared<ExecuteData>(L"java", L"lib/later.jar", L"com.quenex.siltortest.TestActions.noop");
    EXPECT_EQ(executor->ExecuteAction(duContext(), data), 1);  // ClassNotFoundException, described
    const fs::path actions = platform::toHostPath(kDuFolder + L"actions");
    fs::create_directories(actions / "lib");
    // copy_file fails when the target already exists, and the first run expects it to be absent,
    // so later.jar must not be left over from an earlier test run.
    fs::copy_file(actions / "testactions.jar", actions / "lib" / "later.jar");
    EXPECT_EQ(executor->ExecuteAction(duContext(), data), 0);
}

TEST_F(SiltorActions, EveryContextOperationCrossesWithTextIntact) {
    // NUL, a letter beyond ASCII and one beyond the basic plane: modified UTF-8 would mangle each.
    const std::wstring text(L"Gr\u00fc\u00dfe \U0001F600 a\0b", 12);
    // Canceling changes only the answer, from 0 to 2 (rollback). The properties, lines and
    // percentage must be the same both times, so a canceled context still serves its action.
    for (const bool canceled : {false, true}) {
        SCOPED_TRACE(canceled ? "canceled" : "running");
        const auto context = duContext({{L"text", text}});
        context->canceled = canceled;
        EXPECT_EQ(run(context, L"roundTrip"), canceled ? 2 : 0);
        // The whole map is compared, so a property too many fails the test just as a missing one
        // does.
        EXPECT_EQ(context->properties, (std::map<std::wstring, std::wstring>{
                                           {L"echo", text},
                                           {L"missing", L"null"},  // no value reaches Java as null
                                           {L"nullValue", L""},    // a null Java string is empty text
                                           {L"fromJava", L"\u00e4\u00f6\u00fc \U0001F600"},
                                       }));
        EXPECT_EQ(context->lines, (std::vector<LoggedLine>{{Severity::Info, L"echo: " + text}, {Severity::Warning, L""}}));
        EXPECT_EQ(context->percents, std::vector<std::int32_t>{42});
    }
}

// An unknown word costs the action nothing: the run still gives 0 and the text is still logged. It
// yields two lines in a fixed order, the complaint first and then the text at Error.
TEST_F(SiltorActions, SeverityWordsInAnyCaseAndUnknownWordsAtError) {
    struct Case {
        std::wstring severity;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {L"info", {{Severity::Info, L"text"}}},
        {L"Warning", {{Severity::Warning, L"text"}}},
        {L"WARNING", {{Severity::Warning, L"text"}}},
        {L"Error", {{Severity::Error, L"text"}}},
        {L"debug", {{Severity::Error, L"Unknown severity identifier: debug"}, {Severity::Error, L"text"}}},
        {L"Fatal", {{Severity::Error, L"Unknown severity identifier: Fatal"}, {Severity::Error, L"text"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.severity));
        const auto context = duContext({{L"severity", c.severity}, {L"text", L"text"}});
        EXPECT_EQ(run(context, L"log"), 0);
        EXPECT_EQ(context->lines, c.lines);
    }
}

// Values outside 0 to 100 must arrive as they are: -5 stays -5 and 150 stays 150, with no clamping
// on the way.
TEST_F(SiltorActions, PercentagesPassUnchanged) {
    for (const std::int32_t percent : {-5, 0, 150}) {
        SCOPED_TRACE(percent);
        const auto context = duContext({{L"percent", std::to_wstring(percent)}});
        EXPECT_EQ(run(context, L"percent"), 0);
        EXPECT_EQ(context->percents, std::vector<std::int32_t>{percent});
    }
}

// A handle is valid only while its own run lasts. The action records each refusal as a property
// instead of failing, so the runs give 0 and the properties carry the evidence. The order matters:
// the first run has no earlier handle to try and reports "none", the second has the first run's.
TEST_F(SiltorActions, HandlesOfOtherRunsAreRefused) {
    const auto first = duContext();
    EXPECT_EQ(run(first, L"otherHandles"), 0);
    EXPECT_EQ(first->properties.at(L"earlier"), L"none");
    // Only the beginning is compared, because the message goes on with the handle's value.
    EXPECT_TRUE(first->properties.at(L"madeUp").starts_with(L"refused: no running action has the context handle "));

    // The second run tries the first run's context, which is still alive here but not running.
    const auto second = duContext();
    EXPECT_EQ(run(second, L"otherHandles"), 0);
    EXPECT_TRUE(second->properties.at(L"earlier").starts_with(L"refused: "));
    EXPECT_TRUE(second->properties.at(L"madeUp").starts_with(L"refused: "));
    // A refused call must not reach any context, neither the finished one nor the running one, so
    // both stay without lines.
    EXPECT_TRUE(first->lines.empty());
    EXPECT_TRUE(second->lines.empty());
}

// The context's failure has to arrive in Java as an exception carrying the same message. The
// action stores what it caught under "thrown", and the run then gives 1.
TEST_F(SiltorActions, AContextFailureReachesTheActionAsAJavaException) {
    const auto context = duContext();
    EXPECT_EQ(run(context, L"contextThrows"), 1);
    EXPECT_EQ(context->properties.at(L"thrown"), L"java.lang.RuntimeException: the context cannot read 'throw'");
}

TEST_F(SiltorActions, ActionsAndTheirOwnThreadsRunOffTheMainThread) {
    {
        SCOPED_TRACE("an action run from another engine thread");
        const auto context = duContext({{L"answer", L"UnsupportedType"}});
        // Starts at a number no answer maps to, so a run that never stored its result cannot pass
        // for one.
        std::int32_t result = -1;
        // A new thread has no JNI environment, so the executor must attach it first and reach the
        // class through its global reference. Joining before the check makes the result safe to
        // read here.
        std::thread([&] { result = run(context, L"answer"); }).join();
        EXPECT_EQ(result, 3);
    }
    {
        SCOPED_TRACE("a Java thread of the action using its context while the action runs");
        const auto context = duContext({{L"answer", L"Rollback"}});
        // The handle belongs to the run, not to the calling thread: another Java thread may use it
        // until the action returns.
        EXPECT_EQ(run(context, L"fromThread"), 2);
        EXPECT_EQ(context->lines, (std::vector<LoggedLine>{{Severity::Info, L"from a Java thread"}}));
    }
}

// The engine's own context, reached through the executor registry under "java": properties
// land in the bank, log lines in the installer log, exactly as for a native action.
TEST_F(SiltorActions, RunsThroughTheRegistryWithTheEngineContext) {
    // Hands ids back unchanged, so what the action sets lands in the bank under its plain name,
    // such as "echo".
    class PlainResolver final : public IPropertyResolver {
    public:
        std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override { return id; }
        std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return id; }
        bool IsDeclared(const std::wstring&, const std::wstring&) override { return true; }
    };
    testsupport::LogCapture log(JavaMachine::instance().root());
    ActionExecutorRegistry::SetNativeExecutorFactory([](const std::wstring&) { return nullptr; });
    // The suite has already set up the executor, so GetSiltor returns that one whatever folder it
    // is given.
    ActionExecutorRegistry::SetExecutorFactory(L"java", [](const std::wstring& folder) { return GetSiltor(folder); });

    const auto bank = std::make_shared<BasicPropertyBank>();
    bank->setValue(L"$zavrel$folder", kEngineFolder);
    bank->setValue(L"$du.dir", kDuFolder);
    bank->setValue(L"Greeting", L"h\u00e9llo \U0001F600");
    const auto context = CreateDefaultActionContext(
        bank, CreateSequenceExecutorArgProvider(CreateMapArgProvider({{L"text", L"[Greeting]"}}), ContextType::ActionContext),
        InstallLogLogger::GetInstallLogLogger(), std::make_shared<PlainResolver>(), L"$$product", nullptr);

    // This is the engine's free function, not the executor's method, so the executor is found by
    // the source type. The argument "[Greeting]" is replaced by the property's value, which is why
    // "echo" holds the greeting and not the bracketed name.
    EXPECT_EQ(ExecuteAction(context, testAction(L"roundTrip")), 0);
    EXPECT_EQ(bank->getValue(L"echo"), L"h\u00e9llo \U0001F600");
    EXPECT_EQ(bank->getValue(L"fromJava"), L"\u00e4\u00f6\u00fc \U0001F600");
    EXPECT_EQ(bank->getValue(L"missing"), L"");  // the engine's context answers an empty text
    // The log is searched as UTF-8 bytes: c3 a9 is U+00E9 and f0 9f 98 80 is U+1F600.
    EXPECT_TRUE(log.contains("echo: h\xc3\xa9llo \xf0\x9f\x98\x80"));
    // Reading the missing argument logs an error but does not fail the action, which still gave 0
    // above.
    EXPECT_TRUE(log.contains("Error: Attempt to read non-context argument: no.such.argument"));
}

}  // namespace
