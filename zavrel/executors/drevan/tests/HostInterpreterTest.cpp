// HostInterpreterTest.cpp — a host that embeds Perl itself: its own interpreter, current on its
// thread before the executor made any, is what the bridge reports as current and is current
// again after a Perl action, also one that ended before its script ran.
//
// The host's interpreter must be the process's first, so the test runs in a process of its own
// (a death test re-running this program for this one test).
#include "DrevanTestSupport.h"

#include <zavrel/executors/drevan/Drevan.h>
#include <zavrel/executors/jastro/Jastro.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <perl.h>

namespace {

using namespace drevantest;

class QuietContext final : public IActionContext, public IUserErrorHandler {
public:
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring&) override { return nullptr; }
    void SetProperty(const std::wstring&, const std::wstring&) override {}
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}
};

// The host's part: an interpreter of its own, made the way perlembed shows, current on this thread.
int runWithTheHostsInterpreter() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    PERL_SYS_INIT3(&argc, &argv, &env);
    PerlInterpreter* host = perl_alloc();
    PERL_SET_CONTEXT(host);
    perl_construct(host);

    int failures = 0;
    if (GetCurrentPerlInterpreter() != host) {
        std::fprintf(stderr, "the bridge does not report the host's interpreter as current\n");
        ++failures;
    }
    const auto executor = GetDrevan(kEngineFolder);
    // The first action makes the slot and ends before its script runs.
    (void)executor->ExecuteAction(std::make_shared<QuietContext>(),
                                  std::make_shared<ExecuteData>(L"Perl", L"actions.pl", L"noop"));
    if (PERL_GET_CONTEXT != host) {
        std::fprintf(stderr, "the host's interpreter is not current after the slot was made\n");
        ++failures;
    }
    PERL_SET_CONTEXT(host);
    if (executor->ExecuteAction(std::make_shared<QuietContext>(), testAction(L"noop")) != 0) {
        std::fprintf(stderr, "the action failed\n");
        ++failures;
    }
    if (PERL_GET_CONTEXT != host) {
        std::fprintf(stderr, "the host's interpreter is not current after the action\n");
        ++failures;
    }
    PERL_SET_CONTEXT(host);
    perl_destruct(host);
    perl_free(host);
    return failures;
}

TEST(DrevanHostPerlDeathTest, TheHostsOwnInterpreterStaysCurrent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PerlMachine::instance();
            std::exit(runWithTheHostsInterpreter());
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
