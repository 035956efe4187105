// ProfileString.h — values of initialisation (.ini) files, read as GetPrivateProfileStringW
// reads one value.
//
// The file is named by a Windows path (HostPath.h); a bare file name is looked for in the
// Windows folder C:\Windows, as Windows does. The file is UTF-8 text (a byte-order mark is
// skipped); lines end with LF or CR LF. A section starts with a line "[name]"; a value is a
// line "key=value" below it. Section and key names compare without regard to case; the first
// matching section and key win. Blanks and tabs around names and values are dropped, and a
// value enclosed in one pair of matching quotes (' or ") loses them. Lines starting with ";"
// are comments.
//
// Error contract: nothing throws. A missing file, section or key yields the default, without
// its trailing blanks.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// The value, cut to `bufferSize` - 1 characters as the buffer of that size would hold it
/// (empty for a size of 0).
[[nodiscard]] PLATFORM_API std::wstring privateProfileString(std::wstring_view section, std::wstring_view key,
                                                             std::wstring_view defaultValue, std::uint32_t bufferSize,
                                                             std::wstring_view fileName);

}  // namespace platform
