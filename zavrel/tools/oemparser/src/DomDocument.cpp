// DomDocument.cpp — DOM load and save over Xerces-C's load-and-save interfaces.
#include <zavrel/tools/oemparser/DomDocument.h>

#include <zavrel/tools/oemparser/OemStrings.h>
#include <zavrel/tools/oemparser/XmlText.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <optional>

using namespace xercesc;

namespace OemParser {
namespace {

// Loads an XML file into a DOM tree that the caller owns, and writes such a tree back to a file.
// Loading checks that the file exists and is readable, starts the XML library, sets up a parser
// and parses; a missing, unreadable or malformed file gives null after an error line. Saving takes
// its serializer from the document itself and answers false on failure. The library's XMLException
// and DOMException end as error lines in both directions.
const XMLCh kLoadSaveFeature[] = {u'L', u'S', 0};

// Keeps the first fatal error of a parse and stops it there; warnings and recoverable errors
// (an entity that is deliberately not resolved among them) let the parse go on.
class ParseErrorRecorder final : public DOMErrorHandler {
public:
    // The result steers the parser: true goes on, false stops. A later fatal error cannot replace
    // the first message, which is the one the loader logs.
    bool handleError(const DOMError& error) override {
        if (error.getSeverity() != DOMError::DOM_SEVERITY_FATAL_ERROR) return true;
        if (!fatal_) fatal_ = FromXMLChString(error.getMessage());
        return false;
    }
    const std::optional<std::wstring>& fatal() const { return fatal_; }

private:
    // Stays empty when a parse raised only warnings or recoverable errors, so the loader treats
    // such a parse as successful.
    std::optional<std::wstring> fatal_;
};

// Xerces objects from the DOM factories are given back through release(), not delete, hence these
// deleters for unique_ptr.
struct ParserRelease {
    void operator()(DOMLSParser* parser) const { parser->release(); }
};
struct SerializerRelease {
    void operator()(DOMLSSerializer* serializer) const { serializer->release(); }
};
struct OutputRelease {
    void operator()(DOMLSOutput* output) const { output->release(); }
};

// The host file that the Windows path maps to, as an XML string.
std::u16string hostFileName(const std::wstring& path) {
    return ToUtf16(PocoWrapper::toWide(platform::toHostPath(path).string()));
}

// The pointer is borrowed from the text, so callers keep the u16string in a named local for as
// long as Xerces uses it.
const XMLCh* xml(const std::u16string& text) { return reinterpret_cast<const XMLCh*>(text.c_str()); }

// A document may name a DTD and entities outside itself; none of them is read or fetched.
void closeOutsideReferences(DOMConfiguration& config) {
    config.setParameter(XMLUni::fgXercesLoadExternalDTD, false);
    // With no resolver set, the parser would otherwise open an entity's system id by itself.
    config.setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    config.setParameter(XMLUni::fgXercesSkipDTDValidation, true);
    config.setParameter(XMLUni::fgXercesLoadSchema, false);
    config.setParameter(XMLUni::fgDOMValidate, false);
    config.setParameter(XMLUni::fgDOMValidateIfSchema, false);
    config.setParameter(XMLUni::fgDOMResourceResolver, static_cast<const void*>(nullptr));
}

}  // namespace

// Frees the whole tree, so element pointers taken from the document are invalid afterwards.
void DomDocumentRelease::operator()(DOMDocument* document) const { document->release(); }

DomDocumentPtr loadDomDocument(const std::wstring& path) {
    const PocoWrapper::File file(path);
    if (!file.exists()) {
        logError(L"File to transform doesn't exist : " + path);
        return nullptr;
    }
    bool readable = false;
    // A file query that throws counts as not readable, so the caller gets null and an error line
    // instead of an exception.
    try {
        readable = file.isFile() && file.canRead();
    } catch (const std::exception&) {
        readable = false;
    }
    if (!readable) {
        logError(L"File is not readable: " + path);
        return nullptr;
    }
    try {
        (void)OemStrings();  // initialises the XML library on first use
        auto* implementation = DOMImplementationRegistry::getDOMImplementation(kLoadSaveFeature);
        std::unique_ptr<DOMLSParser, ParserRelease> parser(
            implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr));
        ParseErrorRecorder errors;
        DOMConfiguration& config = *parser->getDomConfig();
        // Without this the parser keeps ownership of the document and would free it when released
        // at the end of this function.
        config.setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);
        // The parser stores only the address, so the recorder has to live until the parse returns.
        config.setParameter(XMLUni::fgDOMErrorHandler, &errors);
        closeOutsideReferences(config);

        const std::u16string hostFile = hostFileName(path);
        Wrapper4InputSource input(new LocalFileInputSource(xml(hostFile)));  // the wrapper adopts it
        DomDocumentPtr document(parser->parse(&input));
        // Checked before the document itself, because a stopped parse can still hand back a
        // partial tree; the smart pointer releases that tree on return.
        if (errors.fatal()) {
            logError(L"Unable to parse xml file : " + path + L" (" + *errors.fatal() + L")");
            return nullptr;
        }
        if (!document) {
            logError(L"Unable to parse xml file : " + path);
            return nullptr;
        }
        return document;
    } catch (const XMLException& e) {
        logError(L"Error loading file : " + FromXMLChString(e.getMessage()));
    } catch (const DOMException& e) {
        logError(L"Error loading file : " + FromXMLChString(e.getMessage()));
    }
    return nullptr;
}

bool saveDomDocument(const DOMDocument* document, const std::wstring& path) {
    if (document == nullptr) {
        logError(L"Document is NULL. Nothing to write to : " + path);
        return false;
    }
    try {
        auto* implementation = static_cast<DOMImplementationLS*>(document->getImplementation());
        std::unique_ptr<DOMLSSerializer, SerializerRelease> writer(implementation->createLSSerializer());
        DOMConfiguration& config = *writer->getDomConfig();
        // Setting an unsupported parameter throws and would abort the save, so each option is
        // queried first and skipped when unavailable.
        if (config.canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
            config.setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        if (config.canSetParameter(XMLUni::fgDOMWRTCanonicalForm, true))
            config.setParameter(XMLUni::fgDOMWRTCanonicalForm, true);

        const std::u16string hostFile = hostFileName(path);
        // Opening the target empties an existing file; saving over the input works because the
        // tree is already complete in memory.
        LocalFileFormatTarget target(xml(hostFile));
        std::unique_ptr<DOMLSOutput, OutputRelease> output(implementation->createLSOutput());
        output->setByteStream(&target);
        if (!writer->write(document, output.get())) {
            logError(L"Error saving file : " + path);
            return false;
        }
        // Pushes out buffered bytes inside the try, so a write error turns into a failed save
        // before true is returned.
        target.flush();
        return true;
    } catch (const XMLException& e) {
        logError(L"Error saving file : " + FromXMLChString(e.getMessage()));
    } catch (const DOMException& e) {
        logError(L"Error saving file : " + FromXMLChString(e.getMessage()));
    }
    return false;
}

}  // namespace OemParser
