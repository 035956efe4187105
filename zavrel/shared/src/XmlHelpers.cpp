// XmlHelpers.cpp — RapidXml loading with root check, child and attribute lookups, and the
// parse error report.
#include <zavrel/shared/XmlHelpers.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <algorithm>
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

}  // namespace

LoadedXmlDocument LoadXmlDocument(const std::wstring& path, const std::string& rootName, bool keepComments) {
    std::shared_ptr<rapidxml::file<char>> file;
    try {
        std::filesystem::file_status found;
        const std::filesystem::path host = platform::toHostPath(path, found);
        // A folder opens on Linux (Windows refuses it) and has no size to read. When the
        // mapping saw a plain file there, that is the answer; otherwise (a link, or not
        // looked up) the path is examined.
        if (!std::filesystem::is_regular_file(found) && std::filesystem::is_directory(host))
            throw std::runtime_error("a folder, not a file");
        file = std::make_shared<rapidxml::file<char>>(host.c_str());  // throws when it cannot be opened
    } catch (const std::exception&) {
        InstallLog::Error(L"Could not open file " + path);
        return {};
    }

    auto document = std::make_shared<rapidxml::xml_document<char>>();
    try {
        if (keepComments) document->parse<kParseFlagsWithComments>(file->data());
        else document->parse<kParseFlags>(file->data());
        rejectRepeatedAttributes(document.get());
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

void ReportXmlParseError(const rapidxml::parse_error& error, const std::wstring& path,
                         const std::shared_ptr<rapidxml::file<char>>& file) {
    std::size_t line = 1;
    if (file != nullptr && file->size() > 0) {
        const char* begin = file->data();
        const char* end = begin + file->size();
        const char* where = error.where<char>();
        // The error position lies inside the buffer; anything else counts the whole buffer.
        const auto offset = static_cast<std::size_t>(((where != nullptr && where >= begin && where <= end) ? where : end) - begin);
        // Parsing in place shifts translated text ("&amp;" becomes "&") and leaves stale bytes
        // behind it, line feeds among them; the file's own bytes give the true line. They are
        // read again only on this error path, and only used when the file is still the same size.
        std::string original;
        try {
            const std::filesystem::path host = platform::toHostPath(path);
            if (!std::filesystem::is_directory(host)) {
                rapidxml::file<char> again(host.c_str());
                if (again.size() == file->size()) original.assign(again.data(), offset);
            }
        } catch (const std::exception&) {
            original.clear();  // gone or unreadable meanwhile: count in the parsed buffer
        }
        line += static_cast<std::size_t>(original.empty() && offset > 0 ? std::count(begin, begin + offset, '\n')
                                                                         : std::count(original.begin(), original.end(), '\n'));
    }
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
