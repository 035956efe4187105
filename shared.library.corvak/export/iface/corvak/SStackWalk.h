// SStackWalk.h — a text dump of the calling thread's stack, or of the stack recorded in an
// exception's context, through the system's debugger engine. Where the engine is missing
// (always on this host) the dump says why:
//   "\n", "Could not generate the stack dump because of an error: \n" and the error line.
#pragma once

#include <corvak/SStringClasses.h>

#include <memory>

struct _EXCEPTION_POINTERS;

namespace CORVAK_NAMESPACE {

class CORVAK_API SStackWalk {
public:
    SStackWalk();
    ~SStackWalk();
    SStackWalk(const SStackWalk&) = delete;
    SStackWalk& operator=(const SStackWalk&) = delete;

    // The calling thread's stack, with `skip` of the caller's own frames dropped; always true.
    bool StackWalkAll(SLibString& text, int skip);
    // The stack of an exception's context record; always true.
    bool StackWalkAll(_EXCEPTION_POINTERS* pointers, SLibString& text, int skip);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace CORVAK_NAMESPACE
