// FeatureStatesFromDelta.cpp — installed features, feature states from a delta, always-required
// DUs and the fully selected target states.
#include <zavrel/core/state/FeatureStatesFromDelta.h>

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/state/TargetInstallStateCalculator.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/InstallLog.h>

#include <functional>

namespace FeatureUtil {

namespace {

// Adds the ids of the installed features of this subtree to `result` and returns whether it added
// one. A feature with an instance is decided by that instance alone and its children are not
// visited. A feature without one counts as installed as soon as one child does. With `instances` =
// {a}, a parent P of A (instance a) and B (instance b) gives {A, P}: B returns false, A returns
// true, and P follows A.
bool CollectInstalledFeatures(const std::shared_ptr<InstallModel::IFeature>& feature,
                              const std::set<std::wstring>& instances, std::set<std::wstring>& result) {
    if (const auto instance = feature->getInstance()) {
        if (instances.count(instance->getId()) == 0) return false;
        result.insert(feature->getId());
        return true;
    }
    bool any = false;
    const auto children = feature->getChildFeatures();
    // The recursive call stands before `|| any`, so it runs for each child even after one was
    // found installed. The other way round, short-circuiting would leave later installed siblings
    // out of `result`.
    for (const auto& child : *children) any = CollectInstalledFeatures(child, instances, result) || any;
    if (any) result.insert(feature->getId());
    return any;
}

// Visits a node before its children, so a state that a visitor sets on a parent is in place before
// the children are visited.
void PreOrder(const std::shared_ptr<IFeatureInfo>& node, const std::function<void(const std::shared_ptr<IFeatureInfo>&)>& visit) {
    visit(node);
    const auto children = node->GetChildren();
    for (const auto& child : *children) PreOrder(child, visit);
}

// Picks from the pairs those of one install entry. The entry id is compared exactly, while the
// instance ids are lower-cased, so a caller has to lower-case an id before looking it up in the
// returned set.
std::set<std::wstring> LowerInstancesOf(const InstanceEntryPairList& pairs, const std::wstring& entryId) {
    std::set<std::wstring> result;
    for (const auto& [instance, entry] : pairs) {
        if (entry == entryId) result.insert(PocoWrapper::toLower(instance));
    }
    return result;
}

// Gathers the DUs that come with the product whatever the user selects. Below the start node a
// feature takes part only when it is hidden, installs by default and is not in `leaveOut`, which
// holds lower-cased ids. `includeThisFeature` lifts this test for the start node only, as the
// recursion passes false.
void GetRequiredDUsHelper(const std::shared_ptr<IFeatureInfo>& node, std::set<ResolvedID>& result,
                          const std::set<std::wstring>& leaveOut, const std::shared_ptr<InstallModel::IDUIndex>& index,
                          bool includeThisFeature) {
    if (!includeThisFeature &&
        (node->GetDisplay() != InstallModel::FeatureDisplay::Hidden ||
         node->GetDefaultState() != InstallModel::FeatureDefaultState::Install ||
         leaveOut.count(PocoWrapper::toLower(*node->GetId())) != 0)) {
        // Leaving here drops the whole subtree, not just this node: a hidden default feature below
        // a visible one is not collected, because the visible parent can be deselected.
        return;
    }
    if (const auto instance = node->GetInstance()) {
        // A patch instance adds no DUs, and the return also skips the children of its feature. It
        // comes before the loop over the refs, so the locale wildcards that patch instances may
        // use never reach the check that throws.
        if (instance->getInstallType() == InstanceInstallType::Patch) return;
        const auto refs = instance->getDeploymentUnitRefs();
        for (const auto& ref : *refs) {
            if (ref.Locale() == L"*") {
                InstallLog::Error(L"Locale wildcards can only be used in DU refs under patch instances.  Instance id: " +
                                  instance->getId());
                throw ProcessedInstallStateException();
            }
            const auto models = instance->getDeploymentUnitRefObjectModel(ref);
            // A ref without object models adds nothing and is passed over without a log line.
            // Otherwise one ref can add several DUs, one for each object model text.
            if (!models) continue;
            for (const auto& text : *models) {
                const ObjectModel model = ObjectModel::FromString(text);
                if (const auto du = index->getDeploymentUnit(ref, model)) {
                    result.insert(du->getId().GetResolvedID());
                } else {
                    // A DU missing from the index is logged and the walk goes on, so the result
                    // can be smaller than the set of refs. Only the locale wildcard stops the
                    // collection.
                    InstallLog::Error(L"GetRequiredDUsHelper: no du found with ref id " + ref.w_str() +
                                      L" for object model " + ObjectModel::ToSuffix(model));
                }
            }
        }
    }
    const auto children = node->GetChildren();
    for (const auto& child : *children) GetRequiredDUsHelper(child, result, leaveOut, index, false);
}

}  // namespace

std::shared_ptr<std::set<std::wstring>> ToStringSet(const std::vector<std::wstring>& list) {
    return std::make_shared<std::set<std::wstring>>(list.begin(), list.end());
}

// Looks for the first enabled entry of the product that has a name and derives the features from
// that entry's instances; later matching entries are not read. Null means that no such entry
// exists, while an empty set means that the entry exists but no feature matched or `root` is null.
// Callers have to keep the two apart.
std::shared_ptr<std::set<std::wstring>> GetInstalledFeatureIds(const ResolvedID& productDU,
                                                               const std::shared_ptr<InstallModel::IFeature>& root,
                                                               const std::shared_ptr<IInstallState>& state) {
    const auto entries = state->GetEnabledInstallEntries();
    for (const auto& entry : *entries) {
        if (entry.productDU.w_str() != productDU.w_str()) continue;
        if (entry.name.empty()) continue;
        const auto instances = ToStringSet(*state->GetInstances(entry.id));
        auto result = std::make_shared<std::set<std::wstring>>();
        if (root) CollectInstalledFeatures(root, *instances, *result);
        return result;
    }
    return nullptr;
}

// Turns a finished delta back into installing states. The first walk classifies each feature that
// has an instance, with install before uninstall before repair, and sets only the Install states.
// The second walk takes back Install where the delta does not ask for it and then applies
// Uninstall and Repair. Features without an instance are never set directly here.
void AdjustFeatureStatesToDelta(const std::shared_ptr<IFeatureInfo>& root, const std::wstring& installEntryId,
                                const std::shared_ptr<const IInstallDelta>& delta,
                                const std::shared_ptr<InstallModel::IDUIndex>& index) {
    const auto toInstall = delta->GetDUsToInstall();
    const std::set<RevisionedID> installed(toInstall->begin(), toInstall->end());
    std::set<RevisionedID> reinstalled;
    const auto toUninstall = delta->GetDUsToUninstall();
    for (const auto& du : *toUninstall) {
        // A DU in both lists is removed and put back, which is how
        // `InstallCalculator::CalculateDelta` expresses a repair. With install {X, Y} and
        // uninstall {Y, Z}, only Y counts as reinstalled.
        if (installed.count(du) != 0) reinstalled.insert(du);
    }
    const auto installInstances = LowerInstancesOf(*delta->GetInstancesToInstall(), installEntryId);
    const auto uninstallInstances = LowerInstancesOf(*delta->GetInstancesToUninstall(), installEntryId);
    InstallLog::Info(L"Adjusting feature states according to delta...");

    // These sets hold ids as the nodes spell them, not lower-cased, and the second walk looks them
    // up in the same spelling. They carry the decisions over, since the node states may have
    // changed by then.
    std::set<std::wstring> installIds, uninstallIds, repairIds;
    PreOrder(root, [&](const std::shared_ptr<IFeatureInfo>& node) {
        const auto instance = node->GetInstance();
        if (!instance) return;
        const std::wstring id = PocoWrapper::toLower(instance->getId());
        const bool inInstall = installInstances.count(id) != 0;
        const bool uninstallInstance = uninstallInstances.count(id) != 0;
        auto required = std::make_shared<DUSet>();
        InstallModelHelper::CollectRequiredDUsOfInstance(required, instance, index);
        // Starts as false for a feature that requires no DUs; otherwise the loop would leave it
        // true and the feature would be marked for repair without having anything to repair. With
        // required {X, Y} and only X reinstalled, the result is false too.
        bool allReinstalled = !required->empty();
        for (const auto& du : *required) allReinstalled = allReinstalled && reinstalled.count(du) != 0;
        if (inInstall) {
            // One instance cannot be both installed and uninstalled for the same entry; the delta
            // would then give no single state for the feature.
            INSTALL_ASSERT_MSG(!uninstallInstance, L"Inconsistent state for feature: " + *node->GetId());
            node->SetInstallingState(InstallingState::Install);
            installIds.insert(*node->GetId());
        } else if (uninstallInstance) {
            uninstallIds.insert(*node->GetId());
        } else if (allReinstalled) {
            repairIds.insert(*node->GetId());
        }
    });
    PreOrder(root, [&](const std::shared_ptr<IFeatureInfo>& node) {
        if (!node->GetInstance()) return;
        const std::wstring id = *node->GetId();
        // A state change can spread over a subtree, so the first walk may have left Install on
        // features whose instance the delta does not install. An Install state from before this
        // call is reset in the same way. This has to wait until all Install states are set, or a
        // later one could spread over a node already corrected.
        if (node->GetInstallingState(false) == InstallingState::Install && installIds.count(id) == 0) {
            node->SetInstallingState(InstallingState::NoChange);
        }
        if (uninstallIds.count(id) != 0) {
            node->SetInstallingState(InstallingState::Uninstall);
        } else if (repairIds.count(id) != 0) {
            node->SetInstallingState(InstallingState::Repair);
        }
    });
}

// Uses a fresh tree with no installed features, so the result depends on the product and the index
// and not on the machine's state. The walk starts at the root with the feature test lifted, so the
// root's own DUs are included even when the root is visible.
std::set<ResolvedID> GetAlwaysRequiredDUs(const std::shared_ptr<InstallModel::IProduct>& product,
                                          const std::shared_ptr<InstallModel::IDUIndex>& index) {
    const auto tree = FeatureInfo::CreateFeatureInfoTree(product->getRootFeature(),
                                                         std::make_shared<const std::set<std::wstring>>(),
                                                         std::make_shared<EnableAllFeatureInfoProvider>(), true, true);
    tree->SetInstallingState(InstallingState::Install);
    InstallModelHelper::FeatureToPrereqDUsMap prereqs;
    InstallModelHelper::GenerateFeatureIdToPrereqDusMap(product->getRootFeature(), prereqs, index);
    std::set<std::wstring> leaveOut;
    for (const auto& [id, dus] : prereqs) {
        // Features with at least one prerequisite DU are left out together with their subtrees. An
        // id mapped to null or to an empty set does not count. The ids are lower-cased because
        // `GetRequiredDUsHelper` looks them up that way.
        if (dus && !dus->empty()) leaveOut.insert(PocoWrapper::toLower(id));
    }
    std::set<ResolvedID> result;
    GetRequiredDUsHelper(tree, result, leaveOut, index, true);
    InstallLog::Info(L"DUs always required by install entry:");
    for (const auto& du : result) InstallLog::Info(L"  " + du.w_str());
    return result;
}

// Looks up each always required DU again to get its revisioned id and its root folder. The set is
// keyed by revisioned id and the map by resolved id. A DU that the index no longer finds is
// missing from both.
std::pair<std::set<RevisionedID>, std::map<ResolvedID, std::wstring>> GetRequiredDUsOfInstallEntries(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<InstallModel::IDUIndex>& index) {
    std::pair<std::set<RevisionedID>, std::map<ResolvedID, std::wstring>> result;
    for (const auto& resolved : GetAlwaysRequiredDUs(product, index)) {
        const auto du = index->getDeploymentUnit(resolved);
        if (!du) continue;
        result.first.insert(du->getId());
        result.second[resolved] = index->getDURootFolder(du->getId());
    }
    return result;
}

// Computes the state reached when the root feature is set to Install. An installed product starts
// from its present features, another one from an empty set; the two trees also differ in the
// fourth argument of `CreateFeatureInfoTree`. The tree is only an input for the calculator and is
// not returned.
std::shared_ptr<IInstallState> CalculateTargetInstallState(const std::shared_ptr<InstallModel::IProduct>& product,
                                                           const std::shared_ptr<IInstallState>& current,
                                                           const std::wstring& bootstrapperFolder,
                                                           const std::shared_ptr<IInstallModelManager>& modelManager,
                                                           bool includeLangPacks) {
    const ResolvedID productId = product->getId().GetResolvedID();
    std::shared_ptr<IFeatureInfo> tree;
    if (InstallStateUtil::GetUpgradeInfo(product, current, modelManager).installed) {
        // An installed product whose entry has no name counts as having no installed feature.
        auto ids = GetInstalledFeatureIds(productId, product->getRootFeature(), current);
        // `GetInstalledFeatureIds` returns null when it finds no named entry, so an empty set
        // takes its place before the tree is built.
        if (!ids) ids = std::make_shared<std::set<std::wstring>>();
        tree = FeatureInfo::CreateFeatureInfoTree(product->getRootFeature(), ids,
                                                  std::make_shared<EnableAllFeatureInfoProvider>(), false, true);
    } else {
        tree = FeatureInfo::CreateFeatureInfoTree(product->getRootFeature(),
                                                  std::make_shared<const std::set<std::wstring>>(),
                                                  std::make_shared<EnableAllFeatureInfoProvider>(), true, true);
    }
    tree->SetInstallingState(InstallingState::Install);
    // Stays null when language packs are not asked for. When they are, it is a set, which may be
    // empty if the installer has none for this product. The calculator receives this difference.
    std::shared_ptr<std::set<std::wstring>> langPacks;
    if (includeLangPacks) {
        langPacks = std::make_shared<std::set<std::wstring>>();
        for (const auto& langPack :
             LangPackUtil::GetLangPackProductsInInstaller(bootstrapperFolder, productId, modelManager)) {
            langPacks->insert(langPack->getId().Locale());
        }
    }
    return TargetInstallStateCalculator::CalculateTargetInstallState(
        current, product, LangPackUtil::GetDUFolderRoot(L"", bootstrapperFolder), tree, bootstrapperFolder, langPacks,
        modelManager);
}

std::shared_ptr<IProcessedInstallState> CalculateTargetProcessedInstallState(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<IInstallState>& current,
    const std::wstring& bootstrapperFolder, const std::shared_ptr<IInstallModelManager>& modelManager,
    bool includeLangPacks, bool logDetails) {
    return GetProcessedInstallState(
        CalculateTargetInstallState(product, current, bootstrapperFolder, modelManager, includeLangPacks),
        modelManager, logDetails, NoFinalizationCache, L"");
}

// The index holds at most one DU. When no model can be read from the folder, the index is empty
// but the folder is still returned, so a caller has to look at the index to learn whether the DU
// was found.
std::pair<std::shared_ptr<InstallModel::DUMapIndex>, std::wstring> CreateDUMapIndex(
    const std::wstring& installerFolder, const std::shared_ptr<IInstallModelManager>& modelManager) {
    auto index = std::make_shared<InstallModel::DUMapIndex>();
    const std::wstring folder =
        InstallStateMigrator::GetSetupCorePrimeDUFolder(LangPackUtil::GetDUFolderRoot(L"", installerFolder));
    if (const auto du = modelManager->GetDUModel(folder, true)) index->addDU(du);
    return {index, folder};
}

std::wstring GetAbsoluteFolderPath(const std::wstring& folder) {
    PocoWrapper::Path path(folder);
    // Makes the last part a directory name rather than a file name, so the resulting text ends
    // with a separator: `C:\a\b` becomes `C:\a\b\`. A relative path is then completed from the
    // current directory.
    path.makeDirectory();
    path.makeAbsolute();
    return path.toString();
}

}  // namespace FeatureUtil
