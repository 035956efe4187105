// PatchUtil.h — patch products: telling patch instances and revisions apart, reaching the DUs
// of a non-componentized patch through a hidden feature, and overlaying the newer DU variants
// a patch brings onto the revisions kept in the install cache.
//
// A patch's media may hold, in "vunit", DU and product folders that are newer variants
// (same id and revision, higher variant) of revisions in the install cache. GetDUsToInline
// pairs them with their cached revision folders; OverlayDU overlays one pair so that the
// cached folder is either fully overlaid or as it was: it is backed up first, moved aside
// through the in-use-aware folder move (a folder another process uses is refused), and put
// back from the backup when the overlay fails.
#pragma once

#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PatchUtil {

/// The instances of install type patch in the product's feature tree, in tree order; empty
/// for a product without a root feature.
std::shared_ptr<std::vector<std::shared_ptr<IInstance>>> GetPatchInstances(
    const std::shared_ptr<InstallModel::IProduct>& product);

/// The reference id of the same core id and version in the locale "core".
RefID GetCoreRefID(const ResolvedID& id);

/// True when the revision of `a` is above that of `b` (dotted numbers, part by part).
bool RevisionGreater(const RevisionedID& a, const RevisionedID& b);

/// Id of the hidden feature (and its instance) that CreatePatchProduct adds.
inline constexpr const wchar_t* kDuBagId = L"patch.du.set.fake";

/// A product model that answers as its base product, except that its root feature has one
/// more child: the hidden feature "patch.du.set.fake" (default state notInstalled) whose
/// instance references every DU of the list. Without a base root feature it has none.
class PatchProduct final : public InstallModel::IProduct {
public:
    /// `baseProduct` must not be null (assertion).
    PatchProduct(std::shared_ptr<InstallModel::IProduct> baseProduct, const std::vector<RevisionedID>& dus);

    RevisionedID getId() const override { return baseProduct_->getId(); }
    std::wstring getType() const override { return baseProduct_->getType(); }
    std::wstring getRevision() const override { return baseProduct_->getRevision(); }
    std::wstring getVariant() const override { return baseProduct_->getVariant(); }
    std::wstring getProductShortName() const override { return baseProduct_->getProductShortName(); }
    std::wstring getProductType() const override { return baseProduct_->getProductType(); }
    std::wstring getDefaultObjectModel() const override { return baseProduct_->getDefaultObjectModel(); }
    std::wstring getInstalliverseId() const override { return baseProduct_->getInstalliverseId(); }
    std::wstring getSchemaVersion() const override { return baseProduct_->getSchemaVersion(); }
    std::wstring getMinimumZavrelVersion() const override { return baseProduct_->getMinimumZavrelVersion(); }
    std::int64_t getSizeInCache() const override { return baseProduct_->getSizeInCache(); }
    bool getIsTrue64BitProduct() const override { return baseProduct_->getIsTrue64BitProduct(); }
    std::shared_ptr<const InstallModel::DialogDeclarationMap> getDialogDeclarations() const override {
        return baseProduct_->getDialogDeclarations();
    }
    std::shared_ptr<const InstallModel::DialogDeclaration2Map> getDialogDeclarations2() const override {
        return baseProduct_->getDialogDeclarations2();
    }
    std::shared_ptr<const InstallModel::ValidatorDeclarationMap> getValidatorDeclarations() const override {
        return baseProduct_->getValidatorDeclarations();
    }
    std::shared_ptr<const InstallModel::ActionDeclarationList> getActionDeclarations() const override {
        return baseProduct_->getActionDeclarations();
    }
    std::shared_ptr<const InstallModel::PropertyDeclarationList> getPropertyDeclarations() const override {
        return baseProduct_->getPropertyDeclarations();
    }
    std::shared_ptr<const InstallModel::PropertyDeclarationRefList> getPropertyDeclarationRefs() const override {
        return baseProduct_->getPropertyDeclarationRefs();
    }
    std::shared_ptr<const InstallModel::PrerequisiteList> getPrerequisites() const override {
        return baseProduct_->getPrerequisites();
    }
    std::shared_ptr<const InstallModel::ProductSequenceList> getRootProductSequences() const override {
        return baseProduct_->getRootProductSequences();
    }
    std::shared_ptr<InstallModel::IFeature> getRootFeature() const override { return rootFeature_; }

private:
    std::shared_ptr<InstallModel::IProduct> baseProduct_;
    std::shared_ptr<InstallModel::IFeature> rootFeature_;
};

/// The base product with the patch's DUs reachable through the hidden DU-bag feature.
std::shared_ptr<PatchProduct> CreatePatchProduct(const std::shared_ptr<InstallModel::IProduct>& baseProduct,
                                                 const std::shared_ptr<std::vector<RevisionedID>>& dus);

/// (source folder in the media, destination revision folder in the cache), both ending in '\'.
using DUToInline = std::pair<std::wstring, std::wstring>;

/// Pairs every DU or product folder of `vunitFolder` with the cached revision folder of the
/// same id and revision under `installRoot` when its variant (a decimal number; a text that
/// does not parse counts as 0) is higher than the cached one's. Entries that are neither, are
/// not cached, or whose id or revision would leave the cache folder (logged) are passed over.
/// False when the vunit folder cannot be listed.
[[nodiscard]] bool GetDUsToInline(const std::wstring& vunitFolder, const std::wstring& installRoot,
                                  std::vector<DUToInline>& result,
                                  const std::shared_ptr<IInstallModelManager>& modelManager);

/// Overlays the files of `source` onto the cached folder `destination` (files of the same
/// name are replaced, others stay) and makes the model manager read it again. False, with an
/// Error line, when the destination is in use by another process, a backup cannot be made,
/// or the overlay fails; the destination then holds its previous content.
[[nodiscard]] bool OverlayDU(const std::wstring& source, const std::wstring& destination, const std::wstring& installRoot,
                             const std::shared_ptr<IInstallModelManager>& modelManager);

}  // namespace PatchUtil
