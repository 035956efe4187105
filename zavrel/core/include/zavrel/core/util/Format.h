// Format.h — POCO's format on wide texts, with arguments of any type, and pointer texts.
#pragma once

#include <Poco/Any.h>

#include <string>
#include <type_traits>

namespace PocoWrapper {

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

/// "0x..." text of a pointer; empty for a null pointer.
std::string PointerToText(const void* pointer);
