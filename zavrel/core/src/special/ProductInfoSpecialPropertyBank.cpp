// ProductInfoSpecialPropertyBank.cpp — the product's installed and planned state as special
// properties, and the two target-state providers.
#include <zavrel/core/special/ProductInfoSpecialPropertyBank.h>

#include <zavrel/core/model/DUID.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/Property.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/core/state/IFeatureInfo.h>

#include "ReadOnlySpecialPropertyBank.h"
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace {

// Answers ids such as "$product.id" or "$du$<id>$action" with values computed on demand from the
// product, its installed state and its planned state. The bank lower-cases the id, cuts out the
// variable middle part and hands it to the helper for that kind of question. Installed-state
// questions are read straight from the current state, while "$action" and "$isrequired" need a
// planned transaction, built through a target-state provider and cached under the key of the
// present feature selection. The providers either hand back a ready target state or compute one
// from the feature tree. The create functions at the end return both kinds of object through their
// interfaces.
const wchar_t kNoCurrentState[] = L"Trying to query currentinstallstate-based special property in 1st or 3rd sequence.";
const wchar_t kNoCurrentStateForAction[] =
    L"Trying to query CurrentInstallState-based special property in 1st or 3rd sequence.";

/// "$debug" of the install data's bank with specials, read as a boolean.
bool debugFlag(const std::shared_ptr<InstallData>& installData) {
    if (!installData) return false;
    return StringUtil::IsTrue(installData->GetPropBankWithSpecials()->getValue(L"$debug"));
}

std::wstring featureIdOf(IFeatureInfo& feature) {
    const auto id = feature.GetId();
    return id ? *id : std::wstring();
}

/// The revision of the first id of the list whose resolved id has the given text; "" when
/// none matches.
std::wstring FindRevision(const std::shared_ptr<const RevisionedIDList>& duList, const ResolvedID& du) {
    INSTALL_ASSERT(duList);
    const std::wstring wanted = du.w_str();
    for (const RevisionedID& id : *duList) {
        if (id.GetResolvedID().w_str() != wanted) continue;
        const std::wstring duRevision = id.Revision();
        // An empty revision means "not in the list" to GetDUAction, so a matching id without one
        // is stopped here instead of being taken for an absent DU.
        INSTALL_ASSERT(!duRevision.empty());
        return duRevision;
    }
    return std::wstring();
}

class SimpleTargetProvider final : public ITargetProcessedInstallStateProvider {
public:
    explicit SimpleTargetProvider(std::shared_ptr<IProcessedInstallState> target) : target_(std::move(target)) {}
    std::shared_ptr<IProcessedInstallState> GetTargetProcessedInstallState() override { return target_; }

private:
    std::shared_ptr<IProcessedInstallState> target_;
};

// Computes the target state afresh on each call and keeps no result.
// ProductInfoSpecialPropertyBank limits the cost by asking only when its cache has no entry for
// the present selection.
class TargetFromFeatureInfoProvider final : public ITargetProcessedInstallStateProvider {
public:
    TargetFromFeatureInfoProvider(std::shared_ptr<InstallModel::IProduct> product, std::shared_ptr<IFeatureInfo> root,
                                  std::shared_ptr<IInstallState> current, std::wstring duSourceFolder,
                                  std::shared_ptr<InstallData> installData,
                                  std::shared_ptr<IInstallModelManager> modelManager,
                                  std::shared_ptr<IInstallStateCalculations> calculations)
        : product_(std::move(product)), root_(std::move(root)), current_(std::move(current)),
          duSourceFolder_(std::move(duSourceFolder)), installData_(std::move(installData)),
          modelManager_(std::move(modelManager)), calculations_(std::move(calculations)) {
        INSTALL_ASSERT(calculations_);
    }

    std::shared_ptr<IProcessedInstallState> GetTargetProcessedInstallState() override {
        // The install data may already be gone: the calculations then get a null pointer, the
        // bootstrapper folder is empty and the debug flag is false.
        const std::shared_ptr<InstallData> installData = installData_.lock();
        const auto langPacks = calculations_->GetSelectedLangPacks(installData);
        const std::wstring bootstrapperFolder = installData ? installData->GetBootstrapperFolder() : std::wstring();
        const auto target = calculations_->CalculateTargetInstallState(current_, product_, duSourceFolder_, root_,
                                                                       bootstrapperFolder, langPacks, modelManager_);
        return calculations_->GetProcessedInstallState(target, modelManager_, debugFlag(installData));
    }

private:
    std::shared_ptr<InstallModel::IProduct> product_;
    std::shared_ptr<IFeatureInfo> root_;
    std::shared_ptr<IInstallState> current_;
    std::wstring duSourceFolder_;
    // Not owned: the install data holds the bank chain that holds this provider.
    std::weak_ptr<InstallData> installData_;
    std::shared_ptr<IInstallModelManager> modelManager_;
    std::shared_ptr<IInstallStateCalculations> calculations_;
};

/// Invariants: `features_` keys are Unicode-lower-cased feature ids; the caches hold one
/// entry per selection key and are only ever added to.
class ProductInfoSpecialPropertyBank final : public ReadOnlySpecialPropertyBank<> {
public:
    ProductInfoSpecialPropertyBank(std::shared_ptr<InstallModel::IProduct> product, std::shared_ptr<IFeatureInfo> root,
                                   const RequiredDUFolderMap& requiredDUs,
                                   std::shared_ptr<IProcessedInstallState> currentState,
                                   std::shared_ptr<ITargetProcessedInstallStateProvider> targetProvider,
                                   std::shared_ptr<InstallData> installData,
                                   std::shared_ptr<IInstallModelManager> modelManager,
                                   std::shared_ptr<IInstallStateCalculations> calculations)
        : ReadOnlySpecialPropertyBank(L"ProductInfoSpecialPropertyBank"), root_(std::move(root)),
          product_(std::move(product)), requiredDUs_(requiredDUs),
          current_(std::move(currentState)), targetProvider_(std::move(targetProvider)),
          installData_(std::move(installData)), modelManager_(std::move(modelManager)),
          calculations_(std::move(calculations)) {
        INSTALL_ASSERT(product_);
        INSTALL_ASSERT(targetProvider_);
        INSTALL_ASSERT(calculations_);
        // Indexes the whole tree once. The index shares the feature objects, so instanceInstalling
        // asks them for their state at the time of the query, but features added to the tree later
        // would not be found.
        if (root_) addFeature(root_);
        InstallLog::Info(current_ ? "Creating product info special property bank for ui sequence with solid current "
                                    "install state object."
                                  : "Creating product info special property bank for ui sequence with null current "
                                    "install state object.");
    }

    // Patterns are tested on the lower-cased id, so the captured middle part is lower-case too:
    // "$DU$Abc$Action" passes "abc" to duAction. The returned property carries the id as the
    // caller wrote it.
    std::shared_ptr<Property> getProperty(const std::wstring& id) override {
        const std::wstring m = PocoWrapper::toLower(id);
        const auto infix = [&m](const wchar_t* prefix, const wchar_t* suffix) {
            return StringUtil::GetInfix(m, prefix, suffix);
        };
        // Stays unset when no pattern applies or the answer cannot be given, and the result is
        // then null. A helper that returns "" yields a property with an empty value instead;
        // getValue of the base class gives "" for both.
        std::optional<std::wstring> value;

        if (m == L"$product.id") value = product_->getId().w_str();
        // The infix is tested before haveCurrent, so the error is logged only when the id really
        // needs the current state. The other checks that use haveCurrent keep this order.
        if (const std::wstring x = infix(L"$product$", L"$installedversion"); !x.empty() && haveCurrent(kNoCurrentState)) {
            value = installedVersion(x);
        }
        if (const std::wstring i = infix(L"$instance$", L"$installed"); !i.empty() && haveCurrent(kNoCurrentState)) {
            value = instanceInstalled(i);
        }
        if (const std::wstring i = infix(L"$instance$", L"$installing"); !i.empty()) {
            if (auto word = instanceInstalling(i)) value = std::move(word);
        }
        if (const std::wstring d = infix(L"$du$", L"$dir-required"); !d.empty()) {
            const auto it = requiredDUs_.find(ResolvedID(d));
            if (it == requiredDUs_.end()) InstallLog::Error(L"ProductInfoSpecialPropertyBank: No required du with resolved id: " + d);
            else value = it->second;
        }
        if (const std::wstring d = infix(L"$du$", L"$installedrevision"); !d.empty() && haveCurrent(kNoCurrentState)) {
            value = installedRevision(d);
        }
        if (const std::wstring d = infix(L"$du$", L"$action"); !d.empty() && haveCurrent(kNoCurrentStateForAction)) {
            value = duAction(d);
        }
        if (const std::wstring n = infix(L"$property$", L"$isrequired"); !n.empty() && haveCurrent(kNoCurrentState)) {
            value = propertyIsRequired(n);
        }
        if (!value) return nullptr;
        return std::make_shared<Property>(id, *value);
    }

    std::shared_ptr<std::vector<std::wstring>> getPropertyIds() override {
        auto ids = std::make_shared<std::vector<std::wstring>>();
        for (const auto& entry : features_) {
            ids->push_back(L"$feature$" + entry.first + L"$installed");
            ids->push_back(L"$feature$" + entry.first + L"$installing");
        }
        for (const auto& entry : requiredDUs_) ids->push_back(L"$du$" + entry.first.w_str() + L"$dir-required");
        return ids;
    }

private:
    using Transaction = std::pair<std::shared_ptr<InstallDelta>, std::shared_ptr<IProcessedInstallState>>;

    // Walks the tree depth first, parent before children. Ids that differ only in case share a
    // key, and the feature visited last keeps the entry. The key must be made with the same
    // toLower that instanceInstalling uses for its lookup.
    void addFeature(const std::shared_ptr<IFeatureInfo>& feature) {
        features_[PocoWrapper::toLower(featureIdOf(*feature))] = feature;
        if (const auto children = feature->GetChildren()) {
            for (const auto& child : *children) addFeature(child);
        }
    }

    bool haveCurrent(const wchar_t* sentence) const {
        if (current_) return true;
        InstallLog::Error(std::wstring(sentence));
        return false;
    }

    // The first enabled entry whose resolved id matches decides. No match gives "", so the caller
    // still gets a property, with empty text.
    std::wstring installedVersion(const std::wstring& x) const {
        const auto installedEntries = current_->GetEnabledInstallEntries();
        INSTALL_ASSERT(installedEntries);
        for (const InstallEntry& entry : *installedEntries) {
            if (ResolvedID(entry.id).w_str() == x) return entry.productDU.Version();
        }
        return std::wstring();
    }

    // The id may name another product before its first dollar: "prod$inst" looks for instance
    // "inst" of product "prod", while plain "inst" is looked for in this bank's own product. An
    // empty product part, as in "$inst", gives "false" without a lookup.
    std::wstring instanceInstalled(std::wstring instanceId) const {
        std::wstring productId = product_->getId().GetResolvedID().w_str();
        if (const std::size_t dollar = instanceId.find(L'$'); dollar != std::wstring::npos) {
            productId = instanceId.substr(0, dollar);
            instanceId = instanceId.substr(dollar + 1);
            if (productId.find(L',') != std::wstring::npos) productId = RevisionedID(productId).GetResolvedID().w_str();
        }
        if (productId.empty()) return L"false";
        const auto instances = current_->GetInstances(productId);
        INSTALL_ASSERT(instances);
        // The id asked for was lower-cased by getProperty, so the stored names are brought to the
        // same case before the exact comparison.
        for (std::wstring& instance : *instances) PocoWrapper::toLowerInPlace(instance);
        return StringUtil::BoolToString(std::find(instances->begin(), instances->end(), instanceId) != instances->end());
    }

    // Goes from the instance id to a feature of the product model, from that feature's id to its
    // feature info, and reports the installing state as a word. When no feature stands for the
    // instance there is no value, and getProperty returns null. No current state is needed.
    std::optional<std::wstring> instanceInstalling(const std::wstring& instanceId) const {
        const auto feature = InstallModelHelper::FindFeatureByInstanceId(product_->getRootFeature(), instanceId);
        if (!feature) return std::nullopt;
        const std::wstring key = PocoWrapper::toLower(feature->getId());
        const auto it = features_.find(key);
        // The product model and the indexed feature tree must agree: a feature found in the model
        // but not in the index is logged with its key and then fails the assertion.
        if (it == features_.end()) InstallLog::Error(L"No feature with id: " + key);
        const std::shared_ptr<IFeatureInfo> featureInfo = it == features_.end() ? nullptr : it->second;
        INSTALL_ASSERT(featureInfo);
        switch (featureInfo->GetInstallingState(true)) {
            case InstallingState::NoChange: return std::wstring(L"nochange");
            case InstallingState::Install: return std::wstring(L"install");
            case InstallingState::Uninstall: return std::wstring(L"uninstall");
            case InstallingState::Unknown_Instance:
                InstallLog::Error("ProductInfoSpecialPropertyBank: Unknown instance. ");
                return std::wstring(L"unknown_instance");
            case InstallingState::Repair: return std::wstring(L"repair");
            case InstallingState::Patch: return std::wstring(L"patch");
        }
        // Reached when the state matches no case above; a newly added InstallingState value ends
        // here as "error" until it has its own case.
        InstallLog::Error("ProductInfoSpecialPropertyBank: Unknown installing state. ");
        return std::wstring(L"error");
    }

    std::wstring installedRevision(const std::wstring& du) const {
        if (const auto ids = current_->GetRevisionedDUIds()) {
            for (const RevisionedID& id : *ids) {
                if (id.GetResolvedID().w_str() == du) return id.Revision();
            }
        }
        return std::wstring();
    }

    // Looks the DU up in three lists, installed, to install and to uninstall, and lets GetDUAction
    // judge the three revisions. The current state must not be null; getProperty checks that
    // first.
    std::wstring duAction(const std::wstring& du) {
        const Transaction& transaction = transactionOfSelection();
        // FindRevision asserts its list, so a current state without ids is given an empty list,
        // which reads as "not installed".
        auto currentIds = std::make_shared<RevisionedIDList>();
        if (const auto ids = current_->GetRevisionedDUIds()) currentIds->assign(ids->begin(), ids->end());
        const ResolvedID id(du);
        return GetDUAction(FindRevision(currentIds, id), FindRevision(transaction.first->GetDUsToInstall(), id),
                           FindRevision(transaction.first->GetDUsToUninstall(), id));
    }

    // Gives "true" for a required property and "" both for one that is not required and for one
    // that cannot be found; only the last is logged. Unlike debugFlag, this needs live install
    // data, with a property resolver.
    std::wstring propertyIsRequired(const std::wstring& name) {
        const std::shared_ptr<InstallData> installData = installData_.lock();
        INSTALL_ASSERT(installData && installData->GetPropertyResolver());
        const std::wstring resolved = installData->GetPropertyResolver()->ResolvePropertyId(name, L"");
        if (resolved.empty()) {
            InstallLog::Error(L"Attempting to call $property$<property.id>$isRequired for a property that could not be found: " +
                              name);
            return std::wstring();
        }
        const std::set<std::wstring>& required = requiredPropertiesOfSelection();
        // The set is searched by exact text, so CollectRequiredPropertyIds has to deliver its ids
        // in ASCII lower case.
        return required.count(StringUtil::ToLowerAscii(resolved)) != 0 ? L"true" : L"";
    }

    // The key is taken anew on every query, so a selection with a new key gets its own transaction
    // and going back to an earlier one reuses the stored entry. The returned reference stays valid
    // when further entries are added, as std::map does not move its elements.
    const Transaction& transactionOfSelection() {
        const std::wstring key = calculations_->GetInstanceKey(root_);
        if (const auto it = transactions_.find(key); it != transactions_.end()) return it->second;
        // The delta is worked out against the target, so the target comes first, and both are
        // moved only into the new entry. If a step throws, nothing is stored and the next query
        // starts again.
        auto target = targetProvider_->GetTargetProcessedInstallState();
        auto delta = calculations_->GetInstallDelta(current_, target, root_, debugFlag(installData_.lock()), product_);
        INSTALL_ASSERT(delta);
        return transactions_.emplace(key, Transaction(std::move(delta), std::move(target))).first->second;
    }

    // Uses the same key as transactionOfSelection, so a first "$isrequired" query fills both maps
    // and a later "$action" query for that selection finds its transaction ready.
    const std::set<std::wstring>& requiredPropertiesOfSelection() {
        const std::wstring key = calculations_->GetInstanceKey(root_);
        if (const auto it = requiredProperties_.find(key); it != requiredProperties_.end()) return it->second;
        const Transaction& transaction = transactionOfSelection();
        const ObjectModel objectModel = ObjectModel::FromString(product_->getDefaultObjectModel());
        std::set<std::wstring> required = calculations_->CollectRequiredPropertyIds(
            transaction.first, current_, transaction.second, objectModel, modelManager_, installData_.lock(), product_);
        return requiredProperties_.emplace(key, std::move(required)).first->second;
    }

    std::map<std::wstring, std::shared_ptr<IFeatureInfo>> features_;
    std::map<std::wstring, std::set<std::wstring>> requiredProperties_;
    // The processed target is kept next to its delta because requiredPropertiesOfSelection passes
    // both on.
    std::map<std::wstring, Transaction> transactions_;
    std::shared_ptr<IFeatureInfo> root_;
    std::shared_ptr<InstallModel::IProduct> product_;
    RequiredDUFolderMap requiredDUs_;
    std::shared_ptr<IProcessedInstallState> current_;
    std::shared_ptr<ITargetProcessedInstallStateProvider> targetProvider_;
    // Not owned: the install data holds this bank in its special chain, and the driver keeps
    // the install data for the whole run.
    std::weak_ptr<InstallData> installData_;
    std::shared_ptr<IInstallModelManager> modelManager_;
    std::shared_ptr<IInstallStateCalculations> calculations_;
};

}  // namespace

