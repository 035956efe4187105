// DUBundles.cpp — DU bundles named by InstallDUBundle actions.
#include "cache/DUBundles.h"

#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/util/FolderNames.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>

namespace DUBundles {

namespace {

const std::wstring kDUDir = L"[$du.dir]";
// Must begin with kDUDir, since Resolve cuts that many characters off the default as it does off a
// given text.
const std::wstring kDefaultBundle = L"[$du.dir]content.msi";
const std::wstring kDefaultCab = L"content.cab";

}  // namespace

// Gives the actions with this id from one of the two root sequences. A DU without IAF data or
// without that sequence gives an empty list, never an error.
std::vector<std::shared_ptr<InstallModel::IActionRef>> FindActions(const InstallModel::IDeploymentUnit& du,
                                                                    bool installSequence, const std::wstring& actionId) {
    std::vector<std::shared_ptr<InstallModel::IActionRef>> matches;
    const auto iaf = du.getIAFData();
    if (!iaf) return matches;
    const auto& root = installSequence ? iaf->installRootSequence : iaf->uninstallRootSequence;
    if (root) InstallModelHelper::WalkRootSequence(actionId, root->getChildElements(), matches);
    return matches;
}

std::shared_ptr<const InstallModel::IArgData> FindArg(const InstallModel::IActionRef& action, const std::wstring& name) {
    const auto args = action.getArgs();
    if (!args) return nullptr;
    // The first argument whose name matches without regard to case wins; null entries and unnamed
    // arguments are skipped.
    for (const auto& arg : *args) {
        if (arg && arg->getName() && PocoWrapper::icompare(*arg->getName(), name) == 0) return arg;
    }
    return nullptr;
}

// Callers must look at the kind first: the relative name and the path are filled in only after
// both rejections below, while the text is set in every case so that it can be logged.
Bundle Resolve(const InstallModel::IActionRef& action, const std::wstring& duFolder) {
    Bundle bundle;
    const auto arg = FindArg(action, L"dubundle");
    // An argument that is absent, has no value or has an empty one falls back to the default
    // bundle.
    bundle.text = arg && arg->getValue() && !arg->getValue()->empty() ? *arg->getValue() : kDefaultBundle;
    // Every opening bracket must start the DU folder property. In "[$du.dir]a\[x].msi" the bracket
    // at 0 passes, but the one at 11 starts something else, so the text is classed as
    // OtherProperty.
    for (std::size_t open = bundle.text.find(L'['); open != std::wstring::npos; open = bundle.text.find(L'[', open + 1)) {
        if (bundle.text.compare(open, kDUDir.size(), kDUDir) != 0) {
            bundle.kind = Bundle::Kind::OtherProperty;
            return bundle;
        }
    }
    // Only "[$du.dir]" followed by names inside the folder stays inside it; a text without
    // it, with it twice or with "..", a drive or a rooted rest would name another place.
    const std::wstring rest = bundle.text.rfind(kDUDir, 0) == 0 ? bundle.text.substr(kDUDir.size()) : std::wstring();
    // "[$du.dir]x.msi" leaves "x.msi" and goes on. A text without the leading property leaves an
    // empty rest and is refused here, as is the bare property with no file name.
    if (rest.empty() || rest.find(kDUDir) != std::wstring::npos || !FolderNames::IsInsideFolder(rest)) {
        bundle.kind = Bundle::Kind::LeavesFolder;
        return bundle;
    }
    const std::wstring folder = PathUtil::AddTrailingBackslash(duFolder);
    bundle.relative = bundle.text.substr(kDUDir.size());
    bundle.path = folder + bundle.relative;
    // The comparison is exact: a bundle text that differs from the default even in case gets no
    // cab, and its cab fields are not set.
    if (bundle.text == kDefaultBundle) {
        bundle.cabRelative = kDefaultCab;
        bundle.cabPath = folder + kDefaultCab;
    }
    return bundle;
}

// One uninstall action with a non-empty "guid" is enough; the value's form is not examined.
bool UninstallNamesProductCode(const InstallModel::IDeploymentUnit& du) {
    for (const auto& action : FindActions(du, false, L"UninstallDUBundle")) {
        const auto guid = FindArg(*action, L"guid");
        if (guid && guid->getValue() && !guid->getValue()->empty()) return true;
    }
    return false;
}

}  // namespace DUBundles
