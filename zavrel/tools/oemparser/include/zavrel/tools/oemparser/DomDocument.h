// DomDocument.h — loading an XML file into a DOM document and saving it back.
//
// Paths are Windows texts; the platform maps them to host files. No loaded file reaches outside
// itself: the external DTD subset is not loaded, external entities are not resolved (no
// resolver, the library's default resolution off), so neither local files nor network addresses
// named in a document are read. Internal DTD subsets and internal entities read as usual.
//
// Error contract: neither call throws. Failures are written to the console as errors and
// answered with a null document or false.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <memory>
#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
XERCES_CPP_NAMESPACE_END

namespace OemParser {

/// Releases a document through the XML library.
struct DomDocumentRelease {
    void operator()(xercesc::DOMDocument* document) const;
};
using DomDocumentPtr = std::unique_ptr<xercesc::DOMDocument, DomDocumentRelease>;

/// The parsed document of the file, owned by the caller; null after "File to transform doesn't
/// exist : ", "File is not readable: ", "Unable to parse xml file : " or "Error loading file : ".
DomDocumentPtr loadDomDocument(const std::wstring& path);

/// Writes the document to the file (pretty printed when the writer can); false after
/// "Document is NULL. Nothing to write to : " or "Error saving file : ".
bool saveDomDocument(const xercesc::DOMDocument* document, const std::wstring& path);

}  // namespace OemParser
