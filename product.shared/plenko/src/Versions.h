// Versions.h — the dotted-version and dotted-level texts of the Plenko checks: the library's
// dotted-version comparison, the strict decimal read, and the shape test of a dotted level.
#pragma once

#include <string>
#include <string_view>

namespace plenko {

/// Compares two dotted versions field by field, left to right: each field is read as the C
/// runtime's leading-number read does (blanks, a sign, digits; 0 when there are none) and a
/// field one side lacks counts as 0, so 1.2 equals 1.2.0 and 1.02, and 1.10 is above 1.9.
/// Answers -1, 0 or 1 when `a` is lower than, equal to or higher than `b`.
int CompareDottedVersions(const std::wstring& a, const std::wstring& b);

/// True, with the number, when the whole text is an optional sign followed by one or more
/// decimal digits whose value fits an int; false for anything else (the empty text, blanks,
/// group separators, overflow).
[[nodiscard]] bool TryParseInt(std::wstring_view text, int& value);

/// True when the text is exactly `groups` non-empty runs of the digits 0-9 joined by single
/// dots (x.y.z for 3, x.y.z.w for 4): no blanks, signs or empty groups.
[[nodiscard]] bool IsDottedLevel(std::wstring_view text, int groups);

}  // namespace plenko
