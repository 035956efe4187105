// StringLibrary.cpp — loading UI text files and looking texts up in one or several of them.
#include <zavrel/core/uitext/StringLibrary.h>

#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

#include <cstring>

namespace {

// Reads UI text XML files into maps from lower-cased id to text and answers lookups in one such
// map or in a chain of libraries. A BasicStringLibrary loads its file once, in its constructor,
// through LoadStringMap and getStringMap; a file that is refused leaves it without a map, and its
// lookups then warn and fail. ChainedStringLibrary holds no text itself but asks its libraries
// from the last to the first, so their order in the vector decides whose text wins.
bool hasName(const rapidxml::xml_node<char>* node, const char* name) {
    return std::strcmp(node->name(), name) == 0;
}

// Reads the "string" children of one "context" element into the map; false (after its Error
// line) when a string lacks its id or value.
bool readContext(const rapidxml::xml_node<char>* context, StringMap& strings) {
    // Counts the elements read, not the distinct ids: two strings with the same id count as 2 but
    // leave one map entry.
    int count = 0;
    for (auto* child = context->first_node(); child != nullptr; child = child->next_sibling()) {
        // Other nodes are skipped without a message here, whereas getStringMap logs an unknown
        // element.
        if (child->type() != rapidxml::node_element || !hasName(child, "string")) continue;
        const auto id = GetAttribute(child, "id");
        if (!id) {
            InstallLog::Error("getStringMap(): language element missing id attribute.");
            return false;
        }
        const auto value = GetAttribute(child, "value");
        if (!value) {
            InstallLog::Error("getStringMap(): language element missing value attribute.");
            return false;
        }
        // TryGetString lowers its id the same way, so "Title" and "TITLE" are one entry and the
        // later value replaces the earlier.
        strings[PocoWrapper::toLower(*id)] = *value;
        ++count;
    }
    InstallLog::Debug("Number of strings parsed: " + std::to_string(count));
    return true;
}

}  // namespace

// Null means the file was refused: not loadable, a language element without langcode or with
// another language, or an incomplete string. Repeated or unknown elements are only logged. Neither
// element is required, so a root without children gives an empty map, not null.
std::shared_ptr<StringMap> getStringMap(const std::wstring& path, const std::wstring& language) {
    InstallLog::Debug(L"Parsing file: " + path);
    // The rapidxml nodes belong to their document, so `loaded` has to outlive the walk below.
    const LoadedXmlDocument loaded = LoadXmlDocument(path, "uitext", false);
    if (loaded.root == nullptr) return nullptr;

    auto strings = std::make_shared<StringMap>();
    bool seenLanguage = false;
    bool seenContext = false;
    for (auto* child = loaded.root->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element) continue;
        if (hasName(child, "language")) {
            if (seenLanguage) InstallLog::Error("getStringMap(): multiple language elements found.");
            seenLanguage = true;
            const auto langcode = GetAttribute(child, "langcode");
            if (!langcode) {
                InstallLog::Error("getStringMap(): language element missing langcode attribute.");
                return nullptr;
            }
            // The comparison is exact, including case: a file marked "zh_CN" is refused when
            // "zh_cn" is asked for.
            if (*langcode != language) {
                InstallLog::Error(L"Locale mismatch: current [" + language + L"], locale in file: [" + path + L"] : [" +
                                  *langcode + L"]");
                return nullptr;
            }
        } else if (hasName(child, "context")) {
            // A second context is still read, into the same map, where its values replace those of
            // equal ids.
            if (seenContext) InstallLog::Error("getStringMap(): multiple context elements found.");
            seenContext = true;
            if (!readContext(child, *strings)) return nullptr;
        } else {
            InstallLog::Error(std::string("getStringMap(): unrecognized element: ") + child->name());
        }
    }
    return strings;
}

namespace StringLibraryUtility {

std::shared_ptr<StringMap> LoadStringMap(const std::wstring& uiTextPath, const std::wstring& setupUILanguage) {
    INSTALL_ASSERT(!uiTextPath.empty());
    INSTALL_ASSERT(!setupUILanguage.empty());
    PocoWrapper::File uiTextPathFile(uiTextPath);
    INSTALL_ASSERT_MSG(uiTextPathFile.isFile(), L"Could not find ui text file: " + uiTextPath);
    return getStringMap(uiTextPath, setupUILanguage);
}

}  // namespace StringLibraryUtility

BasicStringLibrary::BasicStringLibrary(const std::wstring& path, const std::wstring& language) {
    // A missing file is only logged, and the library stays usable as an empty one.
    if (!path.empty() && PocoWrapper::File(path).exists()) {
        strings_ = StringLibraryUtility::LoadStringMap(path, language);
        // The name is recorded even when the map came back null.
        name_ = PocoWrapper::Path(path).getFileName();
    } else {
        InstallLog::Error(L"UI Text file doesn't exists: " + path);
    }
}

bool BasicStringLibrary::TryGetString(const std::wstring& id, std::wstring& value) const {
    // Cleared first, so a caller that reuses its variable never sees an old text after a miss.
    value.clear();
    if (!strings_) {
        InstallLog::Warn("BasicStringLib: UI text not loaded.");
        return false;
    }
    const auto it = strings_->find(PocoWrapper::toLower(id));
    if (it == strings_->end()) return false;
    value = it->second;
    return true;
}

std::wstring BasicStringLibrary::GetLibraryName(const std::wstring& id) const {
    return HasString(id) ? name_ : std::wstring();
}

ChainedStringLibrary::ChainedStringLibrary(std::vector<std::shared_ptr<IStringLibrary>> libraries)
    : libraries_(std::move(libraries)) {}

bool ChainedStringLibrary::TryGetString(const std::wstring& id, std::wstring& value) const {
    value.clear();
    // With {engine, framework, product}, an id known to engine and product gives the product's
    // text.
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) {
        // Null entries are allowed: DialogStringResolver keeps an empty slot while no page is
        // shown.
        if (*it && (*it)->TryGetString(id, value)) return true;
    }
    return false;
}

std::wstring ChainedStringLibrary::GetLibraryName(const std::wstring& id) const {
    // The same order as in TryGetString, so the name is that of the library whose text wins.
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) {
        if (*it && (*it)->HasString(id)) return (*it)->GetLibraryName(id);
    }
    return {};
}
