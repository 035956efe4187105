// RevisionActions.cpp — the revision and patch-level checks: the running DU's revision against
// installed DUs (MatchProductRevisionWithInstalledDUs, MatchProductPatchRevisionWithInstalledDUs)
// and a product's installed patch level against an installing revision (GetProductPatchLevel,
// CheckValidMinorRelease, DetectPatchOnLowerSP, DetectPatchOrSPOnHigherRevision).
//
// Installed revisions are the engine's special properties "$du$<id>$installedrevision" (empty
// when the DU is not installed); the running DU's revision is the text after the first "," of
// "$du.id". Fields are compared as numbers. A revision whose needed field is missing or is not a
// number cannot be compared: the action logs which field of which revision it could not read at
// Error, writes nothing and answers 1. An empty installed revision is no such failure: it means
// "not installed" and leads to each action's answer for that case.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"
#include "Revisions.h"
#include "Versions.h"

#include <zavrel/core/util/StringUtil.h>

#include <string>
#include <vector>

using namespace plenko;

namespace {

const wchar_t* const kMatchArgumentsError =
    L"'InstalledDUs' cannot be empty, 'RevisionDepth' must be 'MAJOR', 'MINOR', 'PATCH', 'BUILD', "
    L"'CompareOperator' must be 'eq', 'gt', 'lt', 'ge', 'le'";

/// Runs a check body; a revision it cannot read ends it with that text at Error and result 1.
std::int32_t Checked(const wchar_t* action, std::shared_ptr<IActionContext> context,
                     std::int32_t (*body)(IActionContext&)) {
    return Guarded(action, std::move(context), [body](IActionContext& c) -> std::int32_t {
        try {
            return body(c);
        } catch (const UnreadableRevision& e) {
            LogError(c, e.text());
            return 1;
        }
    });
}

/// The revision of the running DU, logged; empty (after an Error line) when "$du.id" has no ",".
std::wstring GetProductRevision(IActionContext& c) {
    const std::wstring duId = Argument(c, L"$du.id");
    const std::size_t comma = duId.find(L',');
    if (comma == std::wstring::npos) {
        LogError(c, L"$du.id = " + duId + L", which does not have a comma");
        return std::wstring();
    }
    const std::wstring revision = duId.substr(comma + 1);
    LogInfo(c, L"  $du.id = " + duId);
    LogInfo(c, L"  Product revision = " + revision);
    return revision;
}

std::wstring InstalledRevision(IActionContext& c, const std::wstring& duId) {
    return Argument(c, L"$du$" + duId + L"$installedrevision");
}

/// The installed revision of a DU id, logged when it is installed.
std::wstring ReadInstalledRevision(IActionContext& c, const std::wstring& duId) {
    std::wstring revision = InstalledRevision(c, duId);
    if (!revision.empty()) LogInfo(c, L"  DU " + duId + L" = " + revision + L" ");
    return revision;
}

/// The first installed revision among an installed-DU name's candidate ids: its product family
/// DU, its 32-bit product DU, the name itself.
std::wstring LookupInstalledRevision(IActionContext& c, const std::wstring& lowerName) {
    for (const std::wstring& candidate : {L"product." + lowerName + L".productfamilyid-4.0-core-nu",
                                          L"product." + lowerName + L"-4.0-core-32", lowerName}) {
        std::wstring revision = ReadInstalledRevision(c, candidate);
        if (!revision.empty()) return revision;
    }
    return std::wstring();
}

std::int32_t MatchProductRevisionWithInstalledDUsBody(IActionContext& c) {
    LogInfo(c, L"Running MatchProductRevisionWithInstalledDUs");
    const std::wstring installedDUs = Argument(c, L"InstalledDUs");
    const std::wstring depthWord = Argument(c, L"RevisionDepth");
    const std::wstring operatorWord = Argument(c, L"CompareOperator");
    const auto depth = ParseRevisionDepth(depthWord);
    const auto op = ParseCompareOperator(operatorWord);
    if (installedDUs.empty() || !depth || !op) {
        LogError(c, kMatchArgumentsError);
        return 1;
    }
    LogInfo(c, L"  Compare revision depth = " + depthWord);
    LogInfo(c, L"  Compare operator       = " + operatorWord);

    const std::wstring productRevision = GetProductRevision(c);
    if (productRevision.empty()) return 1;
    const std::wstring product = RequireTruncatedRevision(productRevision, *depth);

    std::wstring result = L"true";
    for (const std::wstring& name : SemicolonList(installedDUs)) {
        const std::wstring installed = LookupInstalledRevision(c, PocoWrapper::toLower(name));
        if (installed.empty()) {
            LogInfo(c, L"  DU " + name + L" is not installed.");
            continue;
        }
        const std::wstring du = RequireTruncatedRevision(installed, *depth);
        if (!CompareRevisionsWithOperator(c, product, du, *depth + 1, *op)) {
            LogInfo(c, L"  DU " + name + L" revision does not match the product revision.");
            result = L"false";
            break;
        }
        LogInfo(c, L"  DU " + name + L" revision matches the product revision.");
    }
    c.SetProperty(L"Property", result);
    return 0;
}

std::int32_t MatchProductPatchRevisionWithInstalledDUsBody(IActionContext& c) {
    LogInfo(c, L"Running MatchProductPatchRevisionWithInstalledDUs");
    const std::wstring installedDUs = Argument(c, L"InstalledDUs");
    const std::wstring depthWord = Argument(c, L"RevisionDepth");
    const std::wstring patchTestWord = Argument(c, L"RevisionPatchtest");
    const std::wstring minimumLevel = Argument(c, L"CompareSPlevel");
    const std::wstring operatorWord = Argument(c, L"CompareOperator");
    const auto depth = ParseRevisionDepth(depthWord);
    const auto patchTest = ParseRevisionDepth(patchTestWord);
    const auto op = ParseCompareOperator(operatorWord);
    if (installedDUs.empty() || !depth || !op) {
        LogError(c, kMatchArgumentsError);
        return 1;
    }
    // The field to test against the minimum must name a field as well.
    if (!patchTest) {
        LogError(c, L"'RevisionPatchtest' must be 'MAJOR', 'MINOR', 'PATCH', 'BUILD': '" + patchTestWord + L"'");
        return 1;
    }
    LogInfo(c, L"  Compare revision depth = " + depthWord);
    LogInfo(c, L"  Compare operator       = " + operatorWord);
    if (GetProductRevision(c).empty()) return 1;

    std::wstring result = L"true";
    for (const std::wstring& name : SemicolonList(installedDUs)) {
        const std::wstring installed = LookupInstalledRevision(c, PocoWrapper::toLower(name));
        LogInfo(c, installed);
        if (installed.empty()) {
            LogInfo(c, L"  DU " + name + L" is not installed.");
            continue;
        }
        LogInfo(c, L"  wstring ws(revisionString) =" + installed);
        const std::vector<std::wstring> fields = SplitRevision(installed);
        const int release = SplitFieldNumber(fields, installed, *depth);
        bool passes = release > 1;
        if (release == 1) {
            int minimum = 0;
            if (!TryParseInt(minimumLevel, minimum)) {
                LogError(c, L"Cannot read 'CompareSPlevel' as a number: '" + minimumLevel + L"'");
                return 1;
            }
            passes = SplitFieldNumber(fields, installed, *patchTest) >= minimum;
        }
        if (!passes) {
            LogInfo(c, L"  DU " + name + L" revision match the product revision but base setup is not minimum SP3");
            result = L"false";
            break;
        }
        LogInfo(c, L"  DU " + name + L"   revision matches the product revision and base setup is minimum of type SP3");
    }
    c.SetProperty(L"Property", result);
    return 0;
}

/// The arguments of the four patch-level actions: the property to write and the installed
/// patch level chosen from the product and product family DUs.
struct PatchLevelInput {
    std::wstring propertyName;
    std::wstring installingRevision;
};

/// Reads `PropertyName` and `InstallingRevision`; false, after an Error line, when there is no
/// property to write the answer to (the answer would be lost while the action succeeded).
bool ReadPatchLevelInput(IActionContext& c, PatchLevelInput& input) {
    input.propertyName = Argument(c, L"PropertyName");
    input.installingRevision = Argument(c, L"InstallingRevision");
    if (input.propertyName.empty()) {
        LogError(c, L"  PropertyName is empty.");
        return false;
    }
    return true;
}

std::wstring InstalledPatchLevel(IActionContext& c) {
    return SelectPatchLevel(InstalledRevision(c, Argument(c, L"ProductDUID")),
                            InstalledRevision(c, Argument(c, L"ProductFamilyDUID")));
}

std::int32_t GetProductPatchLevelBody(IActionContext& c) {
    PatchLevelInput input;
    if (!ReadPatchLevelInput(c, input)) return 1;
    c.SetProperty(input.propertyName, InstalledPatchLevel(c));
    return 0;
}

std::int32_t CheckValidMinorReleaseBody(IActionContext& c) {
    PatchLevelInput input;
    if (!ReadPatchLevelInput(c, input)) return 1;
    const std::wstring level = InstalledPatchLevel(c);
    bool valid = false;
    if (!level.empty()) {
        const int levelMinor = RevisionFieldNumber(level, kMinor);
        const int installingMinor = RevisionFieldNumber(input.installingRevision, kMinor);
        const int installingPatch = RevisionFieldNumber(input.installingRevision, kPatch);
        valid = !(levelMinor < installingMinor && installingPatch > 0);
    }
    c.SetProperty(input.propertyName, StringUtil::BoolToString(valid));
    return 0;
}

std::int32_t DetectPatchOnLowerSPBody(IActionContext& c) {
    PatchLevelInput input;
    if (!ReadPatchLevelInput(c, input)) return 1;
    const std::wstring patchBuildRev = Argument(c, L"PatchBuildRev");
    if (patchBuildRev.empty() || patchBuildRev == L"0") {
        c.SetProperty(input.propertyName, L"false");
        return 0;
    }
    LogInfo(c, L"patchBuildRev otherwise");
    const std::wstring level = InstalledPatchLevel(c);
    bool lower = false;
    // Nothing installed has no patch on a lower service pack.
    if (!level.empty()) {
        const int levelMinor = RevisionFieldNumber(level, kMinor);
        const int levelPatch = RevisionFieldNumber(level, kPatch);
        const int installingMinor = RevisionFieldNumber(input.installingRevision, kMinor);
        const int installingPatch = RevisionFieldNumber(input.installingRevision, kPatch);
        lower = levelMinor < installingMinor || (levelMinor == installingMinor && levelPatch < installingPatch);
    }
    c.SetProperty(input.propertyName, StringUtil::BoolToString(lower));
    return 0;
}

std::int32_t DetectPatchOrSPOnHigherRevisionBody(IActionContext& c) {
    PatchLevelInput input;
    if (!ReadPatchLevelInput(c, input)) return 1;
    const std::wstring comparison = CompareRevisionLevels(InstalledPatchLevel(c), input.installingRevision);
    const bool higher = comparison == L"0" || comparison == L"1";
    c.SetProperty(input.propertyName, StringUtil::BoolToString(higher));
    return 0;
}

}  // namespace

