// ProcessedInstallStateCalculation.cpp — GetProcessedInstallState and the revisioned install
// state calculator it drives.
//
// Phases of one calculation, in order: (1) collect the install entries' product DUs, patch
// revisions and language-pack DUs; (2) when the finalisation cache applies and can be trusted,
// build the result from it and stop; (3) lift product DUs to patch revisions; (4) collect the
// feature DUs with their dependencies; (5) stop with an empty result when nothing is wanted;
// (6) finalise; (7) write the cache in write mode; (8) build the result.
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>

#include "state/DUFinalizationInfo.h"
#include "state/ProcessedInstallState.h"
#include "state/RevisionFinalization.h"

#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/core/transaction/PatchUtil.h>
#include <zavrel/core/util/ScopedTimer.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <utility>

namespace {

using RevisionedIdSet = std::set<RevisionedID>;
using CalculationResult = std::pair<std::shared_ptr<InstallModel::DUMapIndex>, std::shared_ptr<RevisionedIdSet>>;
using InstallEntryMap = std::map<InstallEntry, InstallEntryProductInfo>;

// Locale text that marks a core DU or product. The code below takes a DU or product with a
// different locale for part of a language pack.
const std::wstring kCore = LangPackUtil::CoreProductTypeName;

/// The state a calculation reads, answering each DU's holdings and folder from what it asked
/// the state before: a calculation asks for every DU's holdings and folder several times (once
/// in each install entry's walk, when settling it, for the result), and a stacked migration
/// state walks every layer and copies its list for each answer. The state does not change
/// while a calculation runs; the answers are the source's own.
class CalculationState final : public IInstallState {
public:
    // Shares ownership of the source, so the source lives at least as long as this object.
    explicit CalculationState(std::shared_ptr<IInstallState> source) : source_(std::move(source)) {}

    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        return source_->GetEnabledInstallEntries();
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override {
        return source_->GetDisabledInstallEntries();
    }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& id) const override {
        return source_->GetInstances(id);
    }
    // One try_emplace does both the lookup and the reservation of the slot. Whether the source is
    // asked depends on `added`, not on the kept value, so a null answer is remembered as well.
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override {
        const auto [kept, added] = holdings_.try_emplace(du.w_str());
        if (added) kept->second = source_->GetInstallEntryDUHaveInfos(du);
        return kept->second;
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& id) const override {
        return source_->GetDUsForInstallEntry(id);
    }
    // An empty folder is kept like a found one, so a DU without a folder costs one query of the
    // source too.
    std::wstring GetDUFolder(const RevisionedID& du) const override {
        const auto [kept, added] = folders_.try_emplace(du.w_str());
        if (added) kept->second = source_->GetDUFolder(du);
        return kept->second;
    }
    std::vector<std::wstring> GetInstalledProducts() const override { return source_->GetInstalledProducts(); }

private:
    std::shared_ptr<IInstallState> source_;
    // Mutable because the const queries fill both maps. There is no lock, so one object must not
    // be queried from several threads at once.
    mutable std::unordered_map<std::wstring, std::shared_ptr<const DUHaveInfoList>> holdings_;  // by resolved id text
    mutable std::unordered_map<std::wstring, std::wstring> folders_;                           // by revisioned id text
};

