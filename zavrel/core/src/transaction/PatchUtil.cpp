// PatchUtil.cpp — patch instances and revision order.
#include <zavrel/core/transaction/PatchUtil.h>

#include <zavrel/core/model/InstallModelHelper.h>

namespace PatchUtil {

std::shared_ptr<std::vector<std::shared_ptr<IInstance>>> GetPatchInstances(
    const std::shared_ptr<InstallModel::IProduct>& product) {
    auto result = std::make_shared<std::vector<std::shared_ptr<IInstance>>>();
    const auto root = product ? product->getRootFeature() : nullptr;
    if (!root) return result;
    const auto instances = InstallModelHelper::GetFeatureInstances(root);
    for (const auto& instance : *instances) {
        if (instance && instance->getInstallType() == InstanceInstallType::Patch) result->push_back(instance);
    }
    return result;
}

RefID GetCoreRefID(const ResolvedID& id) { return RefID(id.CoreID(), id.Version(), L"core"); }

bool RevisionGreater(const RevisionedID& a, const RevisionedID& b) { return CompareRevisions(a.Revision(), b.Revision()) > 0; }

}  // namespace PatchUtil
