// NbDOM.cpp — the document cursor over Xerces-C's DOMLSParser and its error handler.
//
// The parser is set up so that a file can make it read nothing else: external DTDs are not
// loaded, the parser's own resolution of entities, DTDs and schemas is off (with no resolver
// installed, nothing outside the file is opened), and a security manager bounds entity
// expansion. Errors are cleared before every parse.
#include <corvak/CodeSets.h>
#include <corvak/NbDOM.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <platform/HostPath.h>

#include "HostText.h"

#include <string>

// Parses a local file into a Xerces DOM tree and walks it with two pointers: the current node,
// whose text and attributes are read, and the cursor, where the next sibling search starts. Xerces
// must be initialised before a parse; a caller then finds an element, steps into its children and
// back out, reading data on the way. Nodes belong to the document and the document to the parser,
// so a new parse ends the life of the old nodes. A failed parse leaves both pointers null.
XERCES_CPP_NAMESPACE_USE

namespace CORVAK_NAMESPACE {
namespace {

// The reinterpret_casts between XMLCh and char16_t pointers below rest on this.
static_assert(sizeof(XMLCh) == sizeof(char16_t), "Xerces-C 3.2 texts are UTF-16");

// The build's string as Xerces text, and back.
std::u16string toXml(const SLibString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return std::u16string(static_cast<const char16_t*>(text));
#else
    // The call with a null target measures; the second fills a buffer with room for the
    // terminator, and the string is then cut at its first zero unit.
    const unsigned n = CodesetConverter::mbstoucs2(nullptr, text, 0);
    std::u16string units(n + 1, u'\0');
    CodesetConverter::mbstoucs2(units.data(), text, n + 1);
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
    return units;
#endif
}

SLibString fromXml(const XMLCh* text) {
    if (text == nullptr)
        return SLibString();
#if defined(CORVAK_WIDE_UNITS)
    return SLibString(reinterpret_cast<const char16_t*>(text));
#else
    const auto* units = reinterpret_cast<const char16_t*>(text);
    const unsigned n = CodesetConverter::ucs2tombs(nullptr, units, 0);
    std::string bytes(n + 1, '\0');
    CodesetConverter::ucs2tombs(bytes.data(), units, n + 1);
    return SLibString(bytes.c_str());
#endif
}

// The pointer borrows from text, so that string must outlive its use; a temporary lasts to the end
// of the full expression.
const XMLCh* xml(const std::u16string& text) { return reinterpret_cast<const XMLCh*>(text.c_str()); }

// The host path as Xerces text.
std::u16string hostPathOf(const SLibString& path) {
    // The path goes through UTF-8 to UTF-16. If that conversion fails the result stays empty,
    // which parseFile treats as a failure.
    const std::filesystem::path host = platform::toHostPath(detail::hostWide(path));
    const std::u8string utf8 = host.u8string();
    std::u16string units;
    SUmbString converted;
    if (CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>(utf8.c_str()), converted))
        units = static_cast<const char16_t*>(converted);
    return units;
}

// Bounds entity expansion for every parser of the process.
SecurityManager& securityManager() {
    static SecurityManager manager;
    return manager;
}

} // namespace

NbDOMErrorHandler::~NbDOMErrorHandler() = default;

// Severity is not looked at, so a mere warning also makes parseFile fail. Returning false asks the
// parser to stop.
bool NbDOMErrorHandler::handleError(const DOMError& error) {
    record(fromXml(error.getMessage()));
    return false;
}

void NbDOMErrorHandler::record(const SLibString& message) {
    m_sawErrors = true;
    m_lastError = message;
}

bool NbDOM::Init() {
    try {
        XMLPlatformUtils::Initialize();
    } catch (const XMLException&) {
        return false;
    }
    return true;
}

bool NbDOM::Uninitialize() {
    try {
        XMLPlatformUtils::Terminate();
    } catch (const XMLException&) {
        return false;
    }
    return true;
}

void NbDOM::ParserRelease::operator()(DOMLSParser* parser) const {
    if (parser != nullptr)
        parser->release();
}

NbDOM::NbDOM() = default;

NbDOM::~NbDOM() = default;

