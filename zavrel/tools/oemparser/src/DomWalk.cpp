// DomWalk.cpp — one walk of the tree by child and sibling links.
#include <zavrel/tools/oemparser/DomWalk.h>

#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <xercesc/util/XMLString.hpp>

using namespace xercesc;

namespace OemParser {
namespace {

// Finds elements by name in one pass over the tree, and reads or changes single elements using
// wide text. The search returns a finished list of pointers, so callers can edit the tree
// afterwards without disturbing the walk. The elements stay owned by their document. Names and
// values are converted into local UTF-16 strings first, because the XML pointers only borrow those
// buffers.
const XMLCh* xml(const std::u16string& text) { return reinterpret_cast<const XMLCh*>(text.c_str()); }

}  // namespace

std::optional<std::vector<DOMElement*>> elementsNamed(const XMLCh* elementName, DOMDocument* document) {
    // A null document gives nullopt, whereas a document without a match gives an empty list.
    if (document == nullptr) {
        logError(L"Unable to find any <" + FromXMLChString(elementName) + L"> nodes");
        return std::nullopt;
    }
    std::vector<DOMElement*> elements;
    DOMNode* node = document->getDocumentElement();
    while (node != nullptr) {
        if (node->getNodeType() == DOMNode::ELEMENT_NODE) {
            if (XMLString::equals(node->getNodeName(), elementName)) elements.push_back(static_cast<DOMElement*>(node));
            // Descends at once, which yields document order; children of non-element nodes are not
            // searched.
            if (DOMNode* child = node->getFirstChild()) {
                node = child;
                continue;
            }
        }
        // Climbs to the nearest ancestor with a next sibling. In <a><b><c/></b><d/></a>, c climbs
        // to b, whose sibling d follows; d climbs through a to the document, which ends the walk.
        while (node != nullptr && node->getNextSibling() == nullptr) {
            node = node->getParentNode();
            if (node == document) node = nullptr;
        }
        if (node != nullptr) node = node->getNextSibling();
    }
    return elements;
}

std::optional<std::vector<DOMElement*>> elementsNamed(const std::wstring& elementName, DOMDocument* document) {
    const std::u16string name = ToUtf16(elementName);
    return elementsNamed(xml(name), document);
}

std::vector<DOMElement*> childElements(const DOMNode* node) {
    std::vector<DOMElement*> children;
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        if (child->getNodeType() == DOMNode::ELEMENT_NODE) children.push_back(static_cast<DOMElement*>(child));
    return children;
}

std::wstring attributeText(const DOMElement* element, const std::wstring& name) {
    const std::u16string key = ToUtf16(name);
    // An absent attribute and an empty one both read as "".
    return FromXMLChString(element->getAttribute(xml(key)));
}

void setAttributeText(DOMElement* element, const std::wstring& name, const std::wstring& value) {
    const std::u16string key = ToUtf16(name);
    const std::u16string text = ToUtf16(value);
    element->setAttribute(xml(key), xml(text));
}

std::wstring elementName(const DOMElement* element) { return FromXMLChString(element->getNodeName()); }

DOMElement* createElement(DOMDocument* document, const std::wstring& name) {
    const std::u16string key = ToUtf16(name);
    // The new element belongs to the document but has no parent until the caller inserts it.
    return document->createElement(xml(key));
}

}  // namespace OemParser