PLENKO_ACTION MatchProductRevisionWithInstalledDUs(std::shared_ptr<IActionContext> context) {
    return Checked(L"MatchProductRevisionWithInstalledDUs", std::move(context), MatchProductRevisionWithInstalledDUsBody);
}
PLENKO_ACTION MatchProductPatchRevisionWithInstalledDUs(std::shared_ptr<IActionContext> context) {
    return Checked(L"MatchProductPatchRevisionWithInstalledDUs", std::move(context),
                   MatchProductPatchRevisionWithInstalledDUsBody);
}
PLENKO_ACTION GetProductPatchLevel(std::shared_ptr<IActionContext> context) {
    return Checked(L"GetProductPatchLevel", std::move(context), GetProductPatchLevelBody);
}
PLENKO_ACTION CheckValidMinorRelease(std::shared_ptr<IActionContext> context) {
    return Checked(L"CheckValidMinorRelease", std::move(context), CheckValidMinorReleaseBody);
}
PLENKO_ACTION DetectPatchOnLowerSP(std::shared_ptr<IActionContext> context) {
    return Checked(L"DetectPatchOnLowerSP", std::move(context), DetectPatchOnLowerSPBody);
}
PLENKO_ACTION DetectPatchOrSPOnHigherRevision(std::shared_ptr<IActionContext> context) {
    return Checked(L"DetectPatchOrSPOnHigherRevision", std::move(context), DetectPatchOrSPOnHigherRevisionBody);
}
