// PatchProductCheck.cpp — DUs of a componentized patch checked against its feature tree.
#include <zavrel/core/state/PatchProductCheck.h>

#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/transaction/PatchUtil.h>
#include <zavrel/shared/InstallLog.h>

#include <set>

namespace PatchUtil {

// Only reports: each DU of the product that neither the feature tree nor a patch instance refers
// to is logged, and the caller gets no result. The comparison ignores revisions.
void CheckProductDUsAgainstFeatures(const std::shared_ptr<InstallModel::IProduct>& product,
                                    const std::shared_ptr<std::vector<RevisionedID>>& dus,
                                    const std::shared_ptr<InstallModel::IDUIndex>& index) {
    InstallLog::Info("Checking DUs in product against DUs referenced from feature tree...");
    std::set<ResolvedID> referenced;
    auto required = std::make_shared<DUSet>();
    // Without a root feature only the references of the patch instances count.
    if (const auto root = product->getRootFeature()) InstallModelHelper::CollectRequiredDUsOfFeature(required, root, index);
    for (const auto& du : *required) referenced.insert(du.GetResolvedID());
    const auto productDUs = dus ? dus : std::make_shared<std::vector<RevisionedID>>();
    // The entry is built just for its id, which ResolveProductDURefs() puts into its error
    // messages.
    const auto entry = InstallStateMigrator::MakeProductInstallEntry(*product);
    const auto patched = InstallStateUtil::ResolveProductDURefs(productDUs, GetPatchInstances(product), entry.id);
    for (const auto& du : *patched) referenced.insert(du.GetResolvedID());

    std::set<ResolvedID> inProduct;
    for (const auto& du : *productDUs) inProduct.insert(du.GetResolvedID());
    const ResolvedID own = product->getId().GetResolvedID();
    for (const auto& du : inProduct) {
        // The product's own DU is not expected in its feature tree.
        if (du == own) continue;
        // A localized DU is judged by its core form if the product contains that form: X "de"
        // passes when X "core" is referenced. Without a core form in the product, the localized DU
        // must be referenced itself.
        ResolvedID key = du;
        if (du.Locale() != L"core") {
            const ResolvedID core = LangPackUtil::GetCoreID(du);
            if (inProduct.count(core) != 0) key = core;
        }
        if (referenced.count(key) != 0) continue;
        // An unchanged key means that the DU itself was looked up, so the hint about core forms
        // would not apply.
        if (key == du) {
            InstallLog::Error(L"DU in product isn't referenced from the feature tree: " + du.w_str());
        } else {
            InstallLog::Error(L"DU in product (or the core form, for this localized DU) isn't referenced from the feature tree: " +
                              du.w_str());
            InstallLog::Error("  Note that for componentized patches localized DUs are automatically included when the "
                              "core DU is referenced.");
        }
    }
    InstallLog::Info("Done checking DUs in product against DUs referenced from feature tree.");
}

}  // namespace PatchUtil
