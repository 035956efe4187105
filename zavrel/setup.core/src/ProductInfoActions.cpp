// ProductInfoActions.cpp — texts a product sequence computes for later steps: a formatted UI
// text, the default install folder of a product and a product's patch level.
//
// The default install folder comes from the registry's 64-bit program files folder, from a
// folder already chosen, or from the shell's program files or local application data folder
// (platform/ShellFolders.h, as every action that asks the shell for a folder).
// A folder that cannot be read fails the action: a product is never placed at a drive root
// because a lookup came back empty.
#include <zavrel/setupcore/Sketto.h>

#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/util/NumberParser.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>

#include <platform/Registry.h>

#include "ActionFrame.h"
#include "ShellPaths.h"

#include <vector>

namespace reg = platform::registry;

namespace {

constexpr int kFolderProgramFiles = 0x26;
constexpr int kFolderLocalAppData = 0x1C;

std::int32_t formatString(IActionContext& c) {
    const std::wstring text = sketto::ReadArgument(c, L"StringToFormat");
    auto* product = dynamic_cast<IProductContext*>(&c);
    if (product == nullptr) {
        sketto::LogError(c, L"ProductAction_FormatString: the action runs only in a product sequence; its context "
                            L"cannot format texts.");
        return 1;
    }
    c.SetProperty(L"FormattedString", product->FormatString(text, L""));
    return 0;
}

std::int32_t defaultInstallLocation(IActionContext& c) {
    const std::wstring folderName = sketto::ReadArgument(c, L"InstallFolderName");
    const std::wstring perUser = sketto::ReadArgument(c, L"PerUserInstall");
    const std::wstring property = sketto::ReadArgument(c, L"PropertyName");
    const std::wstring chosen = sketto::ReadArgument(c, L"InstallDirValue");
    const std::wstring use64 = sketto::ReadArgument(c, L"Use64BitLocation");
    std::wstring result;
    if (sketto::IsTrueText(use64)) {
        std::wstring folder, error;
        if (!ReadValueFromRegistry(reg::Hive::LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                   L"ProgramFilesDir", folder, error)) {
            sketto::LogError(c, error);
            return 1;
        }
        result = folder + L"\\" + folderName + L"\\";
    } else if (chosen.size() > 1) {
        result = chosen;
    } else {
        // The shell's folder as this 32-bit library sees it (program files of the 32-bit view).
        const std::wstring folder =
            sketto::GetSpecialFolderPath(sketto::IsExactlyTrue(perUser) ? kFolderLocalAppData : kFolderProgramFiles);
        if (folder.empty()) {
            sketto::LogError(c, L"GetProductOSDefaultInstallLocation SHGetFolderPath() failed! ");
            return 1;
        }
        result = folder + folderName + L"\\";
    }
    c.SetProperty(property, result);
    return 0;
}

/// Field `index` of a revision text cut at ".", empty fields dropped; "" when there is none.
std::wstring revisionField(const std::wstring& revision, std::size_t index) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    while (start <= revision.size()) {
        const std::size_t end = revision.find(L'.', start);
        const std::wstring field = revision.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!field.empty()) fields.push_back(field);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return index < fields.size() ? fields[index] : std::wstring();
}

std::int32_t patchLevel(IActionContext& c) {
    const std::wstring product = sketto::ReadArgument(c, L"ProductDUID");
    const std::wstring family = sketto::ReadArgument(c, L"ProductFamilyDUID");
    const std::wstring property = sketto::ReadArgument(c, L"PropertyName");
    const std::wstring productRevision = sketto::ReadArgument(c, L"$du$" + product + L"$installedrevision");
    const std::wstring familyRevision = sketto::ReadArgument(c, L"$du$" + family + L"$installedrevision");
    std::wstring result;
    if (!productRevision.empty()) {
        const std::wstring build = revisionField(productRevision, 1);
        const std::wstring patch = revisionField(productRevision, 2);
        const std::wstring familyPatch = revisionField(familyRevision, 2);
        if (familyPatch.empty()) {
            result = patch;
        } else {
            int f = 0, p = 0, b = 0;
            if (!PocoWrapper::NumberParser::tryParse(familyPatch, f) || !PocoWrapper::NumberParser::tryParse(patch, p) ||
                !PocoWrapper::NumberParser::tryParse(build, b)) {
                sketto::LogError(c, L"GetProductPatchLevel: installed revisions '" + productRevision + L"' of " + product +
                                        L" and '" + familyRevision + L"' of " + family + L" are not decimal fields.");
                return 1;
            }
            if (b > 0)
                result = familyPatch;
            else if (p == 0)
                result = patch;
            else if (p == 1)
                result = f >= 1 ? familyPatch : patch;
            else
                result = familyPatch;
        }
    }
    c.SetProperty(property, result);
    return 0;
}

}  // namespace

extern "C" std::int32_t ProductAction_FormatString(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"ProductAction_FormatString", context, formatString);
}
extern "C" std::int32_t GetProductOSDefaultInstallLocation(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"GetProductOSDefaultInstallLocation", context, defaultInstallLocation);
}
extern "C" std::int32_t GetProductPatchLevel(std::shared_ptr<IActionContext> context) {
    return sketto::RunAction(L"GetProductPatchLevel", context, patchLevel);
}
