// SystemErrors.cpp — error number texts.
#include <corvak/SystemErrors.h>

#include "HostText.h"

#include <platform/LastError.h>
#include <platform/SystemMessages.h>

#include <cstring>

namespace CORVAK_NAMESPACE {

SLibString GetErrnoError(int error) {
    char text[1024];
    // The GNU strerror_r returns its text (possibly a static one) instead of filling text.
    const char* message = strerror_r(error, text, sizeof text);
    char kept[1024];
    // strncpy writes no terminator when the message fills the space, so at most 1023 bytes are
    // copied and the last byte is set by hand.
    std::strncpy(kept, message, sizeof kept - 1);
    kept[sizeof kept - 1] = '\0';
#if defined(CORVAK_WIDE_UNITS)
    SLibString out;
    if (!out.fromMBCS(kept))
        return SLibString(u"?");
    return out;
#else
    return SLibString(kept);
#endif
}

SLibString GetWin32Error(unsigned long code) {
    // 0xFFFFFFFF asks for the last error. The cast to 32 bits comes first, so that -1 passed as a
    // 64-bit unsigned long is recognized too.
    const uint32_t number =
        static_cast<uint32_t>(code) == 0xFFFFFFFFu ? platform::lastError() : static_cast<uint32_t>(code);
    return detail::libFromWide(platform::systemMessage(number));
}

#if !defined(CORVAK_WIDE_UNITS)
// The step through uint32_t stops sign extension on 64-bit long: -2147467259 becomes 0x80004005.
SLibString GetCOMError(long result) { return GetWin32Error(static_cast<unsigned long>(static_cast<uint32_t>(result))); }
#endif

} // namespace CORVAK_NAMESPACE

#if defined(CORVAK_WIDE_UNITS)
CORVAK_NAMESPACE::SLibString GetCOMError(long result) {
    return CORVAK_NAMESPACE::GetWin32Error(static_cast<unsigned long>(static_cast<uint32_t>(result)));
}
#endif
