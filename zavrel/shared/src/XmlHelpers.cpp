// XmlHelpers.cpp — RapidXml loading with root check, child and attribute lookups, and the
// parse error report.
#include <zavrel/shared/XmlHelpers.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>
#include <platform/RegularFile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// Closing tags are compared with their opening tags: a mistyped seed such as
// <a><b></a></b> must be reported, not read as some other tree.
constexpr int kParseFlags = rapidxml::parse_validate_closing_tags;
constexpr int kParseFlagsWithComments = kParseFlags | rapidxml::parse_comment_nodes;

bool sameName(const rapidxml::xml_base<char>* item, const std::string& name) {
    return std::string_view(item->name(), item->name_size()) == name;
}

rapidxml::xml_attribute<char>* findAttribute(const rapidxml::xml_node<char>* node, const std::string& name) {
    for (auto* attribute = node->first_attribute(); attribute != nullptr; attribute = attribute->next_attribute()) {
        if (sameName(attribute, name)) return attribute;
    }
    return nullptr;
}

// Seeds are read attribute by attribute, almost all of them ASCII: those are widened directly
// (one allocation); anything else goes through the shared converter, which replaces ill-formed
// sequences. Like the converter, the text ends at an embedded NUL (an entity such as &#0;).
std::wstring valueOf(const rapidxml::xml_attribute<char>* attribute) {
    const char* value = attribute->value();
    const std::size_t size = attribute->value_size();
    const char* end = value + size;
    const char* stop = value;
    for (; stop != end; ++stop) {
        const auto byte = static_cast<unsigned char>(*stop);
        if (byte >= 0x80) return PocoWrapper::toWide(std::string(value, size));
        if (byte == 0) break;
    }
    return std::wstring(value, stop);
}

// XML allows an attribute name once per element; RapidXml keeps every copy and lookups take
// the first, so a seed with a repeated attribute would be read as something it does not say.
// Walks the tree without recursion (a deep file must not exhaust the stack here).
void rejectRepeatedAttributes(rapidxml::xml_node<char>* top) {
    std::vector<rapidxml::xml_node<char>*> pending{top};
    while (!pending.empty()) {
        rapidxml::xml_node<char>* node = pending.back();
        pending.pop_back();
        for (auto* attribute = node->first_attribute(); attribute != nullptr; attribute = attribute->next_attribute()) {
            for (auto* later = attribute->next_attribute(); later != nullptr; later = later->next_attribute()) {
                if (std::string_view(later->name(), later->name_size()) ==
                    std::string_view(attribute->name(), attribute->name_size())) {
                    throw rapidxml::parse_error("attribute given twice", later->name());
                }
            }
        }
        for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
            if (child->type() == rapidxml::node_element) pending.push_back(child);
        }
    }
}

// How deep elements may nest in any file the installer reads. The parser descends one call
// per level, so without a bound a crafted file exhausts the stack inside the parse; real files
// stay within a few dozen levels, and the seed readers stop at 256 levels of their own.
constexpr int kMaxElementDepth = 1024;
static_assert(kMaxElementDepth == 1024, "the parse error text below names the limit");

bool startsWith(const char* at, const char* end, std::string_view text) {
    return static_cast<std::size_t>(end - at) >= text.size() && std::string_view(at, text.size()) == text;
}

// The position of `text` at or after `at`, or `end`.
const char* findText(const char* at, const char* end, std::string_view text) {
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    const std::size_t found = rest.find(text);
    return found == std::string_view::npos ? end : at + found;
}

// The position just after the next `text` at or after `at`, or `end`.
const char* skipPast(const char* at, const char* end, std::string_view text) {
    const char* found = findText(at, end, text);
    return found == end ? end : found + text.size();
}

