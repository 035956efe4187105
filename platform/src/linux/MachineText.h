// MachineText.h — comparing host texts (environment variable, registry and file names) without
// regard to letter case, as Windows does. Internal to the platform layer; UTF-8 conversion is
// in <platform/Utf8.h>.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

/// Upper case of a text by the full Unicode tables of the C.UTF-8 locale (the process's own
/// locale may be "C", which maps ASCII only); ASCII only when the host lacks that locale.
std::wstring upperCased(std::wstring_view text);

/// Compares two names without regard to letter case (Unicode upper-casing), as Windows
/// compares environment variable names.
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);

/// True when every byte of the text is ASCII.
bool isAscii(std::string_view text);

/// Compares two byte texts without regard to A-Z case: for two ASCII names the same answer as
/// equalsIgnoringCase, without widening them.
bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);

/// The registry's and the installer's form of a GUID text: "{8-4-4-4-12}" in hexadecimal digits.
bool isBracedGuid(std::wstring_view text);

}  // namespace platform::detail
