// Utf8.h — UTF-8 conversion inside the platform layer, which sits below the shared library's
// conversion functions. Ill-formed input becomes U+FFFD; nothing is dropped silently.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

/// UTF-8 form of a wide text; surrogate halves and values beyond U+10FFFF become U+FFFD.
std::string toUtf8(std::wstring_view text);
/// Wide form of a UTF-8 text; an ill-formed sequence becomes U+FFFD.
std::wstring fromUtf8(std::string_view text);
/// True when every character is a Unicode scalar value other than NUL, so the UTF-8 form
/// names exactly the same text.
bool isEncodable(std::wstring_view text);

}  // namespace platform::detail
