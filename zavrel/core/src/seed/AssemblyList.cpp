// AssemblyList.cpp — reading a DU's assemblylist.xml.
#include "seed/AssemblyList.h"

#include "SeedReaderSupport.h"

#include "seed/SeedParserStrings.h"
#include <zavrel/core/util/NumberParser.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>
#include <zavrel/shared/XmlHelpers.h>

#include <Poco/Exception.h>

#include <cstdint>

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

std::shared_ptr<AssemblyListDataList> GetAssemblyListData(const std::wstring& path, const ListedFile* listed) {
    const LoadedXmlDocument document = listed != nullptr
                                           ? LoadListedXmlDocument(path, *listed, AssemblyListStrings::assembly)
                                           : LoadXmlDocument(path, AssemblyListStrings::assembly, false);
    if (document.root == nullptr) return nullptr;

    auto entries = std::make_shared<AssemblyListDataList>();
    forEachChildElement(document.root, [&](XmlNode* sourceDir) {
        if (!nameIs(sourceDir, AssemblyListStrings::sourcedir)) return;
        forEachChildElement(sourceDir, [&](XmlNode* file) {
            if (!nameIs(file, AssemblyListStrings::file)) return;
            const auto name = GetAttribute(file, SeedParserStrings::name);
            if (!name) {
                InstallLog::Error("GetAssemblyListData(): language element missing name attribute.");
                return;
            }
            const auto installDir = GetAttribute(file, AssemblyListStrings::installdir);
            if (!installDir) {
                InstallLog::Error("GetAssemblyListData(): language element missing installdir attribute.");
                return;
            }
            const auto size = GetAttribute(file, AssemblyListStrings::size);
            if (!size) {
                InstallLog::Error("GetAssemblyListData(): language element missing size attribute.");
                return;
            }
            if (size->empty()) {
                InstallLog::Error(path + L" is invalid: " + *name + L" has empty file size.");
                return;
            }
            // Parsed as 64-bit: a file of 2 GiB or more is a real size, not a syntax error. A size
            // that is no number, or is negative, makes the list unreadable (its DU with it): the
            // DU's disk cost cannot be known. The reason is logged here, where file, entry and
            // value are known.
            std::int64_t bytes = 0;
            const bool number = PocoWrapper::NumberParser::tryParse64(*size, bytes);
            if (!number || bytes < 0) {
                const std::wstring what = number ? L" has negative file size: " : L" has unreadable file size: ";
                InstallLog::Error(path + L" is invalid: " + *name + what + *size + L".");
                throw Poco::SyntaxException("file size in assembly list", PocoWrapper::toNarrow(*size));
            }
            entries->push_back({*name, StripPropertyBrackets(*installDir), bytes});
        });
    });
    return entries;
}
