// XmlHelpers.h — loading the installer's XML files with RapidXml, and the lookups every reader
// of them uses.
//
// Error contract: nothing here throws for a missing, unreadable or malformed file, a wrong root
// element or an absent attribute. Each such case is logged at Error through the installer log
// and yields an empty result (a record with a null root, a null node, an empty pointer or an
// empty text). Only failures of the machine itself (out of memory) reach the caller.
//
// Names of elements and attributes are compared as UTF-8 bytes, with case. Attribute values
// are handed out as wide text.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_utils.hpp>

#include <filesystem>
#include <memory>
#include <string>

/// A parsed file. RapidXml parses in place, so every name and value of `document` points into
/// `file`, the file's bytes (the string's own terminating NUL ends the parser's text); the
/// record keeps both alive together. A failed load leaves all three empty.
struct MORVANE_API LoadedXmlDocument {
    std::shared_ptr<rapidxml::xml_document<char>> document;
    std::shared_ptr<std::string> file;
    rapidxml::xml_node<char>* root = nullptr;
};

/// Reads the file at a Windows path (through the platform's path mapping) and parses it.
/// Only a regular file is read (a folder, FIFO or device cannot be opened). Closing tags must
/// match their opening tags. Refused as parse errors: elements nested more than 1024 levels,
/// NUL bytes and references to NUL, UTF-16 and declared encodings other than UTF-8, a second
/// top-level element, references other than the five predefined entities and character
/// references to characters XML allows (a lone '&' included), an XML declaration that is
/// malformed or not at the start, a document type that defines entities or attribute
/// defaults (or stands after the root, or twice), and unknown "<!" declarations. The top-level element must be named exactly `rootName`; it
/// becomes the root. `keepComments` keeps comment nodes in the document.
/// Logs "Could not open file <path>", "This file '<path>' does not have a root named '<name>'"
/// or the parse error report, and returns an empty record, when the file cannot be used.
MORVANE_API LoadedXmlDocument LoadXmlDocument(const std::wstring& path, const std::string& rootName, bool keepComments);
/// The same for a file whose host path the caller has already resolved: `hostPath` is read,
/// and every message names the file by its Windows path `path`, as above.
MORVANE_API LoadedXmlDocument LoadXmlDocument(const std::wstring& path, const std::filesystem::path& hostPath,
                                              const std::string& rootName, bool keepComments);
/// The same for the bytes of the file at `path` that the caller has read itself (through a
/// folder it holds open, say): parsed, checked and reported as above.
MORVANE_API LoadedXmlDocument ParseXmlDocument(const std::wstring& path, std::string bytes, const std::string& rootName,
                                               bool keepComments);

/// The one child element of `node` named `name` (any name when `name` is empty); null when
/// there is none. A second match logs "GetSingleChildElement(): ..." and the first is returned.
MORVANE_API rapidxml::xml_node<char>* GetSingleChildElement(const rapidxml::xml_node<char>* node, const std::string& name);

/// The value of the attribute named `name`; an empty pointer when absent (an attribute written
/// as name="" gives a pointer to an empty text).
MORVANE_API std::shared_ptr<std::wstring> GetAttribute(const rapidxml::xml_node<char>* node, const std::string& name);

/// The value of the attribute named `name`. When absent, logs
/// "<context>: <element> element missing '<name>' attribute." and returns an empty text.
MORVANE_API std::wstring GetRequiredAttribute(const rapidxml::xml_node<char>* node, const std::string& name,
                                  const std::string& context);

/// The value of the attribute named `name`, or an empty text when absent (nothing logged).
MORVANE_API std::wstring GetAttributeOrEmpty(const rapidxml::xml_node<char>* node, const std::string& name);

/// The line, from 1, of the position `where` inside `file`, the parsed bytes of the file at
/// `path`: the line feeds before it are counted in the file's own bytes when it still has the
/// size it had (parsing in place moves translated text), else in `file`. A position outside
/// the buffer counts the whole buffer.
MORVANE_API std::size_t XmlLineOf(const std::wstring& path, const std::shared_ptr<std::string>& file, const char* where);

/// Logs "Parse error in file <path>, line: <n>" (n as XmlLineOf gives it for the error
/// position) and "Error - <parser message>".
MORVANE_API void ReportXmlParseError(const rapidxml::parse_error& error, const std::wstring& path,
                         const std::shared_ptr<std::string>& file);
