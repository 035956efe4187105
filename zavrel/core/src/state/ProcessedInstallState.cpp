// ProcessedInstallState.cpp — the processed install state object, DU reference resolution in
// install entries and the language-pack DU map.
#include "state/ProcessedInstallState.h"

#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/state/InstallStateUtil.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

namespace {

/// The next dotted part of `text` from `position` as a number; false for a part that is not
/// plain digits or may not fit an int (the general comparison handles those).
bool TakeNumber(std::wstring_view text, std::size_t& position, long long& value) {
    // On success the position is left behind the dot: reading "12.5" from 0 gives 12 and position
    // 3. An empty part, or a position at the end of the text, gives 0 and still succeeds.
    value = 0;
    const std::size_t start = position;
    while (position < text.size() && text[position] != L'.') {
        const wchar_t c = text[position];
        // Nine digits are accepted and a tenth is refused, so the largest value is 999999999.
        if (c < L'0' || c > L'9' || position - start >= 9) return false;
        value = value * 10 + (c - L'0');
        ++position;
    }
    if (position < text.size()) ++position;  // the dot
    return true;
}

}  // namespace

// Compares part by part as numbers, so 1.10 is above 1.9 because 10 is greater than 9. Parts that
// one side lacks read as 0, which makes 1.2 and 1.2.0 equal.
int CompareRevisionParts(const RevisionedID& a, const RevisionedID& b) {
    const std::wstring_view textA = a.RevisionView();
    const std::wstring_view textB = b.RevisionView();
    std::size_t positionA = 0;
    std::size_t positionB = 0;
    while (positionA < textA.size() || positionB < textB.size()) {
        long long valueA = 0;
        long long valueB = 0;
        if (!TakeNumber(textA, positionA, valueA) || !TakeNumber(textB, positionB, valueB)) {
            // The general comparison starts again from the whole revisions, so the parts already
            // read do not matter.
            return CompareRevisions(a.Revision(), b.Revision());
        }
        if (valueA != valueB) return valueA < valueB ? -1 : 1;
    }
    return 0;
}

ProcessedInstallState::ProcessedInstallState(std::shared_ptr<IInstallState> installState,
                                             std::shared_ptr<std::set<RevisionedID>> revisionedDUIds,
                                             std::shared_ptr<InstallModel::IDUIndex> duIndex,
                                             std::shared_ptr<IInstallModelManager> installModelManager)
    : installState_(std::move(installState)),
      revisionedDUIds_(std::move(revisionedDUIds)),
      duIndex_(std::move(duIndex)),
      installModelManager_(std::move(installModelManager)) {
    // The member is checked and not the parameter, which has been moved from and is null by now.
    INSTALL_ASSERT(installModelManager_);
}

// The getters from here to GetDUFolder() pass straight through to the wrapped state, so they show
// whatever it currently returns.
std::shared_ptr<InstallEntryList> ProcessedInstallState::GetEnabledInstallEntries() const {
    return installState_->GetEnabledInstallEntries();
}

std::shared_ptr<InstallEntryList> ProcessedInstallState::GetDisabledInstallEntries() const {
    return installState_->GetDisabledInstallEntries();
}

std::shared_ptr<std::vector<std::wstring>> ProcessedInstallState::GetInstances(const std::wstring& installEntryId) const {
    return installState_->GetInstances(installEntryId);
}

std::shared_ptr<const DUHaveInfoList> ProcessedInstallState::GetInstallEntryDUHaveInfos(const ResolvedID& du) const {
    return installState_->GetInstallEntryDUHaveInfos(du);
}

std::shared_ptr<std::vector<RevisionedID>> ProcessedInstallState::GetDUsForInstallEntry(
    const std::wstring& installEntryId) const {
    return installState_->GetDUsForInstallEntry(installEntryId);
}

std::wstring ProcessedInstallState::GetDUFolder(const RevisionedID& du) const { return installState_->GetDUFolder(du); }

std::vector<std::wstring> ProcessedInstallState::GetInstalledProducts() const { return {}; }

// Hands out a copy, so a caller may change the set without affecting this object. The DU index
// below is shared instead.
std::shared_ptr<std::set<RevisionedID>> ProcessedInstallState::GetRevisionedDUIds() const {
    return std::make_shared<std::set<RevisionedID>>(*revisionedDUIds_);
}

std::shared_ptr<InstallModel::IDUIndex> ProcessedInstallState::GetDUIndex() const { return duIndex_; }

// Swaps 32 and 64 and keeps the reference. Callers must rule out other object models, including
// the neutral one, beforehand.
RefContext GetOppositeObjectModelRefContext(const RefContext& context) {
    switch (context.objectModel) {
        case ObjectModel::_32: return {context.refId, ObjectModel::_64};
        case ObjectModel::_64: return {context.refId, ObjectModel::_32};
        default:
            INSTALL_ASSERT_MSG(false, L"GetOppositeObjectModelRefContext(): Can't handle ref object model which isn't 32 or 64.");
    }
    return {context.refId, ObjectModel::nu};
}

// Checks the text before converting it, so an unknown object model ends in a
// ProcessedInstallStateException that callers can catch.
ObjectModel CheckedObjectModel(const std::wstring& text) {
    if (!ObjectModel::isValidObjectModelString(text)) {
        InstallLog::Error(L"ObjectModel::FromString(): Unknown object model string:" + text);
        throw ProcessedInstallStateException();
    }
    return ObjectModel::FromString(text);
}

