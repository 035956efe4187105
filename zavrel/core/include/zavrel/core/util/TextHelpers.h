// TextHelpers.h — the engine's small text operations: trimming, case-insensitive compare and
// case mapping through UTF-8, POCO formatting of wide texts, decimal texts, UTF-8 conversion,
// timestamps, trailing-backslash handling and pointer texts. None keeps state.
#pragma once

#include <Poco/Any.h>

#include <cstdint>
#include <type_traits>
#include <string>

namespace PocoWrapper {

/// The text without leading and trailing white space (std::iswspace).
std::wstring trim(const std::wstring& text);

/// Case-insensitive comparison through POCO's UTF-8 comparison: negative, zero or positive.
int icompare(const std::wstring& a, const std::wstring& b);
int icompare(const std::wstring& a, const wchar_t* b);

/// Simple Unicode case mapping, character by character.
std::wstring toUpper(const std::wstring& text);
std::wstring toLower(const std::wstring& text);
void toLowerInPlace(std::wstring& text);

/// Prepares a value for POCO's format: wide strings become UTF-8 strings, C strings become
/// std::string, anything else passes unchanged.
Poco::Any toPocoAny(const Poco::Any& value);
Poco::Any toPocoAny(const std::wstring& value);
Poco::Any toPocoAny(const wchar_t* value);
Poco::Any toPocoAny(const char* value);

/// POCO's format on wide texts. The one-argument form lets Poco::BadCastException through;
/// the two- and four-argument forms log two Error lines and return the format text unchanged.
std::wstring format(const std::wstring& fmt, const Poco::Any& a1);
std::wstring format(const std::wstring& fmt, const Poco::Any& a1, const Poco::Any& a2);
std::wstring format(const std::wstring& fmt, const Poco::Any& a1, const Poco::Any& a2, const Poco::Any& a3,
                    const Poco::Any& a4);

namespace detail {
// String literals cannot be held by Poco::Any (an array is not copyable), so arguments are
// turned into prepared Any values before the fixed-arity forms above are called.
template <typename T>
Poco::Any formatArgument(const T& value) {
    return toPocoAny(Poco::Any(value));
}
inline Poco::Any formatArgument(const wchar_t* value) { return toPocoAny(value); }
inline Poco::Any formatArgument(const char* value) { return toPocoAny(value); }
inline Poco::Any formatArgument(const Poco::Any& value) { return value; }

template <typename... Args>
inline constexpr bool kAllAny = (std::is_same_v<std::decay_t<Args>, Poco::Any> && ...);
}  // namespace detail

/// The same forms for arguments of any type, string literals included.
template <typename... Args>
    requires((sizeof...(Args) == 1 || sizeof...(Args) == 2 || sizeof...(Args) == 4) && !detail::kAllAny<Args...>)
std::wstring format(const std::wstring& fmt, const Args&... args) {
    return format(fmt, detail::formatArgument(args)...);
}

}  // namespace PocoWrapper

namespace StringUtil {

/// Decimal text of a number.
std::wstring ToWString(std::int32_t value);
std::wstring ToWString(std::uint32_t value);
std::wstring ToWString(long value);

/// UTF-8 text of a whole wide text (empty for empty input).
std::string ToUtf8(const std::wstring& text);
/// Wide text of a whole UTF-8 text (empty for empty input).
std::wstring FromUtf8(const std::string& text);

/// The local time as "%Y.%m.%d.%H.%M.%S", for log file names.
std::wstring GetTimestampString();

}  // namespace StringUtil

namespace PathUtil {

/// True when the path is not empty and ends with '\'.
bool EndsWithBackslash(const std::wstring& path);
/// The path followed by '\' unless it is empty or already ends with one.
std::wstring AddTrailingBackslash(const std::wstring& path);

}  // namespace PathUtil

/// "0x..." text of a pointer; empty for a null pointer.
std::string PointerToText(const void* pointer);
