// SystemErrors.h — readable texts of C run-time, Windows and COM error numbers, for exception
// messages and traces.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

// The C library's message for the error number (at most 1023 bytes of it).
CORVAK_API SLibString GetErrnoError(int error);
// The system's message for a Windows error code, its final line break included; -1 (all bits
// set) means the calling thread's last error. A code without a message gives the empty text.
CORVAK_API SLibString GetWin32Error(unsigned long code);

} // namespace CORVAK_NAMESPACE

// The description of the calling thread's COM error object, else the system's message for the
// code. This platform has no COM error objects: always the system's message. The 16-bit build
// declares it in the global namespace; the 8-bit build keeps it in its own namespace, since a
// program may load both builds and one global name cannot return both string types.
#if defined(CORVAK_WIDE_UNITS)
CORVAK_API CORVAK_NAMESPACE::SLibString GetCOMError(long result);
#else
namespace CORVAK_NAMESPACE {
CORVAK_API SLibString GetCOMError(long result);
}
#endif
