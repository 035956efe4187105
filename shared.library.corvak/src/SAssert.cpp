// SAssert.cpp — assertion reports: a level-10 trace record through the logger, with a stack
// dump when the logger asks for one. The library's own tests may observe the reports.
#include <corvak/SAssert.h>

#include <corvak/SLogger.h>
#include <corvak/SStackWalk.h>

#include "AssertObserver.h"
#include "HostText.h"
#include "NativeText.h"
#include "TraceText.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

struct ObserverSlot {
    std::mutex lock;
    std::function<void(const std::string&)> observer;
};

ObserverSlot& slot() {
    static ObserverSlot instance;
    return instance;
}

// The report: to the observer the library's tests install, then as a level-10 trace record,
// then (when the logger asks for it) a stack dump. An assertion never stops the program.
void report(const char* sourceFile, int line, const char* expression, const SLibString& message) noexcept try {
    const STraceParameter parameters[] = {STraceParameter(sourceFile), STraceParameter(line),
                                          STraceParameter(expression), STraceParameter(message)};
    const STraceParameter* pointers[] = {&parameters[0], &parameters[1], &parameters[2], &parameters[3]};
    const SLibString text =
        detail::substitute(detail::libFromWide(L"assert failure: (%1:%2). (%3 : %4)."), pointers, 4);
    {
        ObserverSlot& s = slot();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.observer)
            s.observer(detail::utf8Text(text));
    }
    (void)SLogger::Trace(SLogger::TraceAssert, text, sourceFile, line, 0);
    if (SLogger::CanStackDump()) {
        SStackWalk walk;
        SLibString dump;
        (void)walk.StackWalkAll(dump, 1);
        (void)SLogger::Trace(SLogger::TraceAssert, detail::libFromWide(L"Stack Dump:") + dump, sourceFile, line, 0);
    }
} catch (...) {
    // A report never throws; one that cannot be made is dropped.
}

} // namespace

void setAssertObserver(std::function<void(const std::string&)> observer) {
    ObserverSlot& s = slot();
    std::lock_guard<std::mutex> guard(s.lock);
    s.observer = std::move(observer);
}

bool ShouldAssert() noexcept {
    {
        ObserverSlot& s = slot();
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.observer)
            return true;
    }
    try {
        return SLogger::ShouldAssert();
    } catch (...) {
        return false;
    }
}

void SAssert(const char* sourceFile, int line, const char* expression) noexcept {
    report(sourceFile, line, expression, detail::libFromWide(L"no message"));
}

void SAssert(const char* sourceFile, int line, const char* expression, const char* message) noexcept {
    try {
        report(sourceFile, line, expression, STraceParameter(message).GetText());
    } catch (...) {
    }
}

void SAssert(const char* sourceFile, int line, const char* expression, const char16_t* message) noexcept {
    try {
        report(sourceFile, line, expression, detail::libFromWide(platform::fromUtf8(utf8OfUnits(message))));
    } catch (...) {
    }
}

} // namespace CORVAK_NAMESPACE
