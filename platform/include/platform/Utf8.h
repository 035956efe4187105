// Utf8.h — UTF-8 <-> wide text conversion, the one implementation below every layer that
// converts (the platform's host boundary and the shared library's conversion functions).
//
// Wide characters are code points (wchar_t is 32-bit here). Nothing is dropped silently:
// an ill-formed UTF-8 sequence, a lone surrogate half and a value beyond U+10FFFF each become
// U+FFFD. The whole view is converted; a NUL character is kept like any other.
#pragma once

#include <platform/PlatformExport.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// UTF-8 form of a wide text. A high/low surrogate pair (UTF-16 text carried in a wide string)
/// joins into one character; a lone surrogate half or a value beyond U+10FFFF becomes U+FFFD.
PLATFORM_API std::string toUtf8(std::wstring_view text);
/// Wide form of a UTF-8 text; each maximal ill-formed subsequence becomes one U+FFFD.
PLATFORM_API std::wstring fromUtf8(std::string_view text);
/// Appends the wide form of a UTF-8 text, as fromUtf8 gives it, to `out`.
PLATFORM_API void appendFromUtf8(std::wstring& out, std::string_view text);
/// The length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence the
/// next bytes could complete: what a reader of a byte stream can decode now without splitting a
/// character.
PLATFORM_API std::size_t utf8WholePrefixLength(std::string_view bytes);
/// Decodes a UTF-8 byte stream that arrives in pieces, as fromUtf8 would decode it whole: the
/// bytes of a character that a piece ends inside (at most three) are held for the next piece.
class PLATFORM_API Utf8StreamDecoder {
public:
    /// Appends the wide form of everything up to the last character the bytes so far complete.
    void append(std::wstring& out, std::string_view bytes);
    /// The stream has ended: appends what is held (an incomplete sequence becomes U+FFFD).
    void finish(std::wstring& out);

private:
    char heldBytes_[4] = {};
    std::size_t held_ = 0;
};

/// True when every character is a Unicode scalar value other than NUL, so the UTF-8 form
/// names exactly the same text (a host file name, for one).
PLATFORM_API bool isEncodable(std::wstring_view text);

}  // namespace platform