bool NbDOM::parseFile(const SLibString& path, bool validate) {
    // Old state goes first, so that a failing return leaves no pointer into the document released
    // below.
    m_errorHandler.resetErrors();
    m_current = m_cursor = nullptr;
    m_document = nullptr;
    try {
        static const XMLCh ls[] = {u'L', u'S', 0};
        DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(ls);
        if (implementation == nullptr)
            return false;
        m_parser.reset();  // releases the earlier document too
        m_parser.reset(implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                                                      XMLPlatformUtils::fgMemoryManager));
        DOMConfiguration* config = m_parser->getDomConfig();
        config->setParameter(XMLUni::fgXercesSchema, validate);
        config->setParameter(XMLUni::fgDOMValidateIfSchema, validate);
        config->setParameter(XMLUni::fgXercesSchemaFullChecking, validate);
        config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
        config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
        config->setParameter(XMLUni::fgXercesSecurityManager, static_cast<void*>(&securityManager()));
        // Parameters travel as untyped pointers, so the cast must select the DOMErrorHandler base
        // before the type is lost.
        config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(&m_errorHandler));

        const std::u16string hostPath = hostPathOf(path);
        if (hostPath.empty())
            return false;
        LocalFileInputSource source(xml(hostPath));
        // False means the wrapper does not adopt the source, which lives on the stack and must not
        // be deleted by it.
        Wrapper4InputSource input(&source, false);
        m_document = m_parser->parse(&input);
    } catch (const XMLException& e) {
        m_errorHandler.record(fromXml(e.getMessage()));
        return false;
    } catch (const DOMException& e) {
        m_errorHandler.record(fromXml(e.getMessage()));
        return false;
    } catch (...) {
        m_errorHandler.record(SLibString());
        return false;
    }
    // A document may exist although errors were reported; the node pointers then stay null, so
    // searches and reads find nothing.
    if (m_errorHandler.getSawErrors() || m_document == nullptr)
        return false;
    m_current = m_cursor = m_document->getFirstChild();
    return true;
}

// Searches from the cursor along the siblings, ignoring case. A hit leaves the cursor just behind
// it, so repeating the call with the same name visits the next match. A miss clears the cursor but
// keeps the current node; intoElem or outOfElem sets a new starting point.
bool NbDOM::findElem(const SLibString& name) {
    const std::u16string wanted = toXml(name);
    for (DOMNode* node = m_cursor; node != nullptr; node = node->getNextSibling()) {
        // Elements only: a document type node carries the root element's name too.
        if (node->getNodeType() == DOMNode::ELEMENT_NODE &&
            XMLString::compareIString(node->getNodeName(), xml(wanted)) == 0) {
            m_current = node;
            m_cursor = node->getNextSibling();
            return true;
        }
    }
    m_cursor = nullptr;
    return false;
}

// The first child may be a text node or comment, so findElem usually follows. Without children
// nothing moves.
bool NbDOM::intoElem() {
    if (m_current == nullptr || m_current->getFirstChild() == nullptr)
        return false;
    m_current = m_cursor = m_current->getFirstChild();
    return true;
}

// The cursor lands behind the parent, so the next findElem goes on with the parent's later
// siblings.
bool NbDOM::outOfElem() {
    if (m_current == nullptr)
        return false;
    m_current = m_current->getParentNode();
    m_cursor = m_current == nullptr ? nullptr : m_current->getNextSibling();
    return true;
}

// Looks at the first child alone: <a>x<b/>y</a> gives "x", and an element that starts with a
// comment or a child element gives an empty string.
SLibString NbDOM::getData() const {
    if (m_current == nullptr)
        return SLibString();
    const DOMNode* child = m_current->getFirstChild();
    if (child == nullptr || child->getNodeType() != DOMNode::TEXT_NODE)
        return SLibString();
    return fromXml(child->getNodeValue());
}

// Unlike findElem, the name must match in case. A missing attribute and an empty one both give an
// empty string.
SLibString NbDOM::getAttributeData(const SLibString& name) const {
    if (m_current == nullptr)
        return SLibString();
    const DOMNamedNodeMap* attributes = m_current->getAttributes();
    if (attributes == nullptr)
        return SLibString();
    const DOMNode* attribute = attributes->getNamedItem(xml(toXml(name)));
    return attribute == nullptr ? SLibString() : fromXml(attribute->getNodeValue());
}

SLibString NbDOM::getLastErrorString() const {
    return m_errorHandler.getSawErrors() ? m_errorHandler.getErrorString() : SLibString();
}

} // namespace CORVAK_NAMESPACE
