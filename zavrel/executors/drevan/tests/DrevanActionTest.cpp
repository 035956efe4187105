// DrevanActionTest.cpp — Perl actions on real embedded interpreters: their answers and failures,
// every context operation through the callbacks, script lookup, the faults of the run (context
// failures, foreign handles, the answer buffer) and the interpreter pool on real threads.
#include "DrevanTestSupport.h"

#include "Drevan.h"

#include "LogCapture.h"
#include "RunProgram.h"
#include "TestPrograms.h"

#include <zavrel/executors/drevan/Drevan.h>
#include <zavrel/executors/jastro/Jastro.h>

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <set>
#include <thread>

namespace {

using namespace drevantest;

class DrevanActions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        PerlMachine::instance();
        executor = GetDrevan(kEngineFolder);
    }

    static std::int32_t run(const std::shared_ptr<RecordingContext>& context, const std::wstring& routine) {
        return executor->ExecuteAction(context, testAction(routine));
    }
    static const Drevan::ImplProvider& pool() { return std::dynamic_pointer_cast<Drevan>(executor)->provider(); }
    static std::wstring scriptHostPath() {
        return PocoWrapper::toWide(PerlMachine::instance().host(kDuFolder + L"actions\\actions.pl").string());
    }

    static inline std::shared_ptr<IActionExecutor> executor;
};

