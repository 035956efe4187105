// StringUtil.h — the engine's text functions: case mapping and case-insensitive comparison,
// the two trims, the words that count as true or false, tokens and lists, ASCII case and
// character tests, decimal and UTF-8 texts, timestamps. All are pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PocoWrapper {

/// The text without leading and trailing white space of any kind (std::iswspace). Used where
/// a text is read from a file or the user, which may carry tabs and line ends around it.
std::wstring trim(const std::wstring& text);

/// Case-insensitive comparison through POCO's UTF-8 comparison: negative, zero or positive.
int icompare(const std::wstring& a, const std::wstring& b);
int icompare(const std::wstring& a, const wchar_t* b);

/// Simple Unicode case mapping, character by character.
std::wstring toUpper(const std::wstring& text);
std::wstring toLower(const std::wstring& text);
void toLowerInPlace(std::wstring& text);

}  // namespace PocoWrapper

namespace StringUtil {

/// The text without leading and trailing spaces (U+0020 only). Unlike PocoWrapper::trim it
/// keeps tabs and line ends, because property values and path segments may hold them on purpose.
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

/// The one ASCII lower-casing of the engine: only A to Z change; every other character,
/// non-ASCII letters too, stays.
void ToLowerAsciiInPlace(std::wstring& text);
/// A copy lower-cased as ToLowerAsciiInPlace does.
std::wstring ToLowerAscii(const std::wstring& text);
/// True for A to Z, a to z and 0 to 9 only.
constexpr bool IsAsciiAlnum(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

/// The characters of a NUL-terminated wide array; "" for a null pointer.
std::wstring ToWString(const wchar_t* text);
/// Decimal text of a number.
std::wstring ToWString(std::int32_t value);
std::wstring ToWString(std::uint32_t value);
std::wstring ToWString(long value);

/// `text` without `prefix` and `suffix` when it starts with the prefix, the first occurrence
/// of the suffix ends the text and the text is at least as long as both together; else "".
std::wstring GetInfix(const std::wstring& text, const std::wstring& prefix, const std::wstring& suffix);

/// UTF-8 text of a whole wide text (empty for empty input).
std::string ToUtf8(const std::wstring& text);
/// Wide text of a whole UTF-8 text (empty for empty input).
std::wstring FromUtf8(const std::string& text);

/// The local time as "%Y.%m.%d.%H.%M.%S", for log file names.
std::wstring GetTimestampString();

}  // namespace StringUtil
