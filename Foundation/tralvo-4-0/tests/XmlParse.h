// XmlParse.h — parses a document with Xerces-C (validation on whenever the document names a
// grammar) and reports the first error.
#pragma once

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <string>

namespace tralvotest {

/// Empty when `document` parses; else the parser's first error with its line.
inline std::string xml_errors(const std::string& document) {
    using namespace xercesc;
    struct Init {
        Init() { XMLPlatformUtils::Initialize(); }
    };
    static Init init;
    struct Handler : HandlerBase {
        std::string first;
        void note(const SAXParseException& e) {
            if (!first.empty()) return;
            char* text = XMLString::transcode(e.getMessage());
            first = "line " + std::to_string(e.getLineNumber()) + ": " + text;
            XMLString::release(&text);
        }
        void error(const SAXParseException& e) override { note(e); }
        void fatalError(const SAXParseException& e) override { note(e); }
    } handler;
    XercesDOMParser parser;
    parser.setValidationScheme(XercesDOMParser::Val_Auto);
    parser.setDoNamespaces(true);
    parser.setErrorHandler(&handler);
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(document.data()), document.size(), "log");
    try {
        parser.parse(source);
    } catch (...) {
        if (handler.first.empty()) handler.first = "exception";
    }
    if (handler.first.empty() && parser.getErrorCount() > 0) handler.first = "errors";
    return handler.first;
}

}  // namespace tralvotest
