// InstallStateCalculations.cpp — the product-information bank's calculations over the real
// install-state and DU-ordering code.
#include <zavrel/core/sequence/InstallStateCalculations.h>

#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/properties/SelectedLangPacks.h>
#include <zavrel/core/sequence/DUOrdering.h>
#include <zavrel/core/sequence/SequenceDump.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/state/TargetInstallStateCalculator.h>
#include <zavrel/shared/InstallException.h>

namespace {

// Holds no state: each method hands its arguments on to the calculation code, so one instance can
// serve unrelated calls. Nulls are passed through unchecked except where a method asserts or
// dereferences.
class InstallStateCalculations final : public IInstallStateCalculations {
public:
    std::wstring GetInstanceKey(const std::shared_ptr<IFeatureInfo>& rootFeatureInfo) override {
        return TargetInstallStateCalculator::GetInstanceKey(rootFeatureInfo);
    }

    std::shared_ptr<InstallDelta> GetInstallDelta(const std::shared_ptr<IProcessedInstallState>& current,
                                                  const std::shared_ptr<IProcessedInstallState>& target,
                                                  const std::shared_ptr<IFeatureInfo>& rootFeatureInfo, bool debug,
                                                  const std::shared_ptr<InstallModel::IProduct>& product) override {
        return InstallCalculator::GetInstallDelta(current, target, rootFeatureInfo, debug, product);
    }

    std::set<std::wstring> CollectRequiredPropertyIds(const std::shared_ptr<InstallDelta>& delta,
                                                      const std::shared_ptr<IProcessedInstallState>& current,
                                                      const std::shared_ptr<IProcessedInstallState>& target,
                                                      ObjectModel objectModel,
                                                      const std::shared_ptr<IInstallModelManager>& modelManager,
                                                      const std::shared_ptr<InstallData>& installData,
                                                      const std::shared_ptr<InstallModel::IProduct>& product) override {
        // Checked before the sequences are calculated, because the uninstall visit below needs
        // this resolver and a missing one should stop the call before any work is done.
        INSTALL_ASSERT(installData && installData->GetBaseStatePropertyResolver());
        const RootSequences sequences = CalculateRootSequences(delta, current, target, objectModel, modelManager);
        std::set<std::wstring> ids;
        // Each sequence is visited with the resolver of its own side: the uninstall sequence with
        // that of the base state, the install sequence with one built from the target's DU index
        // and the product. Both visits add to the same set, so an id needed by both appears once.
        // `target` is dereferenced here and must not be null.
        SequenceDump::VisitSequenceElements(ids, sequences.uninstallSequence, installData->GetBaseStatePropertyResolver());
        SequenceDump::VisitSequenceElements(ids, sequences.installSequence,
                                            std::make_shared<PropertyResolver>(target->GetDUIndex(), product));
        return ids;
    }

    std::shared_ptr<std::set<std::wstring>> GetSelectedLangPacks(const std::shared_ptr<InstallData>& installData) override {
        const auto packs = LangPackUtil::GetSelectedLangPacks(installData);
        // Null stays null instead of becoming an empty set, so a caller can tell "no selection
        // available" from "nothing selected". Otherwise the packs are copied into a new set, which
        // drops duplicates and orders them, and changes to it do not reach the source.
        if (!packs) return nullptr;
        return std::make_shared<std::set<std::wstring>>(packs->begin(), packs->end());
    }

    std::shared_ptr<IInstallState> CalculateTargetInstallState(
        const std::shared_ptr<IInstallState>& current, const std::shared_ptr<InstallModel::IProduct>& product,
        const std::wstring& duSourceFolder, const std::shared_ptr<IFeatureInfo>& rootFeatureInfo,
        const std::wstring& bootstrapperFolder, const std::shared_ptr<std::set<std::wstring>>& langPacks,
        const std::shared_ptr<IInstallModelManager>& modelManager) override {
        return TargetInstallStateCalculator::CalculateTargetInstallState(current, product, duSourceFolder,
                                                                         rootFeatureInfo, bootstrapperFolder, langPacks,
                                                                         modelManager);
    }

    std::shared_ptr<IProcessedInstallState> GetProcessedInstallState(
        const std::shared_ptr<IInstallState>& state, const std::shared_ptr<IInstallModelManager>& modelManager,
        bool debug) override {
        // The leading `::` is needed: inside the class the plain name finds this method, which
        // hides the free function of the same name and does not take five arguments. The last two
        // arguments are fixed here, so callers of the interface cannot choose a finalization
        // cache.
        return ::GetProcessedInstallState(state, modelManager, debug, NoFinalizationCache, std::wstring());
    }
};

}  // namespace

// The class is local to this file, so this is how other code obtains one. Each call makes a new
// object.
std::shared_ptr<IInstallStateCalculations> CreateInstallStateCalculations() {
    return std::make_shared<InstallStateCalculations>();
}
