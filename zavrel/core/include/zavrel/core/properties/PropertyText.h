// PropertyText.h — the small text functions that property banks and their users share: the
// words that count as true or false, the text forms of a boolean, trimming, splitting, list
// membership, ASCII lower-casing, the slash form of a path and the variable part of a
// composed special property id. All are pure functions returning new strings.
#pragma once

#include <zavrel/core/util/TextHelpers.h>

#include <string>
#include <vector>

namespace StringUtil {

/// The text without leading and trailing spaces (U+0020 only; tabs and line ends stay).
std::wstring Trim(const std::wstring& text);

/// True when the text, trimmed of white space and lower-cased, is "true", "yes", "on" or "1".
bool IsTrue(const std::wstring& text);
/// True when the text, trimmed of white space and lower-cased, is "false", "no", "off" or "0".
/// A text that is neither word makes both IsTrue and IsFalse false.
bool IsFalse(const std::wstring& text);
/// Same as IsTrue; the name property declarations and conditions use.
bool IsTrueText(const std::wstring& text);
/// "true" or "false".
std::wstring BoolToString(bool flag);

/// Appends to `tokens` every maximal run of characters of `text` that holds none of
/// `separators`; never appends an empty token; does not clear `tokens` first.
void Tokenize(const std::wstring& text, std::vector<std::wstring>& tokens, const std::wstring& separators);

/// True when `item` is not empty and the ";"-separated list holds an entry (trimmed of white
/// space) equal to it ignoring case.
bool ListContains(const std::wstring& item, const std::wstring& list);

/// A copy in which only A to Z are lower-cased; every other character stays.
std::wstring ToLowerAscii(const std::wstring& text);

/// The characters of a NUL-terminated wide array; "" for a null pointer.
std::wstring ToWString(const wchar_t* text);

/// `text` without `prefix` and `suffix` when it starts with the prefix, the first occurrence
/// of the suffix ends the text and the text is at least as long as both together; else "".
std::wstring GetInfix(const std::wstring& text, const std::wstring& prefix, const std::wstring& suffix);

}  // namespace StringUtil

namespace PathUtil {

/// The path with '\' turned into '/', runs of slashes inside it collapsed to one, each segment
/// trimmed of spaces, the leading slashes kept and a trailing slash dropped. A path that holds
/// nothing but slashes (or nothing) comes back with only '\' turned into '/'.
std::wstring NormalizeSlashes(const std::wstring& path);

}  // namespace PathUtil
