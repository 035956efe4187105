// AgentProtocol.cpp — marshalling of the agent's messages.
#include "AgentProtocol.h"

#include <platform/Utf8.h>

#include <algorithm>

namespace AgentProtocol {
namespace {

// Marks an element that holds a host text's bytes in hexadecimal.
constexpr wchar_t kHexMark = L'\u0001';

// Converts between a list of texts and one string of count, lengths and texts, and carries raw
// host bytes inside such texts. Because the lengths come first, a text may contain spaces without
// escaping. Both directions measure in UTF-16 units although one wide character here holds a whole
// code point. Reading moves a single position along the string: the number reader stops on a space
// and its caller steps over it.
bool isHighSurrogateCarrier(wchar_t c) { return static_cast<char32_t>(c) > 0xFFFF; }

void logError(const std::shared_ptr<ILogger>& logger, const std::wstring& text) {
    if (logger) logger->LogMessage(Severity::Error, text);
}

}  // namespace

std::size_t utf16Length(const std::wstring& text) {
    std::size_t units = 0;
    // An "a" followed by U+1F600 is two wide characters but counts 1 + 2 = 3 units.
    for (const wchar_t c : text) units += isHighSurrogateCarrier(c) ? 2 : 1;
    return units;
}

std::wstring encodeHostText(const std::string& bytes) {
    // ASCII bytes are their own characters and come back unchanged: no round trip is needed to
    // know that they travel as text.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        (bytes.empty() || static_cast<wchar_t>(bytes[0]) != kHexMark))
        return std::wstring(bytes.begin(), bytes.end());
    std::wstring text = platform::fromUtf8(bytes);
    // Ill-formed bytes do not survive the round trip and so fail the comparison. A text that
    // itself begins with the mark also goes out in hexadecimal, or the decoder would take it for
    // the encoded form.
    if ((text.empty() || text[0] != kHexMark) && platform::toUtf8(text) == bytes) return text;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::wstring hex(1, kHexMark);
    // The byte must be unsigned, since a negative value would index outside the digit table. The
    // single byte 0xFF becomes the mark followed by "ff".
    for (const unsigned char byte : bytes) {
        hex += static_cast<wchar_t>(kDigits[byte >> 4]);
        hex += static_cast<wchar_t>(kDigits[byte & 0xF]);
    }
    return hex;
}

bool decodeHostText(const std::wstring& element, std::string& bytes) {
    if (element.empty() || element[0] != kHexMark) {
        bytes = platform::toUtf8(element);
        return true;
    }
    auto digit = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9') return c - L'0';
        if (c >= L'a' && c <= L'f') return c - L'a' + 10;
        return -1;
    };
    // The mark plus two digits per byte always makes an odd size. This check also keeps element[i
    // + 1] below within the text.
    if (element.size() % 2 != 1) return false;
    bytes.clear();
    for (std::size_t i = 1; i < element.size(); i += 2) {
        const int high = digit(element[i]);
        const int low = digit(element[i + 1]);
        // `bytes` then holds what was decoded before the bad digit, so callers must not use it
        // after false.
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

namespace {

// Appends the decimal digits of `value` (what std::to_wstring writes, without its formatting
// machinery: a message carries one number per element).
void appendDecimal(std::wstring& text, std::size_t value) {
    wchar_t digits[24];
    // Digits are written backwards from the end of the array, which has room for the 20 digits of
    // the largest 64-bit value. The loop body runs once even for 0, giving "0".
    wchar_t* end = digits + sizeof digits / sizeof digits[0];
    wchar_t* first = end;
    do {
        *--first = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    text.append(first, end);
}

}  // namespace

std::wstring marshalToString(const Message& message) {
    // An upper bound: 24 characters cover a length's digits and the two spaces of its element, so
    // the appends below need not reallocate.
    std::size_t characters = 24;
    for (const auto& element : message) characters += element.size() + 24;
    std::wstring text;
    text.reserve(characters);
    appendDecimal(text, message.size());
    for (const auto& element : message) {
        text += L' ';
        appendDecimal(text, utf16Length(element));
    }
    // An empty element still gets its space: the list "AB" and "" becomes "2 2 0 AB " with a
    // trailing space.
    for (const auto& element : message) {
        text += L' ';
        text += element;
    }
    return text;
}

std::size_t unmarshalSizet(std::size_t& position, const std::wstring& text, const std::shared_ptr<ILogger>& logger) {
    std::size_t value = 0;
    bool anyDigit = false;
    while (position < text.size()) {
        const wchar_t c = text[position];
        if (c >= L'0' && c <= L'9') {
            const std::size_t digit = static_cast<std::size_t>(c - L'0');
            // A number that overflows is as unusable as a missing one.
            if (value > (kBadSize - 1 - digit) / 10) {
                logError(logger, L"unmarshalSizet: number too large.");
                return kBadSize;
            }
            value = value * 10 + digit;
            anyDigit = true;
            ++position;
            continue;
        }
        if (c == L' ') {
            if (!anyDigit) {
                logError(logger, L"unmarshalSizet: pointing at a space");
                return kBadSize;
            }
            // The position stays on the space. Digits that run to the end of the text count as an
            // error, since a number must be followed by one.
            return value;
        }
        logError(logger, L"unmarshalSizet: expecting a digit, got something else.");
        logError(logger, L"unmarshalSizet: position - " + std::to_wstring(position));
        logError(logger, L"unmarshalSizet: string - \"" + text + L"\"");
        return kBadSize;
    }
    logError(logger, L"unmarshalSizet: curPos past end of string");
    return kBadSize;
}

Message unmarshalFromString(const std::wstring& text, const std::shared_ptr<ILogger>& logger) {
    // The empty list has no space after its count, so unmarshalSizet would reject it.
    if (text == L"0") return {};
    std::size_t position = 0;
    const std::size_t count = unmarshalSizet(position, text, logger);
    if (count == kBadSize) return {};
    // Every element needs at least one character of the text for its length, so a count the
    // text cannot hold comes from a broken or hostile peer: nothing is allocated for it.
    if (count > text.size()) {
        logError(logger, L"unmarshalFromString: element count " + std::to_wstring(count) +
                             L" does not fit a message of " + std::to_wstring(text.size()) + L" characters");
        return {};
    }
    std::vector<std::size_t> lengths;
    lengths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Steps over the space on which the previous number ended.
        ++position;
        const std::size_t length = unmarshalSizet(position, text, logger);
        if (length == kBadSize) return {};
        lengths.push_back(length);
    }
    Message message;
    message.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ++position;
        // Must come before the end check: in "2 2 0 AB " the last, empty element starts exactly at
        // the end of the text and is still valid.
        if (i + 1 == count && lengths[i] == 0) {
            message.emplace_back();
            break;
        }
        // For "2 1 1 a" the second element would start past the end, so only "a" is returned.
        // Callers notice through their count checks.
        if (position >= text.size()) {
            logError(logger, L"unmarshalFromString: string lengths point past end of string");
            logError(logger, L"unmarshalFromString: string to unmarshal: " + text);
            return message;
        }
        // Take `lengths[i]` UTF-16 units; the length is never trusted beyond the text's end.
        const std::size_t start = position;
        std::size_t units = 0;
        while (position < text.size() && units < lengths[i]) {
            // A character of two units is taken whole even when the length ends in its middle.
            units += isHighSurrogateCarrier(text[position]) ? 2 : 1;
            ++position;
        }
        message.push_back(text.substr(start, position - start));
    }
    return message;
}

// The counts are of all elements of a message, its kind and call name included, not of the call's
// arguments alone.
bool checkArgCount(std::size_t actual, std::size_t expected, const std::shared_ptr<ILogger>& logger) {
    if (actual == expected) return true;
    logError(logger, L"Serialization error.  Expecting " + std::to_wstring(expected) + L" args.  Got " +
                         std::to_wstring(actual) + L".");
    return false;
}

bool checkMinArgCount(std::size_t actual, std::size_t expected, const std::shared_ptr<ILogger>& logger) {
    if (actual >= expected) return true;
    logError(logger, L"Serialization error.  Expecting at least " + std::to_wstring(expected) + L" arg(s).  Got " +
                         std::to_wstring(actual) + L".");
    return false;
}

}  // namespace AgentProtocol
