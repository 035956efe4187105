// OemDeltaParser.h — reads an OEM description file ("oem.xml") into the product delta and the
// optional patch delta, and the id builders that give re-branded DUs their new ids.
//
// The parser is strict: a problem in a clone element rejects the whole description with one
// error line on the console. Ids that end up in folder names, file names or install-time
// commands are checked here: DU id pieces hold only letters, digits, "." and "_" (never ".."),
// language codes only letters, digits, "_" and "-".
#pragma once

#include <zavrel/tools/oemparser/OemDelta.h>

#include <xercesc/util/XercesDefs.hpp>

#include <memory>
#include <set>
#include <string>
#include <utility>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace OemParser {

/// (product delta, patch delta); both empty when the description is rejected, the second
/// empty when the file has no "clonePatchProduct".
using OemDeltaPair = std::pair<OemDeltaPtr, OemDeltaPtr>;

class OemDeltaParser {
public:
    /// Loads the file (the hardened DOM load) and reads it.
    static OemDeltaPair parse(const std::wstring& path);
    /// Reads a loaded description.
    static OemDeltaPair getOemDeltas(const xercesc::DOMDocument* document);
};

/// Reads one "cloneProduct" (patch false) or "clonePatchProduct" (patch true) element; empty
/// after the error line of the first problem.
OemDeltaPtr getOemDeltaFromCloneNode(const xercesc::DOMElement* element, const std::wstring& oemName, bool patch);

/// True when the name starts with a letter, holds only letters, digits, "." and "_" and does
/// not contain ".patch" (that case is reported).
bool isValidOemName(const std::wstring& name);
/// True when every "-"-separated piece holds only letters, digits, "." and "_", and the text
/// holds no "..": such an id can name no folder outside the package and carries no quote or
/// shell character.
bool isSafeIdText(const std::wstring& id);
/// True for "all" and for texts of letters, digits, "_" and "-" only (the empty code included).
bool isValidLanguageCode(const std::wstring& code);

/// "product." + name + the source id from its first "-" (".patch" before it for a patch core),
/// lower-cased.
std::wstring makeOemProductId(const std::wstring& sourceId, const std::wstring& oemName);
/// "product." + name + (".patch") + "." + the lower-cased source id from its first "arp";
/// "" when the id does not contain "arp".
std::wstring makeOemArpDUId(const OemDelta& delta, const std::wstring& duSourceId, bool patch);
/// "product." + name + "." + the lower-cased source id from its first "shortcut"; "" when the
/// id does not contain "shortcut".
std::wstring makeOemShortcutDUId(const OemDelta& delta, const std::wstring& duSourceId);

/// The attribute's value, scanned for XML special characters (each reported; the value is used
/// all the same); empty when the attribute is absent.
std::shared_ptr<std::wstring> getCheckedAttribute(const xercesc::DOMElement* element, const std::wstring& name);
/// The same, with the characters of `exempt` not reported.
std::shared_ptr<std::wstring> getCheckedAttributeAllowing(const xercesc::DOMElement* element, const std::wstring& name,
                                                          const std::set<wchar_t>& exempt);

}  // namespace OemParser
