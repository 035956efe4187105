// DomWalk.h — the DOM reads that the OEM tool's transforms share: the elements of a name in
// document order, an element's element children, attribute texts.
#pragma once

#include <xercesc/dom/DOM.hpp>

#include <optional>
#include <string>
#include <vector>

namespace OemParser {

/// The elements of that name in document order, or none after the error line "Unable to find
/// any <name> nodes" (a null document). The tree is walked once by its child and sibling links:
/// the library's live element list would walk it once to count and again to hand out the items,
/// and anew after every change.
std::optional<std::vector<xercesc::DOMElement*>> elementsNamed(const XMLCh* elementName,
                                                               xercesc::DOMDocument* document);
/// The same with a wide name.
std::optional<std::vector<xercesc::DOMElement*>> elementsNamed(const std::wstring& elementName,
                                                               xercesc::DOMDocument* document);

/// The element children of a node, in document order, taken before the caller changes them.
std::vector<xercesc::DOMElement*> childElements(const xercesc::DOMNode* node);

/// The attribute's value; "" when the element has none.
std::wstring attributeText(const xercesc::DOMElement* element, const std::wstring& name);
/// Sets the attribute.
void setAttributeText(xercesc::DOMElement* element, const std::wstring& name, const std::wstring& value);
/// The element's name.
std::wstring elementName(const xercesc::DOMElement* element);
/// A new element of the document.
xercesc::DOMElement* createElement(xercesc::DOMDocument* document, const std::wstring& name);

}  // namespace OemParser
