// XmlText.h — conversions between the installer's wide texts and the XML library's strings
// (UTF-16), and the owner of XML strings that the tool allocates.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <memory>
#include <string>

namespace OemParser {

/// Releases an XML string allocated by the XML library (XMLString::release).
struct xmlstring_deleter {
    void operator()(XMLCh* text) const;
};
using XmlStringPtr = std::shared_ptr<XMLCh>;

/// A wide copy of an XML string (surrogate pairs joined); "" for null.
std::wstring FromXMLChString(const XMLCh* text);
/// A newly allocated XML string holding the wide text, released by xmlstring_deleter.
/// Needs the XML library initialised (OemStrings() does that).
XmlStringPtr ToXMLChString(const std::wstring& text);
/// The wide text in UTF-16, for callers that keep their own buffer.
std::u16string ToUtf16(const std::wstring& text);

/// True when the id text splits at "-" into exactly four pieces (a resolved DU id).
bool isResolvedIdText(const std::wstring& text);
/// True when the id text splits at "-" into exactly three pieces (a DU reference id).
bool isRefIdText(const std::wstring& text);

}  // namespace OemParser
