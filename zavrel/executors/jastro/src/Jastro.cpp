// Jastro.cpp — embedded Perl interpreters and the XS glue from scripts to the script callbacks.
//
// Invariants:
//   1. The process's Perl is set up once (PERL_SYS_INIT3) before the first interpreter and never
//      torn down; interpreters are made and freed under one lock, since construction and
//      destruction touch Perl's process-wide tables.
//   2. Every call that runs Perl code makes its interpreter current first: a threaded Perl finds
//      its interpreter through the thread, and the caller may come from any thread.
//   3. Perl keeps the argument vector it was parsed with (and may write $0 into it), so each
//      interpreter's arguments live in storage of their own until the interpreter is freed.
//   4. No C++ object with a destructor lives in a frame that Perl may leave by a long jump (the
//      XS functions and the run below): a Perl error unwinds with longjmp, not with exceptions.
//   5. Perl's thread key of the current interpreter exists only once the process's first
//      interpreter was allocated, by us or by a host that embeds Perl itself; before that no
//      interpreter is current and none is made current.
#include <zavrel/executors/jastro/Jastro.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

EXTERN_C void boot_DynaLoader(pTHX_ CV* cv);

namespace {

// The arguments an interpreter was parsed with (invariant 3).
struct ParseArguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

struct Interpreters {
    std::mutex lock;
    std::map<PerlInterpreter*, std::unique_ptr<ParseArguments>> arguments;
};

// Never destroyed: an executor held by a static of another library may free its interpreters
// while the process's statics are destroyed, in any order.
Interpreters& interpreters() {
    alignas(Interpreters) static unsigned char storage[sizeof(Interpreters)];
    static Interpreters* const table = ::new (storage) Interpreters();
    return *table;
}

// Set once our first interpreter was allocated, which makes Perl's thread key (invariant 5).
std::atomic<bool>& threadKeyMade() {
    static std::atomic<bool> made{false};
    return made;
}

// Whether Perl's thread key exists: after our first interpreter, or once the host allocated one
// of its own (Perl records the process's first interpreter, and makes the key with it).
bool threadKeyExists() { return threadKeyMade().load() || PL_curinterp != nullptr; }

void setUpPerlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        int argc = 0;
        char** argv = nullptr;
        char** env = nullptr;
        PERL_SYS_INIT3(&argc, &argv, &env);
    });
}

// The handle the script passed, as the callbacks take it.
std::uintptr_t handleOf(pTHX_ SV* sv) { return static_cast<std::uintptr_t>(SvUV(sv)); }

// A text argument as UTF-8 (a byte string is taken as Latin-1 text, as Perl reads it).
const char* textOf(pTHX_ SV* sv) { return SvPVutf8_nolen(sv); }

void usage(pTHX_ CV* cv, int items, int expected, const char* parameters) {
    if (items != expected) croak_xs_usage(cv, parameters);
}

XS(xsLogMessage) {
    dXSARGS;
    usage(aTHX_ cv, items, 3, "handle, severity, text");
    LogMessage(handleOf(aTHX_ ST(0)), textOf(aTHX_ ST(1)), textOf(aTHX_ ST(2)));
    XSRETURN_EMPTY;
}

XS(xsGetArgument) {
    dXSARGS;
    usage(aTHX_ cv, items, 2, "handle, name");
    char* value = GetArgument(handleOf(aTHX_ ST(0)), textOf(aTHX_ ST(1)));
    if (value == nullptr) XSRETURN_UNDEF;
    SV* result = newSVpvn_flags(value, std::strlen(value), SVf_UTF8 | SVs_TEMP);
    std::free(value);
    ST(0) = result;
    XSRETURN(1);
}

XS(xsSetProperty) {
    dXSARGS;
    usage(aTHX_ cv, items, 3, "handle, name, value");
    SetProperty(handleOf(aTHX_ ST(0)), textOf(aTHX_ ST(1)), textOf(aTHX_ ST(2)));
    XSRETURN_EMPTY;
}

