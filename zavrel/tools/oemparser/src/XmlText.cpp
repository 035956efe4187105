// XmlText.cpp — UTF-16 XML strings to and from wide texts.
#include <zavrel/tools/oemparser/XmlText.h>

#include <xercesc/util/XMLString.hpp>

#include <algorithm>

namespace OemParser {

// Strings allocated by XMLString have to go back through its release, not through delete. It takes
// the address of the pointer, here that of the parameter copy.
void xmlstring_deleter::operator()(XMLCh* text) const { xercesc::XMLString::release(&text); }

std::wstring FromXMLChString(const XMLCh* text) {
    std::wstring result;
    // Null is read as an empty text.
    if (text == nullptr) return result;
    for (const XMLCh* p = text; *p != 0; ++p) {
        const auto unit = static_cast<char32_t>(*p);
        // p[1] may be read because *p is not the terminator. At the end of the text it is zero,
        // which fails the test, so a lone high surrogate is copied as it is.
        if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            const auto low = static_cast<char32_t>(*++p);
            // For D83D DE00: 0x3D shifted by 10 is 0xF400, plus 0x200 and 0x10000 gives 0x1F600.
            // It takes a wchar_t of 32 bits to hold this.
            result.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else {
            result.push_back(static_cast<wchar_t>(unit));
        }
    }
    return result;
}

std::u16string ToUtf16(const std::wstring& text) {
    std::u16string result;
    result.reserve(text.size());
    for (const wchar_t c : text) {
        const auto value = static_cast<char32_t>(c);
        if (value >= 0x10000 && value <= 0x10FFFF) {
            const char32_t offset = value - 0x10000;
            // The reverse of the joining above: 0x1F600 has the offset 0xF600, whose upper bits
            // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            result.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        } else if (value > 0x10FFFF) {
            // Beyond the Unicode range there is no surrogate pair, so the replacement character
            // stands in.
            result.push_back(u'\uFFFD');
        } else {
            result.push_back(static_cast<char16_t>(value));
        }
    }
    return result;
}

// The result is a copy, so it outlives the local UTF-16 text. The XML library must be initialised
// first, because replicate allocates through it.
XmlStringPtr ToXMLChString(const std::wstring& text) {
    const std::u16string utf16 = ToUtf16(text);
    return XmlStringPtr(xercesc::XMLString::replicate(reinterpret_cast<const XMLCh*>(utf16.c_str())),
                        xmlstring_deleter{});
}

// Counts hyphens only and does not look at the parts: a.shortcut-4.0-core-nu has three, and the
// same text without -nu has two and is a reference id.
bool isResolvedIdText(const std::wstring& text) { return std::count(text.begin(), text.end(), L'-') == 3; }
bool isRefIdText(const std::wstring& text) { return std::count(text.begin(), text.end(), L'-') == 2; }

}  // namespace OemParser
