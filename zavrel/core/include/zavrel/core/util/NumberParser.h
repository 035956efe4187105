// NumberParser.h — decimal number parsing of wide texts over POCO's number parser.
//
// The texts are converted to UTF-8 first; POCO then accepts optional leading and trailing
// white space, an optional sign and decimal digits, and refuses anything else or a value
// outside the target type's range.
#pragma once

#include <cstdint>
#include <string>

namespace PocoWrapper {
namespace NumberParser {

/// True when `text` is a 32-bit decimal integer; the value is then in `value`. Never throws.
[[nodiscard]] bool tryParse(const std::wstring& text, int& value);

/// True when `text` is a 64-bit decimal integer; the value is then in `value`. Never throws.
[[nodiscard]] bool tryParse64(const std::wstring& text, std::int64_t& value);

/// The 32-bit decimal integer of `text`; throws Poco::SyntaxException when it is not one.
int parse(const std::wstring& text);

/// The 64-bit decimal integer of `text`; throws Poco::SyntaxException when it is not one.
std::int64_t parse64(const std::wstring& text);

}  // namespace NumberParser
}  // namespace PocoWrapper