// As duAction passes them, c is the installed revision, i the one to install and u the one to
// uninstall; "" means the DU is not in that list. With c and u both 2, an empty i gives
// "uninstall", 2 gives "repair", 3 gives "upgrade" and 1 gives "downgrade".
std::wstring GetDUAction(const std::wstring& c, const std::wstring& i, const std::wstring& u) {
    if (!u.empty()) {
        // Only what is installed can be removed, so a planned uninstall of an absent or different
        // revision is an error. The empty test comes first, which keeps an empty c away from
        // CompareRevisions.
        if (c.empty() || CompareRevisions(c, u) != 0) return L"error";
        if (i.empty()) return L"uninstall";
        const int order = CompareRevisions(i, u);
        if (order == 0) return L"repair";
        return order > 0 ? L"upgrade" : L"downgrade";
    }
    // Nothing is removed from here on. Without i the DU stays as it is, installed or not; with i,
    // a revision that is already installed is an error, because no uninstall is planned for it.
    if (i.empty()) return L"nochange";
    return c.empty() ? L"install" : L"error";
}

std::shared_ptr<ITargetProcessedInstallStateProvider> CreateSimpleTargetProcessedInstallStateProvider(
    const std::shared_ptr<IProcessedInstallState>& targetState) {
    return std::make_shared<SimpleTargetProvider>(targetState);
}

