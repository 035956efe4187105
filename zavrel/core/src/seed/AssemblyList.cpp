// AssemblyList.cpp — reading a DU's assemblylist.xml.
#include "seed/AssemblyList.h"

#include "SeedReaderSupport.h"

#include "seed/SeedParserStrings.h"
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

using namespace seedreader;

namespace {

struct AssemblyListStrings {
    static constexpr char assembly[] = "assembly";
    static constexpr char sourcedir[] = "sourcedir";
    static constexpr char file[] = "file";
    static constexpr char installdir[] = "installdir";
    static constexpr char size[] = "size";
};

}  // namespace

std::wstring StripPropertyBrackets(const std::wstring& text) {
    const auto open = text.find(L'[');
    if (open == std::wstring::npos) return text;
    const auto close = text.find(L']', open + 1);
    if (close == std::wstring::npos) return text;
    return text.substr(open + 1, close - open - 1);
}

namespace {

/// The attribute of `node` named `name`, or null.
const rapidxml::xml_attribute<char>* findAttribute(const XmlNode* node, std::string_view name) {
    for (const auto* attribute = node->first_attribute(); attribute != nullptr; attribute = attribute->next_attribute()) {
        if (std::string_view(attribute->name(), attribute->name_size()) == name) return attribute;
    }
    return nullptr;
}

std::string_view valueOf(const rapidxml::xml_attribute<char>* attribute) {
    return {attribute->value(), attribute->value_size()};
}

/// Loads the assembly list at `path` and calls `take(file, installDir, bytes)` for each
/// accepted "file" element, "sourcedir" after "sourcedir" in document order, with the bytes of
/// its "installdir" value (brackets and all) and its size. Entries without one of their
/// attributes or with an empty size are logged and skipped; a size that is no number, or is
/// negative, is logged and throws Poco::SyntaxException. False when the file cannot be loaded.
/// Texts are widened only for messages: the sizes are all most callers want.
template <typename Take>
bool readEntries(const std::wstring& path, const ListedFile* listed, Take&& take) {
    const LoadedXmlDocument document = listed != nullptr
                                           ? LoadListedXmlDocument(path, *listed, AssemblyListStrings::assembly)
                                           : LoadXmlDocument(path, AssemblyListStrings::assembly, false);
    if (document.root == nullptr) return false;

    forEachChildElement(document.root, [&](XmlNode* sourceDir) {
        if (!nameIs(sourceDir, AssemblyListStrings::sourcedir)) return;
        forEachChildElement(sourceDir, [&](XmlNode* file) {
            if (!nameIs(file, AssemblyListStrings::file)) return;
            if (findAttribute(file, SeedParserStrings::name) == nullptr) {
                InstallLog::Error("GetAssemblyListData(): language element missing name attribute.");
                return;
            }
            const auto* installDir = findAttribute(file, AssemblyListStrings::installdir);
            if (installDir == nullptr) {
                InstallLog::Error("GetAssemblyListData(): language element missing installdir attribute.");
                return;
            }
            const auto* size = findAttribute(file, AssemblyListStrings::size);
            if (size == nullptr) {
                InstallLog::Error("GetAssemblyListData(): language element missing size attribute.");
                return;
            }
            if (size->value_size() == 0) {
                InstallLog::Error(path + L" is invalid: " + *GetAttribute(file, SeedParserStrings::name) +
                                  L" has empty file size.");
                return;
            }
            // Parsed as 64-bit: a file of 2 GiB or more is a real size, not a syntax error. A size
            // that is no number, or is negative, makes the list unreadable (its DU with it): the
            // DU's disk cost cannot be known. The reason is logged here, where file, entry and
            // value are known. (The value's own bytes are what the number parser reads of its
            // wide text: the file is UTF-8.)
            Poco::Int64 bytes = 0;
            const bool number = Poco::NumberParser::tryParse64(std::string(valueOf(size)), bytes);
            if (!number || bytes < 0) {
                const std::wstring what = number ? L" has negative file size: " : L" has unreadable file size: ";
                const std::wstring sizeText = *GetAttribute(file, AssemblyListStrings::size);
                InstallLog::Error(path + L" is invalid: " + *GetAttribute(file, SeedParserStrings::name) + what +
                                  sizeText + L".");
                throw Poco::SyntaxException("file size in assembly list", PocoWrapper::toNarrow(sizeText));
            }
            take(file, valueOf(installDir), static_cast<std::int64_t>(bytes));
        });
    });
    return true;
}

/// The part between the first "[" and the first "]" after it, as StripPropertyBrackets takes
/// it from the widened text (the brackets are single bytes in UTF-8).
std::string_view stripBrackets(std::string_view text) {
    const auto open = text.find('[');
    if (open == std::string_view::npos) return text;
    const auto close = text.find(']', open + 1);
    if (close == std::string_view::npos) return text;
    return text.substr(open + 1, close - open - 1);
}

/// The wide text of an attribute value's bytes, as the XML helpers widen it.
std::wstring widened(std::string_view bytes) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::wstring(bytes.begin(), bytes.end()) : PocoWrapper::toWide(std::string(bytes));
}

}  // namespace

std::shared_ptr<AssemblyListDataList> GetAssemblyListData(const std::wstring& path, const ListedFile* listed) {
    auto entries = std::make_shared<AssemblyListDataList>();
    const bool loaded = readEntries(path, listed, [&](const XmlNode* file, std::string_view, std::int64_t bytes) {
        entries->push_back({*GetAttribute(file, SeedParserStrings::name),
                            StripPropertyBrackets(*GetAttribute(file, AssemblyListStrings::installdir)), bytes});
    });
    return loaded ? entries : nullptr;
}

std::optional<AssemblyListSizes> GetAssemblyListSizes(const std::wstring& path, const ListedFile* listed) {
    AssemblyListSizes sizes;
    // The folders seen so far by their bytes: a list names a few folders for many files.
    std::vector<std::string_view> seen;
    const bool loaded = readEntries(path, listed, [&](const XmlNode*, std::string_view installDir, std::int64_t bytes) {
        const std::string_view folder = stripBrackets(installDir);
        auto at = std::find(seen.begin(), seen.end(), folder);
        if (at == seen.end()) {
            seen.push_back(folder);
            sizes.folders.push_back(widened(folder));
            at = seen.end() - 1;
        }
        sizes.entries.push_back({static_cast<std::size_t>(at - seen.begin()), bytes});
    });
    if (!loaded) return std::nullopt;
    return sizes;
}
