// TextReplace.h — search-and-replace in a text file, line by line, written back as UTF-8 with
// carriage return and line feed at the end of every line.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <string>

namespace sketto {

/// Puts a backslash before every character that is not an ASCII letter or digit.
std::wstring EscapeNonAlpha(const std::wstring& text);
/// Deletes every backslash and keeps the character after it.
std::wstring UnEscapeNonAlpha(const std::wstring& text);

/// Replaces, in the file at the Windows path `file`, every occurrence of each name of the pair
/// list `pairs` (name="value",name="value") by its value, pairs in list order. `attributes` is
/// the comma-separated list of attribute numbers, entry k for pair k (a missing entry is 0):
/// 0x10 shows the value and 0x20 the name as "********" in the log unless `debug`; the values
/// the context declares secret (ISecretValues) are hidden in every line whatever the bits.
/// `escaped`: names and values are backslash-escaped (EscapeNonAlpha).
///
/// The file is read in pieces and the new text written to "<file>.tmp"; only when that file is
/// complete and closed does it take the file's place, by one rename. Returns false, after an
/// Error line, when the pair list is malformed, the file is missing or is no file, or it could
/// not be rewritten (the file is then as it was and the temporary file is gone).
[[nodiscard]] bool ReplaceFileVariables(IActionContext& context, const std::wstring& file, const std::wstring& pairs,
                                        const std::wstring& attributes, bool escaped, bool debug);

}  // namespace sketto