std::shared_ptr<ITargetProcessedInstallStateProvider> CreateTargetProcessedInstallStateFromFeatureInfoProvider(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
    const std::shared_ptr<IInstallState>& currentInstallState, const std::wstring& duSourceFolder,
    const std::shared_ptr<InstallData>& installData, const std::shared_ptr<IInstallModelManager>& modelManager,
    const std::shared_ptr<IInstallStateCalculations>& calculations) {
    return std::make_shared<TargetFromFeatureInfoProvider>(product, rootFeatureInfo, currentInstallState, duSourceFolder,
                                                           installData, modelManager, calculations);
}

// The map of required DUs is copied, so later changes to the caller's map are not seen. The
// install data is held weakly: once it is gone, "$isrequired" queries fail their assertion.
std::shared_ptr<IPropertyBank> CreateProductInfoSpecialPropertyBank(
    const std::shared_ptr<InstallModel::IProduct>& product, const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
    const RequiredDUFolderMap& requiredDUs, const std::shared_ptr<IProcessedInstallState>& currentState,
    const std::shared_ptr<ITargetProcessedInstallStateProvider>& targetProvider,
    const std::shared_ptr<InstallData>& installData, const std::shared_ptr<IInstallModelManager>& modelManager,
    const std::shared_ptr<IInstallStateCalculations>& calculations) {
    return std::make_shared<ProductInfoSpecialPropertyBank>(product, rootFeatureInfo, requiredDUs, currentState,
                                                            targetProvider, installData, modelManager, calculations);
}