// Throws the parse error `what` at `at`. The parser keeps the message pointer, so every
// message is a literal.
[[noreturn]] void refuse(const char* what, const char* at) { throw rapidxml::parse_error(what, const_cast<char*>(at)); }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skipSpace(const char* at, const char* end) {
    while (at < end && isXmlSpace(*at)) ++at;
    return at;
}

// The pseudo-attribute `name` of an XML declaration at `at` (after its leading blanks):
// name, blanks, '=', blanks and a quoted value. Null when it is not there; `value` is set and
// the position after the closing quote returned otherwise.
const char* declarationValue(const char* at, const char* end, std::string_view name, std::string_view& value) {
    if (!startsWith(at, end, name)) return nullptr;
    at = skipSpace(at + name.size(), end);
    if (at >= end || *at != '=') return nullptr;
    at = skipSpace(at + 1, end);
    if (at >= end || (*at != '"' && *at != '\'')) return nullptr;
    const char quote = *at++;
    const char* close = at;
    while (close < end && *close != quote) ++close;
    if (close >= end) return nullptr;
    value = std::string_view(at, static_cast<std::size_t>(close - at));
    return close + 1;
}

bool isVersionNumber(std::string_view version) {
    if (version.size() < 3 || version.substr(0, 2) != "1.") return false;
    return std::all_of(version.begin() + 2, version.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isEncodingName(std::string_view name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// Checks the XML declaration that opens the file: "<?xml", a version "1.x", then optionally an
// encoding and a standalone flag, in this order, and nothing else. Only UTF-8 (and its ASCII
// subset) is read. `close` is the position of its "?>" (or `end`).
void checkXmlDeclaration(const char* begin, const char* close) {
    constexpr const char* kMalformed = "malformed XML declaration";
    if (close == nullptr) refuse(kMalformed, begin);
    const char* at = begin + 5;  // after "<?xml"
    for (const std::string_view name : {std::string_view("version"), std::string_view("encoding"), std::string_view("standalone")}) {
        const char* blanks = skipSpace(at, close);
        std::string_view value;
        const char* after = blanks == at ? nullptr : declarationValue(blanks, close, name, value);
        if (after == nullptr) {
            if (name == "version") refuse(kMalformed, begin);
            continue;  // an optional one left out: the next may follow the same blanks
        }
        if (name == "version" && !isVersionNumber(value)) refuse(kMalformed, begin);
        if (name == "standalone" && value != "yes" && value != "no") refuse(kMalformed, begin);
        if (name == "encoding") {
            if (!isEncodingName(value)) refuse(kMalformed, begin);
            std::string encoding(value);
            for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii")
                refuse("the file declares an encoding other than UTF-8; only UTF-8 files are read", begin);
        }
        at = after;
    }
    if (skipSpace(at, close) != close) refuse(kMalformed, begin);
}

// A code point that XML 1.0 allows in a document (its Char production).
bool isXmlCharacter(unsigned long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Checks the reference that starts at the '&' at `at` and returns the position after it. The
// parser translates the five predefined entities and character references, and would copy
// any other "&name;" (an entity the file cannot define for it) or a lone '&' as they stand:
// those are refused, as are character references to what XML does not allow.
const char* checkReference(const char* at, const char* end) {
    constexpr std::size_t kLongestReference = 12;  // "&#x0010FFFF;" and shorter
    const char* semicolon = at + 1;
    while (semicolon < end && *semicolon != ';' && static_cast<std::size_t>(semicolon - at) <= kLongestReference &&
           !isXmlSpace(*semicolon) && *semicolon != '<' && *semicolon != '&' && *semicolon != '"' && *semicolon != '\'')
        ++semicolon;
    const std::string_view name(at + 1, static_cast<std::size_t>(semicolon - at - 1));
    if (semicolon >= end || *semicolon != ';') {
        if (!name.empty() && name[0] == '#') refuse("malformed character reference", at);
        refuse("'&' that starts no reference (the character itself is written &amp;)", at);
    }
    if (name.empty()) refuse("'&' that starts no reference (the character itself is written &amp;)", at);
    if (name[0] != '#') {
        if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") return semicolon + 1;
        refuse("reference to an undefined entity (only &lt; &gt; &amp; &quot; &apos; are defined)", at);
    }
    const bool hex = name.size() > 1 && name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) refuse("malformed character reference", at);
    unsigned long code = 0;
    for (const char c : digits) {
        const auto d = static_cast<unsigned char>(c);
        unsigned long digit = 0;
        if (d >= '0' && d <= '9') digit = d - '0';
        else if (hex && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
        else refuse("malformed character reference", at);
        code = std::min<unsigned long>(code * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (code == 0) refuse("character reference to NUL", at);
    if (!isXmlCharacter(code)) refuse("character reference to a character XML does not allow", at);
    return semicolon + 1;
}

// A processing instruction "<?target ...?>" at `at`: its target must not be "xml" in any
// letter case, which only the declaration at the very start of the file may use.
void checkProcessingInstruction(const char* at, const char* end) {
    const char* target = at + 2;
    const char* stop = target;
    while (stop < end && !isXmlSpace(*stop) && *stop != '?') ++stop;
    std::string name(target, stop);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "xml") refuse("XML declaration not at the start of the file", at);
}

// Checks what the parser would pass over in silence, before it runs: the XML declaration (only
// UTF-8, and its ASCII subset, is read), NUL bytes, references the parser would not translate
// or would translate into what XML does not allow, document types that define entities or
// attribute defaults (the parser would ignore the definitions), markup declarations it does
// not know, and the nesting depth. It walks the text once without recursion, following the
// parser's view of markup: comments, CDATA and processing instructions are skipped, quoted
// attribute values may hold '>'.
// Throws rapidxml::parse_error at the offending position.
void checkBeforeParse(const char* begin, const char* end) {
    if (startsWith(begin, end, "\xFF\xFE") || startsWith(begin, end, "\xFE\xFF"))
        refuse("the file is encoded as UTF-16; only UTF-8 files are read", begin);
    const char* at = startsWith(begin, end, "\xEF\xBB\xBF") ? begin + 3 : begin;
    if (startsWith(at, end, "<?xml") && (at + 5 >= end || isXmlSpace(at[5]) || at[5] == '?')) {
        const char* close = findText(at, end, "?>");
        checkXmlDeclaration(at, close == end ? nullptr : close);
        at = close + 2;
    }
    if (const char* nul = static_cast<const char*>(std::memchr(begin, '\0', static_cast<std::size_t>(end - begin))))
        refuse("NUL byte in the file", nul);

    int depth = 0;
    bool seenRoot = false;
    bool seenDocumentType = false;
    while (at < end) {
        if (*at == '&') {
            at = checkReference(at, end);
            continue;
        }
        if (*at != '<') {
            ++at;
            continue;
        }
        const char* tag = at;
        if (startsWith(at, end, "<!--")) {
            at = skipPast(at + 4, end, "-->");
        } else if (startsWith(at, end, "<![CDATA[")) {
            at = skipPast(at + 9, end, "]]>");
        } else if (startsWith(at, end, "<?")) {
            checkProcessingInstruction(at, end);
            at = skipPast(at + 2, end, "?>");
        } else if (startsWith(at, end, "<!DOCTYPE")) {
            if (seenRoot) refuse("document type declaration after the root element", tag);
            if (seenDocumentType) refuse("second document type declaration", tag);
            seenDocumentType = true;
            // A document type may hold an internal subset in brackets, with '>' inside it.
            int brackets = 0;
            for (at += 2; at < end && (brackets > 0 || *at != '>'); ++at) {
                if (*at == '[') ++brackets;
                if (*at == ']') --brackets;
                if (brackets > 0 && (startsWith(at, end, "<!ENTITY") || startsWith(at, end, "<!ATTLIST")))
                    refuse("a document type that defines entities or attribute defaults is not read", at);
            }
            if (at < end) ++at;
        } else if (startsWith(at, end, "<!")) {
            refuse("unknown markup declaration", tag);
        } else if (startsWith(at, end, "</")) {
            at = skipPast(at + 2, end, ">");
            if (depth > 0) --depth;
        } else {
            seenRoot = true;
            char quote = 0;
            for (++at; at < end && (quote != 0 || *at != '>');) {
                if (quote != 0 && *at == quote) {
                    quote = 0;
                } else if (quote == 0 && (*at == '"' || *at == '\'')) {
                    quote = *at;
                } else if (quote != 0 && *at == '&') {
                    at = checkReference(at, end);
                    continue;
                }
                ++at;
            }
            const bool selfClosing = at < end && at[-1] == '/';
            if (at < end) ++at;
            if (!selfClosing && ++depth > kMaxElementDepth)
                refuse("elements nested more than 1024 levels deep", tag);
        }
    }
}

// XML allows one root element; a second one, or any element after it, would be passed over.
void rejectContentAfterRoot(rapidxml::xml_document<char>& document) {
    bool seenElement = false;
    for (auto* node = document.first_node(); node != nullptr; node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element && node->type() != rapidxml::node_data &&
            node->type() != rapidxml::node_cdata)
            continue;
        if (seenElement || node->type() != rapidxml::node_element)
            throw rapidxml::parse_error("content after the root element",
                                        node->type() == rapidxml::node_element ? node->name() : node->value());
        seenElement = true;
    }
}

}  // namespace

namespace {

// Parses the bytes of a file; `file` is never null.
LoadedXmlDocument parseLoaded(const std::wstring& path, std::shared_ptr<std::string> file,
                              const std::string& rootName, bool keepComments);

// Only a regular file is read: a folder has no content, and a FIFO or a device would block the
// reader or never end. The platform checks the open descriptor and reads through it, so the
// bytes are those of the very file that was checked. Null when it cannot be read.
std::shared_ptr<std::string> readRegular(const std::filesystem::path& hostPath) {
    auto bytes = std::make_shared<std::string>();
    if (platform::readRegularFile(hostPath, *bytes) != platform::kErrorSuccess) return nullptr;
    return bytes;
}

}  // namespace

LoadedXmlDocument LoadXmlDocument(const std::wstring& path, const std::string& rootName, bool keepComments) {
    std::shared_ptr<std::string> file;
    try {
        file = readRegular(platform::toHostPath(path));
    } catch (const std::exception&) {
        file = nullptr;  // a path the platform cannot map is a file that cannot be opened
    }
    if (file == nullptr) {
        InstallLog::Error(L"Could not open file " + path);
        return {};
    }
    return parseLoaded(path, std::move(file), rootName, keepComments);
}

LoadedXmlDocument LoadXmlDocument(const std::wstring& path, const std::filesystem::path& hostPath,
                                  const std::string& rootName, bool keepComments) {
    std::shared_ptr<std::string> file = readRegular(hostPath);
    if (file == nullptr) {
        InstallLog::Error(L"Could not open file " + path);
        return {};
    }
    return parseLoaded(path, std::move(file), rootName, keepComments);
}

LoadedXmlDocument ParseXmlDocument(const std::wstring& path, std::string bytes, const std::string& rootName,
                                   bool keepComments) {
    return parseLoaded(path, std::make_shared<std::string>(std::move(bytes)), rootName, keepComments);
}

namespace {

LoadedXmlDocument parseLoaded(const std::wstring& path, std::shared_ptr<std::string> file,
                              const std::string& rootName, bool keepComments) {

    auto document = std::make_shared<rapidxml::xml_document<char>>();
    try {
        checkBeforeParse(file->data(), file->data() + file->size());
        if (keepComments) document->parse<kParseFlagsWithComments>(file->data());
        else document->parse<kParseFlags>(file->data());
        rejectRepeatedAttributes(document.get());
        rejectContentAfterRoot(*document);
    } catch (const rapidxml::parse_error& error) {
        ReportXmlParseError(error, path, file);
        return {};
    }

    rapidxml::xml_node<char>* root = nullptr;
    for (auto* node = document->first_node(); node != nullptr; node = node->next_sibling()) {
        if (node->type() == rapidxml::node_element && sameName(node, rootName)) {
            root = node;
            break;
        }
    }
    if (root == nullptr) {
        InstallLog::Error("This file '" + PocoWrapper::toNarrow(path) + "' does not have a root named '" + rootName + "'");
        return {};
    }
    return {std::move(document), std::move(file), root};
}

}  // namespace

std::size_t XmlLineOf(const std::wstring& path, const std::shared_ptr<std::string>& file, const char* where) {
    std::size_t line = 1;
    if (file == nullptr || file->empty()) return line;
    const char* begin = file->data();
    const char* end = begin + file->size();
    // The position lies inside the buffer; anything else counts the whole buffer.
    const auto offset = static_cast<std::size_t>(((where != nullptr && where >= begin && where <= end) ? where : end) - begin);
    // Parsing in place shifts translated text ("&amp;" becomes "&") and leaves stale bytes
    // behind it, line feeds among them; the file's own bytes give the true line. They are
    // read again only on this error path, and only used when the file is still the same size.
    std::string original;
    try {
        std::string again;
        if (platform::readRegularFile(platform::toHostPath(path), again) == platform::kErrorSuccess &&
            again.size() == file->size())
            original.assign(again.data(), std::min(offset, again.size()));
    } catch (const std::exception&) {
        original.clear();  // gone or unreadable meanwhile: count in the parsed buffer
    }
    line += static_cast<std::size_t>(original.empty() && offset > 0 ? std::count(begin, begin + offset, '\n')
                                                                     : std::count(original.begin(), original.end(), '\n'));
    return line;
}

void ReportXmlParseError(const rapidxml::parse_error& error, const std::wstring& path,
                         const std::shared_ptr<std::string>& file) {
    const std::size_t line = XmlLineOf(path, file, error.where<char>());
    InstallLog::Error("Parse error in file " + PocoWrapper::toNarrow(path) + ", line: " + std::to_string(line));
    InstallLog::Error(std::string("Error - ") + error.what());
}

rapidxml::xml_node<char>* GetSingleChildElement(const rapidxml::xml_node<char>* node, const std::string& name) {
    rapidxml::xml_node<char>* first = nullptr;
    for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element || (!name.empty() && !sameName(child, name))) continue;
        if (first == nullptr) {
            first = child;
            continue;
        }
        const std::string own(node->name(), node->name_size());
        InstallLog::Error(name.empty()
                              ? "GetSingleChildElement(): " + own + " element unexpectedly has >1 child element."
                              : "GetSingleChildElement(): " + own + " element unexpectedly has >1 child element with name " + name + ".");
        break;
    }
    return first;
}

std::shared_ptr<std::wstring> GetAttribute(const rapidxml::xml_node<char>* node, const std::string& name) {
    const auto* attribute = findAttribute(node, name);
    return attribute != nullptr ? std::make_shared<std::wstring>(valueOf(attribute)) : nullptr;
}

std::wstring GetRequiredAttribute(const rapidxml::xml_node<char>* node, const std::string& name, const std::string& context) {
    if (const auto* attribute = findAttribute(node, name)) return valueOf(attribute);
    InstallLog::Error(context + ": " + std::string(node->name(), node->name_size()) + " element missing '" + name + "' attribute.");
    return {};
}

std::wstring GetAttributeOrEmpty(const rapidxml::xml_node<char>* node, const std::string& name) {
    const auto* attribute = findAttribute(node, name);
    return attribute != nullptr ? valueOf(attribute) : std::wstring();
}
