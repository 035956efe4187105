// SAssert.cpp — assertion reports: a level-10 trace record through the logger, with a stack
// dump when the logger asks for one. The library's own tests may observe the reports.
#include <corvak/SAssert.h>

#include <corvak/SLogger.h>
#include <corvak/SStackWalk.h>

#include "AssertObserver.h"
#include "HostText.h"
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

std::string utf8Of(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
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
        report(sourceFile, line, expression, detail::libFromWide(platform::fromUtf8(utf8Of(message))));
    } catch (...) {
    }
}

} // namespace CORVAK_NAMESPACE