/// Phase 1 for one install entry.
void CollectInstallStateData(const InstallEntry& entry, FinalizationContext& calc, InstallEntryMap& entries) {
    // An entry without a product model contributes nothing: no finalised product DU, no patch
    // revisions, no language-pack DUs and no place in `entries`.
    const InstallEntryProductInfo info = GetInstallEntryProductInfo(entry, calc.installState, calc.modelManager);
    if (!info.productModel) return;
    const RefContext productContext(info.productDuId.GetRefID(), CheckedObjectModel(info.productDuId.ObjectModel()));
    // Product DUs go straight into the finalised map without passing through the working set.
    // Phase 3 may still raise their revision.
    calc.finalized[productContext] = DUFinalizationEntry{{entry.id}, {info.productDuId, info.productDuFolder}};

    switch (entry.type) {
        case InstallEntryType::Patch: {
            entries[entry] = info;
            auto dus = calc.installState->GetDUsForInstallEntry(entry.id);
            // When the patch product has patch instances, the DU list is narrowed to what the
            // enabled ones refer to. Without such instances all DUs of the entry count.
            const auto patchInstances = PatchUtil::GetPatchInstances(info.productModel);
            if (!patchInstances->empty()) {
                const auto enabled = calc.installState->GetInstances(entry.id);
                auto kept = std::make_shared<std::vector<std::shared_ptr<IInstance>>>();
                for (const auto& instance : *patchInstances) {
                    if (std::find(enabled->begin(), enabled->end(), instance->getId()) != enabled->end()) {
                        kept->push_back(instance);
                    }
                }
                dus = InstallStateUtil::ResolveProductDURefs(dus, kept, entry.id);
            }
            for (const RevisionedID& du : *dus) {
                const ResolvedID resolved = du.GetResolvedID();
                // Keeps the highest revision per resolved id, compared number by number: if 1.2.9
                // is stored and 1.2.10 arrives, 10 beats 9 and the new one replaces it. On a tie
                // the first stays.
                const auto stored = calc.patchRevisions.find(resolved);
                if (stored == calc.patchRevisions.end()) {
                    calc.patchRevisions.emplace(resolved, du);
                } else if (CompareRevisionParts(du, stored->second) > 0) {
                    stored->second = du;
                }
                // Localized DUs from a patch compete in the same map as those from language-pack
                // products, so the finalisation later finds the higher of the two.
                if (resolved.Locale() != kCore) AddLocalizedDuToLPDuMap(du, calc.lpDuMap);
            }
            break;
        }
        case InstallEntryType::Product: {
            const std::wstring locale = entry.productDU.Locale();
            if (locale == kCore) {
                // Core products and patches are the entries whose feature trees phase 4 walks. A
                // language-pack product is left out of `entries`, and its DUs come in later, when
                // their core DU is finalised.
                entries[entry] = info;
                break;
            }
            // A language-pack product: its DUs belong to the core product's DUs.
            calc.lpLocaleMap[LangPackUtil::GetCoreID(ResolvedID(entry.id)).w_str()].insert(locale);
            const auto dus = calc.installState->GetDUsForInstallEntry(entry.id);
            for (const RevisionedID& du : *dus) {
                // A DU of the wrong locale is logged and passed over, and the rest of the pack is
                // still recorded.
                if (du.Locale() != locale) {
                    InstallLog::Error("CollectInstallStateData(): localized du with locale != expected locale.");
                    InstallLog::Error(L"LP du: " + du.Locale() + L"  product locale: " + locale);
                    continue;
                }
                AddLocalizedDuToLPDuMap(du, calc.lpDuMap);
            }
            break;
        }
        default: InstallLog::Error("CollectInstallStateData(): unknown InstallEntry type.");
    }
}

/// Phase 8: the DU index and the revisioned id set of the finalised map.
template <typename DUModelOf>
CalculationResult BuildResult(const DUFinalizationInfoMap& finalized, IInstallModelManager& modelManager,
                              DUModelOf duModelOf, bool checkDuplicates) {
    auto index = std::make_shared<InstallModel::DUMapIndex>();
    auto revisions = std::make_shared<RevisionedIdSet>();
    std::map<ResolvedID, RevisionedIdSet> byResolvedId;
    for (const auto& [context, entry] : finalized) {
        // An entry without a folder appears in neither the index nor the revision set.
        const auto& [revision, folder] = entry.finalizationInfo;
        if (folder.empty()) continue;
        index->setDURootFolder(revision, folder);
        // A product DU's folder gives a product model instead of a DU model. Such a DU keeps its
        // root folder and its place in the revision set, but adds no DU to the index. With neither
        // model it is logged and left out of the set.
        if (const auto model = duModelOf(folder)) {
            index->addDU(model);
        } else if (!modelManager.GetProductModel(folder)) {
            InstallLog::Error(L"Could not get duModel from folder: " + folder);
            continue;
        }
        revisions->insert(revision);
        // Grouping in sets lets one neutral DU that was finalised for both the 32-bit and the
        // 64-bit context count once. Two different revisions of the same resolved id give a set of
        // size 2 and are reported below.
        byResolvedId[revision.GetResolvedID()].insert(revision);
    }
    if (checkDuplicates) {
        bool duplicatesDetected = false;
        for (const auto& [resolved, ids] : byResolvedId) {
            if (ids.size() < 2) continue;
            duplicatesDetected = true;
            InstallLog::Error(L"Duplicate revisioned ids for resolved id: " + resolved.w_str());
            for (const auto& id : ids) InstallLog::Error(L"  Revisioned id: " + id.w_str());
        }
        // Asserted after the loop, so that the log names all duplicates and not just the first.
        INSTALL_ASSERT_MSG(!duplicatesDetected,
                           L"Programming error: duplicate resolved ids detected in processed install state.  Aborting...");
    }
    return {index, revisions};
}