XS(xsPercentComplete) {
    dXSARGS;
    usage(aTHX_ cv, items, 2, "handle, percent");
    PercentComplete(handleOf(aTHX_ ST(0)), static_cast<std::int32_t>(SvIV(ST(1))));
    XSRETURN_EMPTY;
}

XS(xsIsCanceled) {
    dXSARGS;
    usage(aTHX_ cv, items, 1, "handle");
    if (IsCanceled(handleOf(aTHX_ ST(0)))) XSRETURN_YES;
    XSRETURN_NO;
}

XS(xsRaiseUserError) {
    dXSARGS;
    usage(aTHX_ cv, items, 4, "handle, text, texts, flags");
    RaiseUserError(handleOf(aTHX_ ST(0)), textOf(aTHX_ ST(1)), textOf(aTHX_ ST(2)),
                   static_cast<std::int32_t>(SvIV(ST(3))));
    XSRETURN_EMPTY;
}

void bindNatives(pTHX) {
    static const char file[] = __FILE__;
    newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, file);  // XS modules a script may use
    newXS("Drevan::Native::LogMessage", xsLogMessage, file);
    newXS("Drevan::Native::GetArgument", xsGetArgument, file);
    newXS("Drevan::Native::SetProperty", xsSetProperty, file);
    newXS("Drevan::Native::PercentComplete", xsPercentComplete, file);
    newXS("Drevan::Native::IsCanceled", xsIsCanceled, file);
    newXS("Drevan::Native::RaiseUserError", xsRaiseUserError, file);
}

void copyAnswer(const char* word, std::size_t length, char* answer) {
    const std::size_t kept = length < kPerlAnswerBufferSize - 1 ? length : kPerlAnswerBufferSize - 1;
    std::memcpy(answer, word, kept);
    answer[kept] = '\0';
}

// Calls the module's run routine; 0 when it returned (its answer copied), 1 when it died.
int callRunAction(pTHX_ const char* scriptPath, const char* entryPoint, std::uintptr_t contextHandle, char* answer) {
    dSP;
    ENTER;
    SAVETMPS;
    PUSHMARK(SP);
    XPUSHs(sv_2mortal(newSVuv(static_cast<UV>(contextHandle))));
    XPUSHs(sv_2mortal(newSVpv(scriptPath, 0)));  // a host path: bytes, as the file system takes them
    XPUSHs(sv_2mortal(newSVpvn_flags(entryPoint, std::strlen(entryPoint), SVf_UTF8)));
    PUTBACK;
    const int count = call_pv("Drevan::RunAction", G_SCALAR | G_EVAL);
    SPAGAIN;
    int status = 0;
    if (SvTRUE(ERRSV)) {
        PerlIO_printf(PerlIO_stderr(), "Drevan::RunAction died: %s", SvPV_nolen(ERRSV));
        status = 1;
    } else if (count == 1) {
        SV* word = POPs;
        if (SvOK(word)) {
            STRLEN length = 0;
            const char* bytes = SvPVutf8(word, length);
            copyAnswer(bytes, length, answer);
        }
    }
    PUTBACK;
    FREETMPS;
    LEAVE;
    return status;
}

// Runs the module's run routine as callRunAction does, and catches an exit of the script: Perl
// ends an exit by a long jump to the outermost frame that catches it, and with none (a routine
// called from outside perl_run) it ends the process. The module turns a plain "exit" into a die;
// CORE::exit and POSIX::exit bypass that and land here, where they end the run, as a run that
// died does, with the interpreter unwound and usable for the next one.
int runAction(pTHX_ const char* scriptPath, const char* entryPoint, std::uintptr_t contextHandle, char* answer) {
    // Offsets, not pointers: the run may have moved the stacks.
    const SSize_t stackBefore = PL_stack_sp - PL_stack_base;
    const SSize_t marksBefore = PL_markstack_ptr - PL_markstack;
    const I32 scopeBefore = PL_scopestack_ix;
    int status = 1;
    int jump = 0;
    dJMPENV;
    JMPENV_PUSH(jump);
    if (jump == 0) status = callRunAction(aTHX_ scriptPath, entryPoint, contextHandle, answer);
    JMPENV_POP;
    if (jump != 0) {
        // Only exit reaches this frame (the run routine is called under G_EVAL); my_exit_jump
        // has left the contexts and the saved values already.
        PL_stack_sp = PL_stack_base + stackBefore;
        PL_markstack_ptr = PL_markstack + marksBefore;
        while (PL_scopestack_ix > scopeBefore) LEAVE;
        FREETMPS;
        answer[0] = '\0';
        PerlIO_printf(PerlIO_stderr(), "Drevan::RunAction ended by exit (%d)\n", jump);
        status = 1;
    }
    return status;
}

}  // namespace

