// MachineQueries.h — what the detection and registry actions share: one registry value read as
// text, with a failure told apart from a value that is not there, and the two version windows.
#pragma once

#include <zavrel/windows/CString.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace uncategorized {

/// Reads one value as the registry search of the helper library reads it (a DWORD as its signed
/// decimal text, any other type as its characters before the first NUL; bit 16 of the decimal
/// search type reads the 64-bit view). Answers 0 with the text, 0 with an empty text when the
/// key or the value does not exist, or the Windows error of a read that failed (5 for a key
/// that withholds access, 87 for a path without a known hive).
[[nodiscard]] std::uint32_t SearchRegistryValue(const CString& keyPath, const CString& valueName, const CString& searchType,
                                                CString& value);

/// The decimal number of the text's leading digits (none: 0); more than nine digits read as
/// 999999999 rather than wrapping.
[[nodiscard]] long LeadingNumber(const std::wstring& text);

/// Major and minor number of a version text "major.minor[.more]": the first two of its non-empty
/// "."-separated parts, each read as the decimal number of its leading digits (none: 0). Nothing
/// for a text with fewer than two parts.
struct MajorMinor {
    long major = 0;
    long minor = 0;
};
[[nodiscard]] std::optional<MajorMinor> ParseMajorMinor(const std::wstring& text);

/// Whether a product's major.minor lies in the window [min, max], both bounds inclusive and
/// ordered by major first, then minor.
[[nodiscard]] bool InMajorMinorWindow(const MajorMinor& min, const MajorMinor& max, const MajorMinor& product);

/// A four-part file version a.b.c.d, each part cut to 16 bits (missing parts are 0), and its
/// two 32-bit halves as a file's fixed version resource holds them.
struct FileVersion {
    std::array<std::uint32_t, 4> parts{};
    std::uint32_t high() const { return parts[0] << 16 | parts[1]; }
    std::uint32_t low() const { return parts[2] << 16 | parts[3]; }
    bool operator<(const FileVersion& other) const {
        return high() != other.high() ? high() < other.high() : low() < other.low();
    }
    std::wstring text() const;
};
[[nodiscard]] FileVersion ParseFileVersion(const std::wstring& text);

}  // namespace uncategorized
