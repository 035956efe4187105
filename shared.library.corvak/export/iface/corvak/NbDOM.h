// NbDOM.h — a thin cursor over a parsed XML document (Xerces-C 3.2 DOMLSParser), and the error
// handler that keeps the last parse error.
//
// The cursor: parseFile puts the current node and the cursor on the document's first child;
// findElem walks the cursor's siblings to the next element of a name (without regard to case)
// and makes it current; intoElem steps to the current node's first child, outOfElem back to
// its parent. A failed findElem leaves the cursor at the end of its level until intoElem or
// outOfElem moves it.
//
// Parsing never reads anything but the named file: no DTD, no external entity, no schema
// location is loaded, and entity expansion is limited. Each parse starts with no errors, so a
// bad file does not fail later parses. Init and Uninitialize start and end the parser platform
// for the process; they must be balanced (the platform counts its starts).
#pragma once

#include <corvak/SStringClasses.h>

#include <xercesc/dom/DOMErrorHandler.hpp>

#include <memory>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMLSParser;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace CORVAK_NAMESPACE {

class CORVAK_API NbDOMErrorHandler : public XERCES_CPP_NAMESPACE::DOMErrorHandler {
public:
    NbDOMErrorHandler() = default;
    ~NbDOMErrorHandler() override;

    // Keeps the error's message and asks the parser to stop.
    bool handleError(const XERCES_CPP_NAMESPACE::DOMError& error) override;
    bool getSawErrors() const { return m_sawErrors; }
    // Clears the flag; the text stays.
    void resetErrors() { m_sawErrors = false; }
    SLibString getErrorString() const { return m_lastError; }

private:
    friend class NbDOM;
    // An error that the parser raised as an exception rather than reporting it here.
    void record(const SLibString& message);

    SLibString m_lastError;
    bool m_sawErrors = false;
};

class CORVAK_API NbDOM {
public:
    // XMLPlatformUtils::Initialize / Terminate; false when they throw.
    static bool Init();
    static bool Uninitialize();

    NbDOM();
    ~NbDOM();
    NbDOM(const NbDOM&) = delete;
    NbDOM& operator=(const NbDOM&) = delete;

    // Parses the file (a Windows path); validate turns on schema validation of a schema the
    // document names inline. False on any error (its message: getLastErrorString).
    bool parseFile(const SLibString& path, bool validate);
    bool findElem(const SLibString& name);
    bool intoElem();
    bool outOfElem();
    // The current node's first child's text when that child is a text node; else empty.
    SLibString getData() const;
    // The current node's attribute of exactly that name; empty when absent.
    SLibString getAttributeData(const SLibString& name) const;
    // The last error's message when the last parse saw one; else empty.
    SLibString getLastErrorString() const;

private:
    struct ParserRelease {
        void operator()(XERCES_CPP_NAMESPACE::DOMLSParser* parser) const;
    };

    std::unique_ptr<XERCES_CPP_NAMESPACE::DOMLSParser, ParserRelease> m_parser;
    XERCES_CPP_NAMESPACE::DOMDocument* m_document = nullptr;  // owned by m_parser
    XERCES_CPP_NAMESPACE::DOMNode* m_current = nullptr;
    XERCES_CPP_NAMESPACE::DOMNode* m_cursor = nullptr;
    NbDOMErrorHandler m_errorHandler;
};

} // namespace CORVAK_NAMESPACE
