// DUFinalizationInfo.cpp — writing and reading the DU finalisation cache file.
//
// The cache only saves time: a processed state rebuilt from it must equal the one the
// calculation would make. So the reader trusts a file only as a whole; anything damaged,
// partial or empty makes the caller compute the state as if there were no file.
#include "state/DUFinalizationInfo.h"

#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

#include <platform/HostPath.h>

#include <rapidxml/rapidxml_print.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The writer and the reader share these names, so a changed one makes existing cache files
// unusable: with another child name, for example, every old entry is skipped and the file counts
// as empty.
constexpr const char* kRoot = "DUFinaInfoMap";
constexpr const char* kChild = "DuFinaInfoChild";
constexpr const char* kRefContext = "RefC";
constexpr const char* kInstallEntries = "IE";
constexpr const char* kInstallEntry = "IEChild";
constexpr const char* kRevision = "ReviID";
constexpr const char* kFolder = "duFoldPa";
constexpr const char* kValue = "Value";
constexpr const char* kObjectModel = "ObjMod";

const wchar_t* ObjectModelText(ObjectModel model) {
    switch (model) {
        case ObjectModel::_64: return L"sixty";
        case ObjectModel::_32: return L"thirty";
        default: return L"neutral";
    }
}

// A missing or misspelt object model is no reason to refuse the file: the empty text also gives
// _64.
ObjectModel ObjectModelFromText(const std::wstring& text) {
    if (text == L"thirty") return ObjectModel::_32;
    if (text == L"neutral") return ObjectModel::nu;
    return ObjectModel::_64;
}

// Nodes, attributes and copied strings live in the document's memory pool, so the writer must
// outlive all use of them, printing included.
class DocumentWriter {
public:
    // rapidxml keeps the name pointer without copying the text, so a name must outlive the
    // document; the constants above do.
    rapidxml::xml_node<char>* Element(rapidxml::xml_node<char>* parent, const char* name) {
        auto* node = document.allocate_node(rapidxml::node_element, name);
        parent->append_node(node);
        return node;
    }
    void Attribute(rapidxml::xml_node<char>* node, const char* name, const std::wstring& value) {
        // UTF-8 of any length, as the declaration says.
        node->append_attribute(document.allocate_attribute(name, document.allocate_string(PocoWrapper::toNarrow(value).c_str())));
    }
    rapidxml::xml_document<char> document;
};

// Plain joining, with no separator added: "C:\du\" gives "C:\du\DufinalizationInfo.config", while
// "C:\du" would give "C:\duDufinalizationInfo.config".
std::wstring CachePath(const std::wstring& folderPath) { return folderPath + kDUFinalizationInfoFileName; }

/// A to Z folded, for comparing Windows path texts.
bool StartsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (duid_order::Fold(text[i]) != duid_order::Fold(prefix[i])) return false;
    }
    return true;
}