/// Phase 2: true when the installed products are exactly the core and patch entries.
bool CacheMatchesEntries(const IInstallState& state, const InstallEntryMap& entries) {
    const std::vector<std::wstring> products = state.GetInstalledProducts();
    // A state that lists no installed products cannot confirm the cache, so the full calculation
    // runs.
    if (products.empty()) return false;
    for (const auto& product : products) {
        // The counts must agree before the ids are compared: two installed products against three
        // entries fail at the first product.
        if (products.size() != entries.size()) return false;
        // Products are listed with their revision, while entry ids are compared without one, so
        // the revision is dropped first.
        const std::wstring id = RevisionedID(product).GetResolvedID().w_str();
        const bool known = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first.id == id; });
        if (!known) return false;
    }
    return true;
}

/// Phase 3: a patch revision above a product DU's, own or neutral, replaces it.
void LiftProductDUsToPatchRevisions(FinalizationContext& calc) {
    for (auto& [context, entry] : calc.finalized) {
        const RevisionedID& current = entry.finalizationInfo.first;
        // Stays empty while no patch revision is above the current one, and then the entry is left
        // as it is.
        RevisionedID best;
        const auto own = calc.patchRevisions.find(ResolvedID(context.refId, ObjectModel::ToSuffix(context.objectModel)));
        if (own != calc.patchRevisions.end() && CompareRevisionParts(own->second, current) > 0) {
            best = own->second;
        }
        const auto neutral = calc.patchRevisions.find(ResolvedID(context.refId, L"nu"));
        if (neutral != calc.patchRevisions.end() && CompareRevisionParts(neutral->second, current) > 0) {
            // The neutral revision must also beat an own one already chosen. With a current 1.0.5,
            // an own patch at 1.0.7 and a neutral one at 1.0.6, the result is 1.0.7; a neutral
            // 1.0.8 would win. On a tie the own object model is kept.
            const RevisionedID& against = best.IsEmpty() ? current : best;
            if (CompareRevisionParts(neutral->second, against) > 0) best = neutral->second;
        }
        // The folder belongs to the revision, so both are replaced together. `current` refers into
        // the pair overwritten here and must not be read after this line. The referring install
        // entries stay.
        if (!best.IsEmpty()) entry.finalizationInfo = {best, calc.installState->GetDUFolder(best)};
    }
}

