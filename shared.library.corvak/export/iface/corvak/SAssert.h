// SAssert.h — the library's assertion reports.
//
// An assertion is a report, never a stop: SAssert formats "assert failure: (file:line).
// (expression : message)." for the library's logger and returns; it throws nothing and the
// caller goes on, often with a fallback value. Every assertion first asks ShouldAssert and
// calls SAssert only when it answers true, so with reports off nothing is formatted. A
// report is a trace record of level 10 (and, when the logger's option stackdump asks for it,
// a second record "Stack Dump:" with the stack dump); the native-assert setting has no effect.
#pragma once

#include <corvak/CorvakBuild.h>

namespace CORVAK_NAMESPACE {

// True when failed assertions are to be reported.
CORVAK_API bool ShouldAssert() noexcept;

// Reports a failed assertion with the message "no message".
CORVAK_API void SAssert(const char* sourceFile, int line, const char* expression) noexcept;
// Reports a failed assertion with an 8-bit message.
CORVAK_API void SAssert(const char* sourceFile, int line, const char* expression, const char* message) noexcept;
// Reports a failed assertion with a 16-bit message.
CORVAK_API void SAssert(const char* sourceFile, int line, const char* expression, const char16_t* message) noexcept;

} // namespace CORVAK_NAMESPACE
