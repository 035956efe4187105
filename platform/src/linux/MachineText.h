// MachineText.h — comparing host texts (environment variable names) as Windows does.
// Internal to the platform layer; UTF-8 conversion is in <platform/Utf8.h>.
#pragma once

#include <string_view>

namespace platform::detail {

/// Compares two names without regard to letter case (Unicode upper-casing), as Windows
/// compares environment variable names.
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform::detail