// Perl keeps the current interpreter under a thread key that its first interpreter makes: until
// then the key's number names some other library's slot, which must be neither read nor written.
void* GetCurrentPerlInterpreter() noexcept {
    return threadKeyExists() ? PERL_GET_CONTEXT : nullptr;
}

void SetCurrentPerlInterpreter(void* interpreter) noexcept {
    if (threadKeyExists()) PERL_SET_CONTEXT(static_cast<PerlInterpreter*>(interpreter));
}

void* GetPerlInterpreter(const char* modulePath, const char* includeOption, std::int32_t* status) noexcept {
    std::int32_t ignored = 0;
    std::int32_t& result = status != nullptr ? *status : ignored;
    result = 1;
    try {
        setUpPerlOnce();
        auto arguments = std::make_unique<ParseArguments>();
        arguments->texts = {"", includeOption != nullptr ? includeOption : "", modulePath != nullptr ? modulePath : ""};
        for (auto& text : arguments->texts) arguments->pointers.push_back(text.data());
        arguments->pointers.push_back(nullptr);

        auto& table = interpreters();
        std::lock_guard guard(table.lock);
        PerlInterpreter* my_perl = perl_alloc();
        if (my_perl == nullptr) return nullptr;
        threadKeyMade().store(true);
        PERL_SET_CONTEXT(my_perl);
        perl_construct(my_perl);
        PL_perl_destruct_level = 1;                // free what the interpreter made when it ends
        PL_exit_flags |= PERL_EXIT_DESTRUCT_END;   // END blocks run when it is freed, not after parsing
        int code = perl_parse(my_perl, bindNatives, static_cast<int>(arguments->texts.size()),
                              arguments->pointers.data(), nullptr);
        if (code == 0) code = perl_run(my_perl);
        table.arguments.emplace(my_perl, std::move(arguments));
        result = code == 0 ? 0 : (code > 0 ? code : 1);
        return my_perl;
    } catch (...) {
        return nullptr;  // no memory for the arguments: status stays 1
    }
}

void ExecutePerlAction(void* interpreter, const char* scriptPath, const char* entryPoint, std::uintptr_t contextHandle,
                       char* answer, std::int32_t* reserved, std::int32_t* status) noexcept {
    (void)reserved;
    if (answer != nullptr) answer[0] = '\0';
    std::int32_t ignored = 0;
    std::int32_t& result = status != nullptr ? *status : ignored;
    auto* my_perl = static_cast<PerlInterpreter*>(interpreter);
    if (my_perl == nullptr || answer == nullptr || scriptPath == nullptr || entryPoint == nullptr) {
        result = 1;
        return;
    }
    PERL_SET_CONTEXT(my_perl);
    result = runAction(aTHX_ scriptPath, entryPoint, contextHandle, answer);
}

void DestroyPerlInterpreter(void* interpreter) noexcept {
    auto* my_perl = static_cast<PerlInterpreter*>(interpreter);
    if (my_perl == nullptr) return;
    void* const previous = PERL_GET_CONTEXT;
    auto& table = interpreters();
    std::lock_guard guard(table.lock);
    PERL_SET_CONTEXT(my_perl);
    perl_destruct(my_perl);
    perl_free(my_perl);
    table.arguments.erase(my_perl);
    PERL_SET_CONTEXT(previous == interpreter ? nullptr : static_cast<PerlInterpreter*>(previous));
}