TEST_F(DrevanActions, AnswerWordsMapToResultsWithCaseCounting) {
    const std::wstring longWord(60, L'a');
    struct Case {
        const char* name;
        std::map<std::wstring, std::wstring> arguments;
        std::int32_t result;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {"success", {{L"answer", L"success"}}, 0, {}},
        {"failed", {{L"answer", L"failed"}}, 1, {}},
        {"rollback", {{L"answer", L"rollback"}}, 2, {}},
        {"unsupportedtype", {{L"answer", L"unsupportedtype"}}, 3, {}},
        {"capital S", {{L"answer", L"Success"}}, 1, {{Severity::Error, L"Unknown return type from perl: Success"}}},
        {"upper case", {{L"answer", L"ROLLBACK"}}, 1, {{Severity::Error, L"Unknown return type from perl: ROLLBACK"}}},
        {"no answer at all", {}, 1, {{Severity::Error, L"Unknown return type from perl: "}}},
        // The buffer keeps 39 bytes and its NUL; the rest of a longer word is cut off.
        {"a word longer than the buffer", {{L"answer", longWord}}, 1,
         {{Severity::Error, L"Unknown return type from perl: " + longWord.substr(0, 39)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = duContext(c.arguments);
        EXPECT_EQ(run(context, L"answer"), c.result);
        EXPECT_EQ(context->lines, c.lines);
    }
}

TEST_F(DrevanActions, FailuresOfTheScriptGiveOneAndTheSlotServesTheNextAction) {
    struct Case {
        const char* name;
        std::shared_ptr<ExecuteData> data;
        std::wstring logged;
    } cases[] = {
        {"the routine dies", testAction(L"dies"), L"the action broke"},
        {"the routine calls exit", testAction(L"callsExit"), L"exit called"},
        {"no such routine", testAction(L"nothing"), L"no routine named nothing"},
        {"no such script", testAction(L"noop", L"missing.pl"), L"cannot read the script"},
        {"a script that does not compile", testAction(L"noop", L"broken.pl"), L"cannot compile the script"},
    };
    (void)run(duContext(), L"noop");
    const std::size_t slots = pool().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = duContext();
        EXPECT_EQ(executor->ExecuteAction(context, c.data), 1);
        ASSERT_EQ(context->lines.size(), 1u);
        EXPECT_EQ(context->lines[0].severity, Severity::Error);
        EXPECT_TRUE(context->lines[0].text.starts_with(L"Perl action " + *c.data->GetEntryPoint() + L" of "));
        EXPECT_NE(context->lines[0].text.find(c.logged), std::wstring::npos) << PocoWrapper::toNarrow(context->lines[0].text);
        EXPECT_EQ(run(duContext(), L"noop"), 0);
        EXPECT_EQ(pool().size(), slots);
    }
}

// An exit the module cannot turn into a die ends the action, not the installer: the action
// fails and its slot serves the next action.
TEST_F(DrevanActions, AScriptCallingCoreExitFailsTheActionAndTheProcessGoesOn) {
    (void)run(duContext(), L"noop");
    const std::size_t slots = pool().size();
    for (const wchar_t* routine : {L"callsCoreExit", L"callsPosixExit"}) {
        SCOPED_TRACE(PocoWrapper::toNarrow(routine));
        const auto context = duContext();
        EXPECT_EQ(run(context, routine), 1);
        EXPECT_EQ(context->lines, (std::vector<LoggedLine>{{Severity::Error, L"Unknown return type from perl: "}}));
        EXPECT_EQ(run(duContext(), L"noop"), 0);
        EXPECT_EQ(run(duContext({{L"answer", L"rollback"}}), L"answer"), 2);
        EXPECT_EQ(pool().size(), slots);
    }
}

TEST_F(DrevanActions, EveryContextOperationCrossesWithTextIntact) {
    const std::wstring text = L"Gr\u00fc\u00dfe \U0001F600 [x] \"q\" \\";
    for (const bool canceled : {false, true}) {
        SCOPED_TRACE(canceled ? "canceled" : "running");
        const auto context = duContext({{L"text", text}});
        context->canceled = canceled;
        EXPECT_EQ(run(context, L"roundTrip"), canceled ? 2 : 0);
        EXPECT_EQ(context->properties, (std::map<std::wstring, std::wstring>{
                                           {L"echo", text},
                                           {L"missing", L"undef"},  // no value reaches Perl as undef
                                           {L"fromPerl", L"\u00e4\u00f6\u00fc \U0001F600"},
                                       }));
        EXPECT_EQ(context->lines, (std::vector<LoggedLine>{{Severity::Info, L"echo: " + text}}));
        EXPECT_EQ(context->percents, std::vector<std::int32_t>{42});
    }
}

TEST_F(DrevanActions, SeverityWordsCountCaseAndUnknownWordsLogAtError) {
    struct Case {
        std::wstring severity;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {L"info", {{Severity::Info, L"text"}}},
        {L"warning", {{Severity::Warning, L"text"}}},
        {L"error", {{Severity::Error, L"text"}}},
        {L"Info", {{Severity::Error, L"Unknown severity identifier: Info"}, {Severity::Error, L"text"}}},
        {L"debug", {{Severity::Error, L"Unknown severity identifier: debug"}, {Severity::Error, L"text"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.severity));
        const auto context = duContext({{L"severity", c.severity}, {L"text", L"text"}});
        EXPECT_EQ(run(context, L"log"), 0);
        EXPECT_EQ(context->lines, c.lines);
    }
}

TEST_F(DrevanActions, PercentagesPassUnchanged) {
    for (const std::int32_t percent : {-5, 0, 150}) {
        SCOPED_TRACE(percent);
        const auto context = duContext({{L"percent", std::to_wstring(percent)}});
        EXPECT_EQ(run(context, L"percent"), 0);
        EXPECT_EQ(context->percents, std::vector<std::int32_t>{percent});
    }
}

TEST_F(DrevanActions, UserErrorsReachTheHandlerWithTheirArguments) {
    const auto context = duContext();
    EXPECT_EQ(run(context, L"raise"), 0);
    EXPECT_EQ(context->errors,
              (std::vector<RaisedError>{
                  {L"Disk \u00e9 full", {L"C:\\", L"", L"gr\u00fc\u00df \U0001F600", L""}, 7},
                  {L"no arguments", {}, 0},
              }));
    EXPECT_TRUE(context->lines.empty());

    // Lists as a script may hand them to the callback itself.
    struct Case {
        std::wstring raw;
        std::list<std::wstring> texts;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {L"0", {}, {}},
        {L"2 2 1 ab c", {L"ab", L"c"}, {}},
        {L"2 2", {}, {{Severity::Error, L"unmarshalSizet: curPos past end of string"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PocoWrapper::toNarrow(c.raw));
        const auto raw = duContext({{L"raw", c.raw}});
        EXPECT_EQ(run(raw, L"raiseRaw"), 0);
        EXPECT_EQ(raw->errors, (std::vector<RaisedError>{{L"raw", c.texts, 1}}));
        EXPECT_EQ(raw->lines, c.lines);
    }
}

TEST_F(DrevanActions, ScriptsWithoutAFolderAreLookedForInTheDuActionsFolder) {
    testsupport::LogCapture log(PerlMachine::instance().root());  // the current folder is C: (its root)
    const std::wstring actions = kDuFolder + L"actions";
    struct Case {
        const char* name;
        std::wstring sourceName;
        std::map<std::wstring, std::wstring> arguments;
        std::vector<LoggedLine> lines;
        std::vector<std::wstring> asked;
    } cases[] = {
        {"the DU's actions folder", L"actions.pl", {{L"$du.dir", kDuFolder}},
         {{Severity::Info, L"sourceDir is set to: " + actions}, {Severity::Info, L"sourceFileName is set to: actions.pl"}},
         {L"$du.actionsdir", L"$du.dir", L"$internal.contextType"}},
        {"an empty actions folder argument", L"actions.pl", {{L"$du.dir", kDuFolder}, {L"$du.actionsdir", L""}},
         {{Severity::Info, L"sourceDir is set to: " + actions}, {Severity::Info, L"sourceFileName is set to: actions.pl"}},
         {L"$du.actionsdir", L"$du.dir", L"$internal.contextType"}},
        {"the actions folder argument", L"actions.pl", {{L"$du.actionsdir", actions + L"\\"}},
         {{Severity::Info, L"sourceDir is set to: " + actions + L"\\"},
          {Severity::Info, L"sourceFileName is set to: actions.pl"}},
         {L"$du.actionsdir", L"$internal.contextType"}},
        {"an absolute path", actions + L"\\actions.pl", {}, {}, {L"$internal.contextType"}},
        {"a relative path with a folder", L"Zavrel\\dunit\\test.perl-4.0-core-nu\\actions\\actions.pl", {}, {},
         {L"$internal.contextType"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = std::make_shared<RecordingContext>(c.arguments);
        EXPECT_EQ(executor->ExecuteAction(context, std::make_shared<ExecuteData>(L"perl", c.sourceName, L"noop")), 0);
        EXPECT_EQ(context->lines, c.lines);
        EXPECT_EQ(context->asked, c.asked);
    }
}

// A script is compiled once per interpreter and again when its file changes.
TEST_F(DrevanActions, AChangedScriptIsCompiledAgain) {
    const fs::path script = PerlMachine::instance().host(kDuFolder + L"actions\\changing.pl");
    testsupport::writeFile(script, "our $runs; sub act { $runs++; return $runs == 1 ? 'rollback' : 'failed' }\n1;\n");
    EXPECT_EQ(executor->ExecuteAction(duContext(), testAction(L"act", L"changing.pl")), 2);
    EXPECT_EQ(executor->ExecuteAction(duContext(), testAction(L"act", L"changing.pl")), 1);  // compiled once: $runs kept
    testsupport::writeFile(script, "sub act { return 'unsupportedtype' }\n1;\n");
    EXPECT_EQ(executor->ExecuteAction(duContext(), testAction(L"act", L"changing.pl")), 3);
}

// Script texts Perl runs as they are: one that ends at __END__ or __DATA__ (documentation or
// data behind it), whatever its last statement gives, and one that starts with a byte order mark.
TEST_F(DrevanActions, ScriptsPerlRunsAsTheyAreCompile) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
    } cases[] = {
        {"__END__ with documentation", "documented.pl", "sub act { return 'rollback' }\n__END__\n\n=head1 NAME\n\nact\n"},
        {"__DATA__", "withdata.pl", "use strict;\nsub act { return 'rollback' }\n__DATA__\nsome data\n"},
        // Perl skips the byte order mark some editors put at the start of a UTF-8 file.
        {"a UTF-8 byte order mark", "marked.pl", "\xef\xbb\xbfsub act { return 'rollback' }\n1;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = PocoWrapper::toWide(c.file);
        testsupport::writeFile(PerlMachine::instance().host(kDuFolder + L"actions\\" + file), c.text);
        const auto context = duContext();
        EXPECT_EQ(executor->ExecuteAction(context, testAction(L"act", file)), 2);
        EXPECT_EQ(context->lines, std::vector<LoggedLine>{});
    }
}

TEST_F(DrevanActions, OnlyTheSourceTypePerlInLowerCaseRuns) {
    for (const std::wstring type : {L"Perl", L"sharedlib", L""}) {
        SCOPED_TRACE(PocoWrapper::toNarrow(type));
        const auto context = duContext();
        EXPECT_EQ(executor->ExecuteAction(context, std::make_shared<ExecuteData>(type, L"actions.pl", L"noop")), 1);
        EXPECT_EQ(context->lines, (std::vector<LoggedLine>{{Severity::Error, L"Drevan: expecting source type perl, got: " + type}}));
    }
}

// A failing context never throws into Perl: the script goes on, the action fails, the slot is free.
TEST_F(DrevanActions, AContextFailureInACallbackFailsTheActionAndFreesTheSlot) {
    testsupport::LogCapture log(PerlMachine::instance().root());
    (void)run(duContext(), L"noop");
    const std::size_t slots = pool().size();
    const auto context = duContext({{L"answer", L"success"}});
    EXPECT_EQ(run(context, L"contextThrows"), 1);
    EXPECT_EQ(context->properties.at(L"after"), L"undef");
    EXPECT_TRUE(log.contains("Error: Drevan: the action context failed in GetArgument: the context cannot read 'throw'"));
    EXPECT_EQ(run(duContext(), L"noop"), 0);
    EXPECT_EQ(pool().size(), slots);
}

// An exception of a context call the executor makes itself passes to the caller, after the slot
// is freed again.
TEST_F(DrevanActions, AContextFailureOfTheExecutorPassesOutAndFreesTheSlot) {
    (void)run(duContext(), L"noop");
    const std::size_t slots = pool().size();
    const auto context = duContext();
    context->onArgument = [](const std::wstring& name) {
        if (name == L"$internal.contextType") throw std::runtime_error("context type unreadable");
    };
    EXPECT_THROW((void)run(context, L"noop"), std::runtime_error);
    EXPECT_EQ(GetCurrentPerlInterpreter(), nullptr);  // the thread's interpreter before the slot was made
    EXPECT_EQ(run(duContext(), L"noop"), 0);
    EXPECT_EQ(pool().size(), slots);
}

TEST_F(DrevanActions, HandlesNoRunningActionOwnsAreRefused) {
    testsupport::LogCapture log(PerlMachine::instance().root());
    const auto context = duContext();
    EXPECT_EQ(run(context, L"otherHandles"), 0);
    EXPECT_EQ(context->properties, (std::map<std::wstring, std::wstring>{{L"own", L"handle"}}));
    EXPECT_TRUE(context->lines.empty());
    EXPECT_EQ(log.count("Drevan: no running action has the context handle "), 2);
}

// The bridge clears the answer buffer itself and reports an interpreter it cannot use.
TEST(JastroBridge, ARunWithoutAnInterpreterLeavesAnEmptyAnswer) {
    std::thread([] { EXPECT_EQ(GetCurrentPerlInterpreter(), nullptr); }).join();  // a new thread has none
    std::array<char, kPerlAnswerBufferSize> answer;
    answer.fill('x');
    std::int32_t reserved = 0;
    std::int32_t status = 0;
    ExecutePerlAction(nullptr, "script.pl", "noop", 0, answer.data(), &reserved, &status);
    EXPECT_EQ(answer[0], '\0');
    EXPECT_EQ(status, 1);
}

TEST_F(DrevanActions, ConcurrentActionsGetTwoInterpretersAndALaterOneReusesTheFirst) {
    const auto first = duContext({{L"name", L"first"}});
    EXPECT_EQ(run(first, L"mark"), 0);
    EXPECT_EQ(first->properties.at(L"slot"), L"first");  // the pool's first slot, named now

    // Both actions wait for each other inside their scripts, so they hold two slots at once.
    std::latch bothRunning(2);
    std::vector<std::shared_ptr<RecordingContext>> contexts;
    for (const wchar_t* name : {L"second", L"third"}) {
        auto context = duContext({{L"name", name}});
        context->onArgument = [&](const std::wstring& argument) {
            if (argument == L"wait") bothRunning.arrive_and_wait();
        };
        contexts.push_back(context);
    }
    std::int32_t results[2] = {-1, -1};
    {
        std::jthread one([&] { results[0] = run(contexts[0], L"mark"); });
        std::jthread two([&] { results[1] = run(contexts[1], L"mark"); });
    }
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    const std::set<std::wstring> slotsSeen{contexts[0]->properties.at(L"slot"), contexts[1]->properties.at(L"slot")};
    EXPECT_EQ(slotsSeen.size(), 2u);
    EXPECT_EQ(slotsSeen.count(L"first"), 1u);
    EXPECT_EQ(pool().size(), 2u);

    const auto later = duContext({{L"name", L"fourth"}});
    EXPECT_EQ(run(later, L"mark"), 0);
    EXPECT_EQ(later->properties.at(L"slot"), L"first");
    EXPECT_EQ(pool().size(), 2u);
}

// Many actions on several threads at once: each sees only its own context, and the pool grows
// to at most one interpreter per thread running at the same time.
TEST_F(DrevanActions, ActionsOnManyThreadsKeepTheirOwnContexts) {
    constexpr int kThreads = 4;
    constexpr int kRuns = 25;
    const std::size_t before = pool().size();
    std::vector<std::vector<std::wstring>> mismatches(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRuns; ++i) {
                    const std::wstring text = L"thread " + std::to_wstring(t) + L" run " + std::to_wstring(i);
                    const auto context = duContext({{L"text", text}});
                    const std::int32_t result = run(context, L"roundTrip");
                    if (result != 0 || context->properties[L"echo"] != text || context->percents != std::vector<std::int32_t>{42})
                        mismatches[t].push_back(text);
                }
            });
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(mismatches[t].empty()) << "thread " << t;
    EXPECT_LE(pool().size(), std::max<std::size_t>(before, kThreads));
}

TEST_F(DrevanActions, ASecondFactoryCallReturnsTheFirstExecutor) {
    EXPECT_EQ(GetDrevan(L"C:\\Other\\zavrel\\"), executor);
    EXPECT_EQ(GetDrevan(L""), executor);
    EXPECT_EQ(pool().engineFolder(), kEngineFolder);
}

// An action that ends before its script runs on a slot made for it (here a wrong source type)
// leaves the thread with the interpreter it had, not the new slot's, which later actions on
// other threads run.
TEST(DrevanPool, ANewSlotsInterpreterIsNotLeftCurrentOnTheThread) {
    PerlMachine::instance();
    Drevan::ImplProvider fresh(kEngineFolder);
    std::thread([&] {
        EXPECT_EQ(GetCurrentPerlInterpreter(), nullptr);
        const auto context = duContext();
        EXPECT_EQ(fresh.run(context, std::make_shared<ExecuteData>(L"Perl", L"actions.pl", L"noop")), 1);
        EXPECT_EQ(fresh.size(), 1u);
        EXPECT_EQ(GetCurrentPerlInterpreter(), nullptr);
    }).join();
}

// Without its module no interpreter is usable: the action fails with no message of its own, no
// slot is kept, and the next action tries again.
TEST(DrevanPool, AnInterpreterWithoutItsModuleIsDroppedAndTriedAgain) {
    PerlMachine::instance();
    testsupport::LogCapture log(PerlMachine::instance().root());
    Drevan::ImplProvider missing(L"C:\\NoModule\\zavrel\\");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto context = duContext();
        EXPECT_EQ(missing.run(context, testAction(L"noop")), 1);
        EXPECT_TRUE(context->lines.empty());
        EXPECT_EQ(missing.size(), 0u);
    }
    EXPECT_EQ(log.count("Initializing Drevan with installerRootDir: C:\\NoModule\\"), 2);
    EXPECT_EQ(log.count("Adding to Perl @INC : C:\\NoModule\\zavrel\\setuplibs\\Drevan.pm"), 2);
    EXPECT_EQ(log.count("Adding to Perl @INC : C:\\NoModule\\zavrel\\setuplibs\r"), 2);
    EXPECT_EQ(log.count("Error: Drevan.pm not found at C:\\NoModule\\zavrel\\setuplibs\\Drevan.pm"), 2);
    EXPECT_EQ(log.count("Error: zavrel/setuplibs directory not found at C:\\NoModule\\zavrel\\setuplibs"), 2);
}

// The library as a host loads it: its callbacks bound to the bridge when the two are loaded
// together, its factory registered for "perl", the engine's own context.
TEST(DrevanHost, ALoadedExecutorLibraryRunsPerlActionsForItsHost) {
    PerlMachine::instance();
    const fs::path output = PerlMachine::instance().root() / "host-output.txt";
    const auto run = testprograms::runProgram(
        testprograms::buildFolder() / "drevan_test_host",
        {(testprograms::buildFolder() / "libDrevan.so").string(), PocoWrapper::toNarrow(kEngineFolder),
         PocoWrapper::toNarrow(kDuFolder + L"actions\\actions.pl"), "roundTrip"},
        output, true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* line : {"result: 0\n", "property echo: h\xc3\xa9llo \xf0\x9f\x98\x80\n",
                             "property fromperl: \xc3\xa4\xc3\xb6\xc3\xbc \xf0\x9f\x98\x80\n",
                             "property missing: defined\n"})  // the engine's context answers an empty text
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

}  // namespace