CalculationResult CalculateRevisionedInstallState(const std::shared_ptr<InstallEntryList>& installEntries,
                                                  const std::shared_ptr<IInstallState>& installState,
                                                  const std::shared_ptr<IInstallModelManager>& modelManager,
                                                  bool logDetails, int finalizationCacheMode,
                                                  const std::wstring& logsFolderPath) {
    FinalizationContext calc;
    // The steps below query the state through this remembering wrapper. The cache check and the
    // final result use the caller's own state.
    calc.installState = std::make_shared<CalculationState>(installState);
    calc.modelManager = modelManager;
    calc.missingDUWarnings = std::make_shared<std::set<std::wstring>>();
    calc.logDetails = logDetails;

    InstallEntryMap entries;
    // Phase 1 must finish for all entries before references are resolved, because a patch entry
    // late in the list can raise the revision that an earlier entry's reference stands for.
    for (const auto& entry : *installEntries) CollectInstallStateData(entry, calc, entries);

    // With detailed logging the calculation runs in full, since a cached result would pass over
    // the steps that write those details.
    if (finalizationCacheMode == ReadFinalizationCache && !logDetails && !logsFolderPath.empty() &&
        CacheMatchesEntries(*installState, entries)) {
        InstallLog::Info(L"Du finalization info is being read from the XML file. ");
        const std::clock_t started = std::clock();
        if (auto cached = ReadDUFinalizationInfo(logsFolderPath)) {
            // Models are looked up directly in the model manager here, and the duplicate check is
            // off because the finalisation has not run.
            CalculationResult result = BuildResult(
                *cached, *modelManager, [&](const std::wstring& folder) { return modelManager->GetDUModel(folder, true); },
                false);
            // The figure is a difference of std::clock values, that is CPU clock ticks and not
            // milliseconds.
            InstallLog::Info("Reading XML and creating Info out of it took " + std::to_string(std::clock() - started) +
                             "clocks of CPU");
            return result;
        }
        // A cache that cannot be trusted as a whole is as good as none.
    }

    LiftProductDUsToPatchRevisions(calc);

    for (const auto& [entry, info] : entries) {
        // A new visited set for each entry, because the same reference can resolve to another
        // revision in another entry. The last argument turns on the check for enabled instances,
        // which applies to products and not to patches.
        VisitedContexts visited;
        CollecteFeatureDUs(info.productModel->getRootFeature(), entry.id, visited, calc,
                           entry.type == InstallEntryType::Product);
    }

    // The collected set is moved out, so that the finalisation works on its own set while walks
    // can still write to the one in `calc`. The clear gives the moved-from map a known state.
    WorkingSet workingSet = std::move(calc.revisionIndex.workingSet);
    calc.revisionIndex.workingSet.clear();
    // Product DUs already in the finalised map are not reported in this case: the result is an
    // empty index and an empty set, not null.
    if (workingSet.empty()) return {std::make_shared<InstallModel::DUMapIndex>(), std::make_shared<RevisionedIdSet>()};

    // Throws when the working set cannot be settled, so no cache is written and no result built
    // from a half-finished map.
    FinalizeWorkingSet(workingSet, calc);

    if (!calc.finalized.empty() && finalizationCacheMode == WriteFinalizationCache) {
        INSTALL_ASSERT_MSG(logsFolderPath != L"", L"Log folder is missing.Please contact the Administrator!");
        WriteDUFinalizationInfo(calc.finalized, logsFolderPath);
    }
    return BuildResult(
        calc.finalized, *modelManager, [&](const std::wstring& folder) { return calc.DUModel(folder); }, true);
}

}  // namespace

// Returns null when an enabled entry has an oem value or a type other than product and patch, so
// callers must check the result. One such entry stops the whole calculation. Exceptions from the
// finalisation pass through to the caller.
std::shared_ptr<IProcessedInstallState> GetProcessedInstallState(std::shared_ptr<IInstallState> installState,
                                                                 std::shared_ptr<IInstallModelManager> modelManager,
                                                                 bool logDetails, int finalizationCacheMode,
                                                                 std::wstring logsFolderPath) {
    INSTALL_ASSERT(installState);
    InstallLog::Info("Calculating processed install state...");
    ScopedTimer timer(L"GetProcessedInstallState");

    auto entries = std::make_shared<InstallEntryList>();
    const auto enabled = installState->GetEnabledInstallEntries();
    for (const auto& entry : *enabled) {
        if (!entry.oem.empty()) {
            InstallLog::Error("Can't process oem installs yet.");
            return nullptr;
        }
        if (entry.type != InstallEntryType::Product && entry.type != InstallEntryType::Patch) {
            InstallLog::Error("Unknown InstallEntryType.");
            return nullptr;
        }
        entries->push_back(entry);
    }
    auto [index, revisions] = CalculateRevisionedInstallState(entries, installState, modelManager, logDetails,
                                                               finalizationCacheMode, logsFolderPath);
    // The result holds the caller's state and not the remembering wrapper, which ended with the
    // calculation. The moves are possible because the calculation took both pointers by reference
    // and has returned.
    return std::make_shared<ProcessedInstallState>(std::move(installState), std::move(revisions), std::move(index),
                                                   std::move(modelManager));
}
