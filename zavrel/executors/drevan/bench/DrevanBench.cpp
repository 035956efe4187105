// DrevanBench.cpp — one Perl action on a warm interpreter through the executor, beside bare calls
// of the same Perl code through an interpreter of the same module.
//
// All three run one routine of the test script (compiled once, answer "success" read back and
// checked): argument 0 "noop", which does nothing (the whole cost is the call's), argument 1
// "typical", which reads an argument, sets a property, logs, reports progress and checks for
// cancel through the context, as a small action does:
//   BM_DrevanExecuteAction — ExecuteAction: source type check, the context type argument, path
//     mapping, the slot taken and freed, the handle registered, Drevan::RunAction and the answer;
//   BM_BareExecutePerlAction — the bridge's ExecutePerlAction on an interpreter of the same
//     module (Drevan::RunAction with the same three arguments, the answer copied), without the
//     executor;
//   BM_BareEntryRoutine — call_sv of the compiled routine itself with a context object.
#include "Drevan.h"
#include "DrevanTestSupport.h"
#include "ScriptCallbacks.h"

#include <zavrel/executors/drevan/Drevan.h>
#include <zavrel/executors/jastro/Jastro.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <perl.h>

// Perl keeps the locale objects it makes at start-up for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libperl.so\n"; }

namespace {

using namespace drevantest;

/// An action context that answers nothing and records nothing.
class QuietContext final : public IActionContext, public IUserErrorHandler {
public:
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring&) override { return nullptr; }
    void SetProperty(const std::wstring&, const std::wstring&) override {}
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}
};

std::string hostText(const std::wstring& windowsPath) { return PerlMachine::instance().host(windowsPath).string(); }

const std::wstring kScript = kDuFolder + L"actions\\actions.pl";
const char* const kRoutines[] = {"noop", "typical"};

std::shared_ptr<IActionExecutor> warmExecutor() {
    PerlMachine::instance();
    static const auto executor = [] {
        auto made = GetDrevan(kEngineFolder);
        for (int i = 0; i < 1000; ++i) (void)made->ExecuteAction(std::make_shared<QuietContext>(), testAction(L"noop"));
        return made;
    }();
    return executor;
}

/// An interpreter of the same module, made through the bridge, for the bare calls.
class BareInterpreter {
public:
    BareInterpreter() {
        PerlMachine::instance();
        const std::string module = hostText(kEngineFolder + L"setuplibs\\Drevan.pm");
        const std::string include = "-I" + hostText(kEngineFolder + L"setuplibs");
        interpreter_ = GetPerlInterpreter(module.c_str(), include.c_str(), &status_);
    }
    ~BareInterpreter() { DestroyPerlInterpreter(interpreter_); }
    bool usable() const { return interpreter_ != nullptr && status_ == 0; }
    PerlInterpreter* perl() const { return static_cast<PerlInterpreter*>(interpreter_); }

private:
    void* interpreter_ = nullptr;
    std::int32_t status_ = 1;
};

// Calls a Perl routine by name or code reference with the given arguments; the answer's text, or
// empty when it died.
template <typename Call>
std::string callPerl(PerlInterpreter* my_perl, std::initializer_list<SV*> arguments, Call&& call) {
    dSP;
    ENTER;
    SAVETMPS;
    PUSHMARK(SP);
    for (SV* argument : arguments) XPUSHs(argument);
    PUTBACK;
    const int count = call(aTHX);
    SPAGAIN;
    std::string answer;
    if (count == 1 && !SvTRUE(ERRSV)) {
        SV* word = POPs;  // the macros below read their argument more than once
        answer = SvPV_nolen(word);
    }
    PUTBACK;
    FREETMPS;
    LEAVE;
    return answer;
}

void BM_DrevanExecuteAction(benchmark::State& state) {
    const auto executor = warmExecutor();
    const auto context = std::make_shared<QuietContext>();
    const auto data = testAction(PocoWrapper::toWide(kRoutines[state.range(0)]));
    for (auto _ : state) {
        const std::int32_t result = executor->ExecuteAction(context, data);
        if (result != 0) return state.SkipWithError("the action failed");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DrevanExecuteAction)->Arg(0)->Arg(1);

void BM_BareExecutePerlAction(benchmark::State& state) {
    BareInterpreter bare;
    if (!bare.usable()) return state.SkipWithError("no interpreter");
    const auto context = std::make_shared<QuietContext>();
    drevan::RunningScript running(context);
    const std::string script = hostText(kScript);
    std::array<char, kPerlAnswerBufferSize> answer{};
    std::int32_t reserved = 0;
    std::int32_t status = 0;
    for (auto _ : state) {
        ExecutePerlAction(bare.perl(), script.c_str(), kRoutines[state.range(0)], running.handle(), answer.data(),
                          &reserved, &status);
        if (status != 0 || std::strcmp(answer.data(), "success") != 0) return state.SkipWithError("unexpected answer");
    }
    SetCurrentPerlInterpreter(nullptr);
}
BENCHMARK(BM_BareExecutePerlAction)->Arg(0)->Arg(1);

void BM_BareEntryRoutine(benchmark::State& state) {
    BareInterpreter bare;
    if (!bare.usable()) return state.SkipWithError("no interpreter");
    PerlInterpreter* my_perl = bare.perl();
    PERL_SET_CONTEXT(my_perl);
    const auto context = std::make_shared<QuietContext>();
    drevan::RunningScript running(context);
    const std::string script = hostText(kScript);
    // The compiled routine and a context object, made once.
    SV* routine = nullptr;
    SV* contextObject = nullptr;
    {
        dSP;
        ENTER;
        SAVETMPS;
        PUSHMARK(SP);
        XPUSHs(sv_2mortal(newSVpv(script.c_str(), 0)));
        XPUSHs(sv_2mortal(newSVpv(kRoutines[state.range(0)], 0)));
        PUTBACK;
        if (call_pv("Drevan::_routine", G_SCALAR | G_EVAL) == 1 && !SvTRUE(ERRSV)) {
            SPAGAIN;
            routine = newSVsv(POPs);
            PUTBACK;
        }
        PUSHMARK(SP);
        XPUSHs(sv_2mortal(newSVpv("Drevan::Context", 0)));
        XPUSHs(sv_2mortal(newSVuv(running.handle())));
        PUTBACK;
        if (call_method("new", G_SCALAR | G_EVAL) == 1 && !SvTRUE(ERRSV)) {
            SPAGAIN;
            contextObject = newSVsv(POPs);
            PUTBACK;
        }
        FREETMPS;
        LEAVE;
    }
    if (routine == nullptr || contextObject == nullptr) return state.SkipWithError("the routine was not compiled");
    for (auto _ : state) {
        const std::string answer =
            callPerl(my_perl, {contextObject}, [&](pTHX) { return call_sv(routine, G_SCALAR | G_EVAL); });
        if (answer != "success") return state.SkipWithError("unexpected answer");
    }
    SvREFCNT_dec(routine);
    SvREFCNT_dec(contextObject);
    PERL_SET_CONTEXT(nullptr);
}
BENCHMARK(BM_BareEntryRoutine)->Arg(0)->Arg(1);

}  // namespace
