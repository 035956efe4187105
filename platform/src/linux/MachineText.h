// MachineText.h — UTF-8 <-> wide conversion for host texts (environment, host and user
// names). Internal to the platform layer, which does not link the shared library.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

/// Wide text of host bytes read as UTF-8; an ill-formed sequence becomes U+FFFD.
std::wstring wideFromHost(std::string_view bytes);
/// UTF-8 bytes of a wide text; a value that is no Unicode scalar becomes U+FFFD.
std::string hostFromWide(std::wstring_view text);

/// Compares two names without regard to letter case (Unicode upper-casing), as Windows
/// compares environment variable names.
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform::detail
