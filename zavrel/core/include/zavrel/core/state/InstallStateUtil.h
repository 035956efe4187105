// InstallStateUtil.h — questions the install-state calculations share: which instances a
// feature tree selects, which revision of a product DU is installed (and the install entry of
// a language pack that has none yet), whether a product is installed below, at or above a
// model's revision, and to which DUs the references of instances resolve.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/manifest/IInstallState.h>
#include <zavrel/manifest/ManifestRecords.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

/// Whether a product is installed, and at which revision against the model's.
struct UpgradeInfo {
    bool installed = false;
    bool installedAtHigherRevision = false;
    bool installedAtCurrentRevisionOrHigher = false;
    bool installedAtLowerRevision = false;
};

namespace InstallStateUtil {

/// Fills the install-entry row of `entry` (key -1); nothing else of `row` is touched.
void ToManifestInstallEntry(const InstallEntry& entry, ManifestInstallEntry& row);

/// Appends the instances the tree under `featInfo` selects: a feature's instance when it is to
/// be installed, or is installed and neither uninstalled nor changed otherwise (then its
/// children are not visited); else the children's, in order.
void CollectSelectedInstances(const std::shared_ptr<std::vector<std::shared_ptr<IInstance>>>& instances,
                              const std::shared_ptr<IFeatureInfo>& featInfo);

/// The ids of the instances CollectSelectedInstances collects, in that order.
std::shared_ptr<std::vector<std::wstring>> GetInstancesFromFeatureInfo(const std::shared_ptr<IFeatureInfo>& featInfo);

/// The highest revision of `productDU` that an install entry of the state holds; empty when no
/// install entry holds it. With `createLanguageEntry` and no entry found, the language pack's
/// disabled install entry is written into the manifest of `manifestRoot` (cloned from the
/// product's English entry) within one transaction point. A damaged state (a holder the state
/// does not list, a patch entry without its product DU) is logged and thrown as
/// InstallException.
RevisionedID GetInstallEntryProductRevisionedId(const std::shared_ptr<IInstallState>& state,
                                                const ResolvedID& productDU,
                                                const std::shared_ptr<IInstallModelManager>& modelManager,
                                                bool searchDisabledEntries, bool createLanguageEntry,
                                                const std::wstring& manifestRoot);

UpgradeInfo GetUpgradeInfo(const std::shared_ptr<InstallModel::IProduct>& product,
                           const std::shared_ptr<IInstallState>& state,
                           const std::shared_ptr<IInstallModelManager>& modelManager);

/// The DUs of `productDUs` that the DU references (locale "*" expanded over the product's
/// locales) and product DU references of `instances` resolve to, per requested object model;
/// without duplicates, in id order. Unresolved references are logged and left out.
std::shared_ptr<std::vector<RevisionedID>> ResolveProductDURefs(
    const std::shared_ptr<std::vector<RevisionedID>>& productDUs,
    const std::shared_ptr<std::vector<std::shared_ptr<IInstance>>>& instances, const std::wstring& installEntryId);

/// The first revision of `revisions` with that object model, else the last neutral one, else empty.
RevisionedID FindRevisionForObjectModel(ObjectModel objectModel, const std::set<RevisionedID>& revisions);

}  // namespace InstallStateUtil
