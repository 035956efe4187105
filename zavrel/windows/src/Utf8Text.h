// Utf8Text.h — the UTF-8 encoder of wide text shared by the conversions and the text files.
#pragma once

#include <string>
#include <string_view>

namespace tivolt {

/// Appends the UTF-8 form of a wide text (NUL characters included): a UTF-16 surrogate pair as one
/// four-byte sequence, an unpaired surrogate as the three-byte sequence of its own value, a
/// value beyond U+10FFFF as U+FFFD.
void appendUtf8(std::string& out, std::wstring_view text);

}  // namespace tivolt