// Fills the result in steps, each needing the one before: revision, folder, model. The first
// failure is logged and the partly filled result returned, so a caller must check the product
// model before using it. The entry id is set in any case. Contradictory rows still throw from the
// revision lookup.
InstallEntryProductInfo GetInstallEntryProductInfo(const InstallEntry& entry, const std::shared_ptr<IInstallState>& state,
                                                   const std::shared_ptr<IInstallModelManager>& modelManager) {
    InstallEntryProductInfo info;
    info.installEntryId = entry.id;
    info.productDuId =
        InstallStateUtil::GetInstallEntryProductRevisionedId(state, entry.productDU, modelManager, false, false, L"");
    if (info.productDuId.IsEmpty()) {
        InstallLog::Error(L"Missing product du: " + entry.productDU.w_str());
        return info;
    }
    info.productDuFolder = state->GetDUFolder(info.productDuId);
    if (info.productDuFolder.empty()) {
        InstallLog::Error(L"No DUFolder for product du: " + entry.productDU.w_str());
        return info;
    }
    info.productModel = modelManager->GetProductModel(info.productDuFolder);
    if (!info.productModel) {
        InstallLog::Error(L"Product model could not be created from folder: " + info.productDuFolder);
    }
    return info;
}

namespace {

/// The revision the entry holds under `id`, or empty.
RevisionedID InstalledRevision(const IInstallState& state, const ResolvedID& id, const std::wstring& installEntryId) {
    // The lookup covers all holders of the DU, so the rows are searched for the one belonging to
    // this entry.
    const auto haveInfos = state.GetInstallEntryDUHaveInfos(id);
    for (const auto& [holder, revision] : *haveInfos) {
        if (holder == installEntryId) return revision;
    }
    return {};
}

// Equality counts as new enough, so on a tie the installed revision is preferred to the one from a
// patch.
bool AtLeastAsNew(const RevisionedID& a, const RevisionedID& b) { return CompareRevisionParts(a, b) >= 0; }

}  // namespace

// Chooses between what the entry holds and what the patches bring, each in the form for the
// requested object model and in the neutral form. An empty result means that none of the four
// exists.
RevisionedID ResolveInstallEntryDURef(const RefContext& context, const std::wstring& installEntryId,
                                      const std::shared_ptr<IInstallState>& state, const MissingDUWarnings& warnings,
                                      const PatchDURevisionMap& patchRevisions) {
    const ResolvedID own(context.refId, ObjectModel::ToSuffix(context.objectModel));
    const ResolvedID neutral(context.refId, L"nu");

    RevisionedID candidate;
    bool candidateIsNeutral = false;
    if (const auto found = patchRevisions.find(own); found != patchRevisions.end()) candidate = found->second;
    // The neutral patch revision replaces the specific one only if it is strictly newer; on a tie
    // the specific form stays.
    if (const auto found = patchRevisions.find(neutral); found != patchRevisions.end()) {
        if (candidate.IsEmpty() || CompareRevisionParts(found->second, candidate) > 0) {
            candidate = found->second;
            candidateIsNeutral = true;
        }
    }

    if (const RevisionedID installed = InstalledRevision(*state, own, installEntryId); !installed.IsEmpty()) {
        if (candidate.IsEmpty() || AtLeastAsNew(installed, candidate)) return installed;
        // A newer patch revision of the specific form settles the matter. A newer neutral one must
        // still be measured against the installed neutral revision: with 1.0 installed as
        // specific, 3.0 installed as neutral and a neutral patch 2.0, the result is 3.0.
        if (!candidateIsNeutral) return candidate;
    }
    if (const RevisionedID installed = InstalledRevision(*state, neutral, installEntryId); !installed.IsEmpty()) {
        return candidate.IsEmpty() || AtLeastAsNew(installed, candidate) ? installed : candidate;
    }
    if (!candidate.IsEmpty()) return candidate;

    if (warnings) {
        // The key leaves out the object model, so a DU missing for both 32 and 64 is warned about
        // once per entry. Without a warning set nothing is logged.
        const std::wstring key = context.refId.w_str() + L"@" + installEntryId;
        if (warnings->insert(key).second) {
            InstallLog::Warn(L"Install entry: " + installEntryId + L" -- missing du: " + context.refId.w_str() + L"(" +
                             ObjectModel::ToSuffix(context.objectModel) + L")");
        }
    }
    return {};
}

// Files the DU under its core id and then its locale, keeping the highest revision: if 1.10 is
// stored, a later 1.2 changes nothing. A core DU must not be passed in.
void AddLocalizedDuToLPDuMap(const RevisionedID& localizedDu, LPDuMap& lpDuMap) {
    INSTALL_ASSERT_MSG(localizedDu.Locale() != LangPackUtil::CoreProductTypeName,
                       L"AddLocalizedDuToLPDuMap() called with core du: " + localizedDu.w_str());
    // Indexing creates an empty id for a new core id or locale, which the next line takes as
    // "nothing stored yet".
    RevisionedID& stored = lpDuMap[LangPackUtil::GetCoreID(localizedDu.GetResolvedID())][localizedDu.Locale()];
    if (stored.IsEmpty() || CompareRevisionParts(localizedDu, stored) > 0) stored = localizedDu;
}
