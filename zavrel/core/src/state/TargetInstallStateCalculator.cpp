// TargetInstallStateCalculator.cpp — the branches of the root feature's installing state and
// the language-pack steps after them.
#include <zavrel/core/state/TargetInstallStateCalculator.h>

#include "state/EnableAllFeatureInfoProvider.h"
#include "state/FeatureInfo.h"

#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/state/FeatureUtil.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>

namespace TargetInstallStateCalculator {

namespace {

using InstallStateMigrator::InstanceIdList;

/// A fresh tree of the model's root feature with everything enabled and the root installed.
std::shared_ptr<IFeatureInfo> FullySelectedTree(const InstallModel::IProduct& product) {
    const auto tree = FeatureInfo::CreateFeatureInfoTree(product.getRootFeature(),
                                                         std::make_shared<const std::set<std::wstring>>(),
                                                         std::make_shared<EnableAllFeatureInfoProvider>(), false, true);
    tree->SetInstallingState(InstallingState::Install);
    return tree;
}

// Both the tree and the list taken from it must exist, because the result is dereferenced without
// a check. The list is returned by value, so the caller owns its own copy.
InstanceIdList SelectedInstances(const std::shared_ptr<IFeatureInfo>& tree) {
    return *InstallStateUtil::GetInstancesFromFeatureInfo(tree);
}

// Threads one state through the loop: each language pack wraps the result of the one before, so
// the returned state holds all of them on top of the product added earlier. Packs found in the
// installer but not selected are still recorded, as disabled entries. With packs de and fr in the
// installer and only fr selected, de goes in disabled and fr goes in enabled with the instances of
// its full feature tree.
std::shared_ptr<IInstallState> AddLangPacks(std::shared_ptr<IInstallState> result, const ResolvedID& product,
                                            const std::wstring& installerFolder,
                                            const std::set<std::wstring>& selected,
                                            const std::shared_ptr<IInstallModelManager>& modelManager) {
    for (const auto& langPack : LangPackUtil::GetLangPackProductsInInstaller(installerFolder, product, modelManager)) {
        const std::wstring locale = langPack->getId().Locale();
        const std::wstring folder = LangPackUtil::GetDUFolderRoot(locale, installerFolder);
        if (selected.count(locale) == 0) {
            InstallLog::Info(L"Skipping lang pack product locale: " + locale + L" while building target install state");
            result = InstallStateMigrator::AddDisabledProduct(result, langPack, folder, modelManager);
        } else {
            result = InstallStateMigrator::AddProduct(result, langPack, SelectedInstances(FullySelectedTree(*langPack)),
                                                      folder, modelManager, SelectInstancesOfFeatureList);
        }
    }
    return result;
}

// Works out the difference between the selected locales and those enabled in the current state,
// then applies only that difference. With de and fr installed and fr and ja selected, ja is
// enabled, de is disabled and fr is left alone. An empty selection disables every installed pack
// of this product.
std::shared_ptr<IInstallState> ChangeLangPacks(std::shared_ptr<IInstallState> result,
                                               const std::shared_ptr<IInstallState>& current, const ResolvedID& product,
                                               const std::wstring& installerFolder,
                                               const std::set<std::wstring>& selected,
                                               const std::shared_ptr<IInstallModelManager>& modelManager) {
    std::set<std::wstring> installed;
    // The installed locales are read from the state before any change, so the steps below cannot
    // alter the set they are compared with. The local pointer also keeps the list alive while the
    // loop runs over it.
    const auto entries = current->GetEnabledInstallEntries();
    for (const auto& entry : *entries) {
        const std::wstring locale = entry.productDU.Locale();
        // The core product's own entry has the locale "core" and is passed over. The comparison of
        // core IDs keeps out language packs that belong to another product.
        if (locale != L"core" && LangPackUtil::GetCoreID(entry.productDU).w_str() == product.w_str()) {
            installed.insert(locale);
        }
    }
    for (const auto& locale : selected) {
        if (installed.count(locale) != 0) continue;
        const ResolvedID localized = LangPackUtil::GetLocalizedID(product, locale);
        // The lookup is made first with the installer folder. Only when that gives an empty ID is
        // it repeated without a folder, and the second answer is then used whatever it is.
        RevisionedID revision = InstallStateUtil::GetInstallEntryProductRevisionedId(result, localized, modelManager,
                                                                                     true, true, installerFolder);
        if (revision.w_str().empty()) {
            revision =
                InstallStateUtil::GetInstallEntryProductRevisionedId(result, localized, modelManager, true, false, L"");
        }
        const auto model = modelManager->GetProductModel(current->GetDUFolder(revision));
        if (!model) {
            // The selection comes from the user: a locale without a language pack ends the run in order.
            InstallLog::Error(L"No product model found for language pack: " + localized.w_str());
            throw InstallStateMigrationException();
        }
        // The pack is enabled with everything its model offers, since features are not chosen
        // separately for a language pack here.
        result = InstallStateMigrator::EnableProduct(result, localized, SelectedInstances(FullySelectedTree(*model)),
                                                     modelManager, SelectInstancesOfFeatureList);
    }
    // Runs after the enabling loop. Because a locale is handled here only when it is installed and
    // not selected, and above only when selected and not installed, no locale is touched by both
    // loops.
    for (const auto& locale : installed) {
        if (selected.count(locale) != 0) continue;
        result = InstallStateMigrator::DisableProduct(result, LangPackUtil::GetLocalizedID(product, locale), modelManager,
                                                      SelectInstancesOfFeatureList);
    }
    return result;
}

}  // namespace

// Turns the root feature's installing state into a new install state by choosing which
// InstallStateMigrator steps to chain. The requested state is first corrected against what is
// installed, then the switch picks removal, addition, upgrade or modification. The current state
// is passed on as the base and is itself returned when nothing has to change.
std::shared_ptr<IInstallState> CalculateTargetInstallState(
    const std::shared_ptr<IInstallState>& current, const std::shared_ptr<InstallModel::IProduct>& product,
    const std::wstring& duFolderRoot, const std::shared_ptr<IFeatureInfo>& rootFeature,
    const std::wstring& installerFolder, const std::shared_ptr<const std::set<std::wstring>>& selectedLangPacks,
    const std::shared_ptr<IInstallModelManager>& modelManager) {
    INSTALL_ASSERT(current && product && rootFeature);
    InstallingState state = rootFeature->GetInstallingState(true);
    const ResolvedID productId = product->getId().GetResolvedID();
    const bool installed = InstallStateUtil::GetUpgradeInfo(product, current, modelManager).installed;
    // A root feature without a change, for a product that is not there yet, counts as a first
    // installation. This and the next correction exclude each other, as one needs the product
    // absent and the other needs it present.
    if (state == InstallingState::NoChange && !installed) state = InstallingState::Install;
    // Installing a product that the state holds already is an upgrade from a lower revision or a
    // change of the installed one's features: the product is never added a second time.
    if (state == InstallingState::Install && installed) state = InstallingState::NoChange;
    // Shared by first installation and upgrade, which differ only in the base state. A null
    // selection skips the language-pack steps altogether, while an empty set still runs them and
    // records each pack found as disabled.
    const auto add = [&](const std::shared_ptr<IInstallState>& base) {
        auto result = InstallStateMigrator::AddProduct(base, product, SelectedInstances(rootFeature), duFolderRoot,
                                                       modelManager, SelectInstancesOfFeatureList);
        return selectedLangPacks ? AddLangPacks(result, productId, installerFolder, *selectedLangPacks, modelManager)
                                 : result;
    };
    switch (state) {
        case InstallingState::Uninstall:
            return InstallStateMigrator::RemoveProduct(current, productId, modelManager, SelectInstancesOfFeatureList);
        // A repair leaves the set of products and features as it is, so the target equals the
        // current state.
        case InstallingState::Repair:
            return current;
        case InstallingState::Install:
            return add(current);
        case InstallingState::NoChange: {
            const UpgradeInfo upgrade = InstallStateUtil::GetUpgradeInfo(product, current, modelManager);
            // An upgrade removes the old revision first and adds the new one on top of that
            // result. Adding straight onto the current state would leave the old entry in the
            // base.
            if (upgrade.installedAtLowerRevision) {
                return add(
                    InstallStateMigrator::RemoveProduct(current, productId, modelManager, SelectInstancesOfFeatureList));
            }
            INSTALL_ASSERT(upgrade.installedAtCurrentRevisionOrHigher);
            std::shared_ptr<IInstallState> result = current;
            // Instances are replaced only when the root feature is installed. Otherwise the entry
            // keeps the instances it has, and just the language packs may change.
            if (rootFeature->GetInstalledState() == InstalledState::Installed) {
                result = InstallStateMigrator::ModifyProduct(current, product, SelectedInstances(rootFeature));
            }
            // Both states are needed: changes are stacked on the modified result, while the
            // installed locales are read from the current state.
            return selectedLangPacks ? ChangeLangPacks(result, current, productId, installerFolder, *selectedLangPacks,
                                                       modelManager)
                                     : result;
        }
        default:
            AssertionFailed("false", __FILE__, __LINE__, L"Unhandled InstallingState.");
    }
}

// Translates a stored feature list into instances for whichever product model it is given. It is
// handed to the migrator steps as a callback, so that they can select instances again from a list.
// The tree is built without an installed root, and the list alone then sets the feature states
// before the instances are collected.
InstallStateMigrator::InstanceIdList SelectInstancesOfFeatureList(const std::shared_ptr<InstallModel::IProduct>& product,
                                                                  const std::wstring& featureList) {
    const auto tree = FeatureInfo::CreateFeatureInfoTree(product->getRootFeature(),
                                                         std::make_shared<const std::set<std::wstring>>(),
                                                         std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
    FeatureUtil::SetFeatureStatesFromList(tree, InstallMode::Install, featureList);
    return SelectedInstances(tree);
}

// The separator keeps the two parts apart, so equal text in different parts gives different keys:
// features X with no repairs gives X@@@, and no features with repair X gives @@@X.
std::wstring GetInstanceKey(const std::shared_ptr<IFeatureInfo>& rootFeature) {
    return FeatureUtil::GetFeatureListString(rootFeature, false, true) + L"@@@" +
           FeatureUtil::GetRepairFeatureIdsText(rootFeature);
}

}  // namespace TargetInstallStateCalculator
