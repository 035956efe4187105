// NumberParser.cpp — decimal number parsing of wide texts over POCO's number parser.
#include <zavrel/core/util/NumberParser.h>

#include <zavrel/shared/StringConversion.h>

#include <Poco/NumberParser.h>

namespace PocoWrapper {
namespace NumberParser {

bool tryParse(const std::wstring& text, int& value) { return Poco::NumberParser::tryParse(toNarrow(text), value); }

bool tryParse64(const std::wstring& text, std::int64_t& value) {
    Poco::Int64 parsed = 0;
    if (!Poco::NumberParser::tryParse64(toNarrow(text), parsed)) return false;
    value = parsed;
    return true;
}

int parse(const std::wstring& text) { return Poco::NumberParser::parse(toNarrow(text)); }

std::int64_t parse64(const std::wstring& text) { return Poco::NumberParser::parse64(toNarrow(text)); }

}  // namespace NumberParser
}  // namespace PocoWrapper