/// True when `folder` lies inside `root` (a folder path ending with "\") and climbs out of it
/// by no ".." segment.
bool IsInside(const std::wstring& folder, const std::wstring& root) {
    // An empty root would be a prefix of every path, so it is refused first.
    if (root.empty() || !StartsWithIgnoringCase(folder, root)) return false;
    const std::wstring rest = folder.substr(root.size());
    std::size_t start = 0;
    // The rest is checked segment by segment. For root "C:\du\", the folder "C:\du\a\..\b" leaves
    // "a\..\b", whose second segment is ".." and fails; "C:\du\..x" passes, because only a whole
    // segment counts. The root itself leaves an empty rest and is inside. The condition also keeps
    // start within the range that compare accepts without throwing.
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = rest.size();
        if (rest.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Returns the given node itself if it is an element, so a loop must pass next_sibling(), or it
// would stay on one node forever. Comments and text between elements are skipped.
rapidxml::xml_node<char>* NextElement(rapidxml::xml_node<char>* node) {
    while (node && node->type() != rapidxml::node_element) node = node->next_sibling();
    return node;
}

// A null node has no name and gives false, which lets callers test a missing part and a wrong part
// in one check.
bool Named(const rapidxml::xml_node<char>* node, const char* name) {
    return node && std::string_view(node->name(), node->name_size()) == name;
}

}  // namespace

void WriteDUFinalizationInfo(const DUFinalizationInfoMap& map, const std::wstring& folderPath) {
    DocumentWriter writer;
    auto& document = writer.document;
    // Nodes are printed in the order they were appended, and an XML declaration must come first in
    // the file.
    auto* declaration = document.allocate_node(rapidxml::node_declaration);
    document.append_node(declaration);
    writer.Attribute(declaration, "version", L"1.0");
    writer.Attribute(declaration, "encoding", L"utf-8");
    auto* root = writer.Element(&document, kRoot);
    writer.Attribute(root, "version", L"1.0");

    for (const auto& [context, entry] : map) {
        auto* child = writer.Element(root, kChild);
        auto* refContext = writer.Element(child, kRefContext);
        writer.Attribute(refContext, kValue, context.refId.w_str());
        writer.Attribute(refContext, kObjectModel, ObjectModelText(context.objectModel));
        // Written even when no install entry refers to the DU, because the reader expects this
        // element between the reference and the revision.
        auto* installEntries = writer.Element(child, kInstallEntries);
        for (const auto& id : entry.referringInstallEntries) {
            writer.Attribute(writer.Element(installEntries, kInstallEntry), kValue, id);
        }
        writer.Attribute(writer.Element(child, kRevision), kValue, entry.finalizationInfo.first.w_str());
        writer.Attribute(writer.Element(child, kFolder), kValue, entry.finalizationInfo.second);
    }

    std::string printed;
    rapidxml::print(std::back_inserter(printed), document);
    std::string text;
    text.reserve(printed.size() + printed.size() / 16);
    for (const char c : printed) {
        // rapidxml ends lines with a bare "\n"; each becomes "\r\n".
        if (c == '\n') text += '\r';
        text += c;
    }

    // Written aside and renamed into place: an interrupted write leaves the old file or none.
    const std::wstring path = CachePath(folderPath);
    const std::filesystem::path hostPath = platform::toHostPath(path);
    std::filesystem::path hostTemp = hostPath;
    // The temporary file lies beside the target, so the rename stays within one folder.
    hostTemp += ".tmp";
    std::error_code error;
    {
        // Binary mode keeps the line ends as built; text mode on Windows would turn "\r\n" into
        // "\r\r\n". Truncation discards what an interrupted run left under this name.
        std::ofstream out(hostTemp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        // Checked after close, since buffered bytes may fail only when flushed. A failed open also
        // leaves the stream in a failed state, so this one test covers opening, writing and
        // closing.
        if (!out) error = std::make_error_code(std::errc::io_error);
    }
    if (!error) std::filesystem::rename(hostTemp, hostPath, error);
    if (error) {
        // This overwrites the first error, which is no longer needed: the branch is already taken
        // and the warning follows whether or not the removal works.
        std::filesystem::remove(hostTemp, error);
        InstallLog::Warn(L"Could not write the DU finalization cache " + path);
    }
}

std::optional<DUFinalizationInfoMap> ReadDUFinalizationInfo(const std::wstring& folderPath) {
    const std::wstring path = CachePath(folderPath);
    const LoadedXmlDocument loaded = LoadXmlDocument(path, kRoot, false);
    if (!loaded.root) {
        InstallLog::Info(L"The DU finalization cache " + path + L" cannot be read; it is not used.");
        return std::nullopt;
    }
    const auto untrusted = [&](const std::wstring& reason) {
        InstallLog::Info(L"The DU finalization cache " + path + L" is not used: " + reason);
        return std::nullopt;
    };
    DUFinalizationInfoMap map;
    try {
        for (auto* child = NextElement(loaded.root->first_node()); child; child = NextElement(child->next_sibling())) {
            // Foreign elements beside the entries are skipped, whereas a foreign element among the
            // first four parts of an entry refuses the whole file.
            if (!Named(child, kChild)) continue;
            // The four parts are taken by position, as they are written.
            auto* refContext = NextElement(child->first_node());
            // Each step passes a null on, so a part missing anywhere leaves the later pointers
            // null and the single name check below catches it.
            auto* installEntries = refContext ? NextElement(refContext->next_sibling()) : nullptr;
            auto* revision = installEntries ? NextElement(installEntries->next_sibling()) : nullptr;
            auto* folder = revision ? NextElement(revision->next_sibling()) : nullptr;
            if (!Named(refContext, kRefContext) || !Named(installEntries, kInstallEntries) ||
                !Named(revision, kRevision) || !Named(folder, kFolder)) {
                return untrusted(L"an entry lacks one of its parts.");
            }
            const std::wstring refText = GetAttributeOrEmpty(refContext, kValue);
            const std::wstring revisionText = GetAttributeOrEmpty(revision, kValue);
            DUFinalizationEntry entry;
            entry.finalizationInfo.second = GetAttributeOrEmpty(folder, kValue);
            if (refText.empty() || revisionText.empty() || entry.finalizationInfo.second.empty()) {
                return untrusted(L"an entry without reference, revision or folder.");
            }
            // The trailing backslash matters: without it "C:\du2\x" would count as inside "C:\du".
            if (!IsInside(entry.finalizationInfo.second, PathUtil::AddTrailingBackslash(folderPath))) {
                return untrusted(L"the folder " + entry.finalizationInfo.second + L" lies outside " + folderPath);
            }
            entry.finalizationInfo.first = RevisionedID(revisionText);
            const RefContext key(RefID(refText), ObjectModelFromText(GetAttributeOrEmpty(refContext, kObjectModel)));
            // Text that is not empty can still yield an empty id, so the parsed ids are checked as
            // well.
            if (key.refId.IsEmpty() || entry.finalizationInfo.first.IsEmpty()) {
                return untrusted(L"an entry with an unreadable id.");
            }
            for (auto* id = NextElement(installEntries->first_node()); id; id = NextElement(id->next_sibling())) {
                if (Named(id, kInstallEntry)) entry.referringInstallEntries.insert(GetAttributeOrEmpty(id, kValue));
            }
            // Different texts can give one key: "sixty" and an unknown object model with the same
            // reference both read as _64, and the later entry is dropped.
            map.emplace(key, std::move(entry));
        }
    } catch (const std::exception&) {
        InstallLog::Info("Error in parsing the XML please contact administrator.");
        return std::nullopt;
    }
    // Writing an empty map produces a well-formed file that ends here when read back.
    if (map.empty()) return untrusted(L"it holds no entry.");
    return map;
}
