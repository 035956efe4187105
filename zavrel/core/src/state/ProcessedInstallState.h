// ProcessedInstallState.h — the processed install state object, and the small types and
// functions with which its calculation talks about the DU references of install entries.
#pragma once

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/core/state/IProcessedInstallState.h>

#include <map>
#include <memory>
#include <set>
#include <string>

/// An install state with one finalised revision per DU and the DU index over their models.
/// Immutable once made; the model manager is kept so that the indexed models stay loaded.
class ProcessedInstallState final : public IProcessedInstallState {
public:
    /// The manager must not be null (asserted).
    ProcessedInstallState(std::shared_ptr<IInstallState> installState, std::shared_ptr<std::set<RevisionedID>> revisionedDUIds,
                          std::shared_ptr<InstallModel::IDUIndex> duIndex,
                          std::shared_ptr<IInstallModelManager> installModelManager);

    // The install-state queries answer what the source state answers, unchanged.
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;
    std::wstring GetDUFolder(const RevisionedID& du) const override;
    /// Always empty: a processed state lists no installed products.
    std::vector<std::wstring> GetInstalledProducts() const override;

    /// A new copy of the set on every call.
    std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const override;
    std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const override;

private:
    std::shared_ptr<IInstallState> installState_;
    std::shared_ptr<std::set<RevisionedID>> revisionedDUIds_;
    std::shared_ptr<InstallModel::IDUIndex> duIndex_;
    std::shared_ptr<IInstallModelManager> installModelManager_;
};

/// The revisions of two ids compared as dotted numbers, as CompareRevisions does: -1, 0 or 1.
/// Revisions of plain digits and dots are compared in place, without building any text; the
/// calculation compares revisions in every step, so this keeps it from churning the heap.
int CompareRevisionParts(const RevisionedID& a, const RevisionedID& b);

/// One DU reference as seen from one object model. Ordered by the reference text (id
/// ordering), then by the object model number: 64-bit, 32-bit, neutral.
struct RefContext {
    RefContext() = default;
    RefContext(RefID ref, ObjectModel model) : refId(std::move(ref)), objectModel(model) {}

    RefID refId;
    ObjectModel objectModel;

    friend bool operator<(const RefContext& a, const RefContext& b) noexcept {
        if (a.refId < b.refId) return true;
        if (b.refId < a.refId) return false;
        return static_cast<int>(a.objectModel) < static_cast<int>(b.objectModel);
    }
    friend bool operator==(const RefContext& a, const RefContext& b) noexcept {
        return a.refId == b.refId && a.objectModel == b.objectModel;
    }
};

/// The same reference in the other of the 32-bit and 64-bit models. A neutral context has none
/// (asserted).
RefContext GetOppositeObjectModelRefContext(const RefContext& context);

/// The object model of a text that comes from a seed or a manifest. Any text other than "32",
/// "64" and "nu" is logged and thrown as ProcessedInstallStateException (the conversion of the
/// id module would end the process on it).
ObjectModel CheckedObjectModel(const std::wstring& text);

/// The product DU of one install entry.
struct InstallEntryProductInfo {
    std::wstring installEntryId;
    RevisionedID productDuId;  ///< empty when no enabled entry holds the product DU
    std::shared_ptr<InstallModel::IProduct> productModel;  ///< null when the folder yields none
    std::wstring productDuFolder;  ///< empty when the state records none
};

/// Fills the record of an entry, logging at Error what it cannot fill. Never throws for a
/// missing product DU, folder or model.
InstallEntryProductInfo GetInstallEntryProductInfo(const InstallEntry& entry, const std::shared_ptr<IInstallState>& state,
                                                   const std::shared_ptr<IInstallModelManager>& modelManager);

/// The highest revision of each resolved DU id that the enabled patch entries bring.
using PatchDURevisionMap = std::map<ResolvedID, RevisionedID>;
/// The "reference@install entry" keys of the missing-DU warnings given in one calculation.
using MissingDUWarnings = std::shared_ptr<std::set<std::wstring>>;

/// The revision that an install entry's reference stands for: what the entry holds under the
/// context's own object model or as a neutral DU, lifted to a newer patch revision; empty when
/// nothing fits. Without `warnings` nothing is logged; with them each missing reference is
/// warned about once per install entry.
RevisionedID ResolveInstallEntryDURef(const RefContext& context, const std::wstring& installEntryId,
                                      const std::shared_ptr<IInstallState>& state, const MissingDUWarnings& warnings,
                                      const PatchDURevisionMap& patchRevisions);

/// Core resolved DU id to locale (case-sensitive) to the highest revision of the localized DU.
using LPDuMap = std::map<ResolvedID, std::map<std::wstring, RevisionedID>>;

/// Records a localized DU under its core DU, keeping the highest revision per locale. A DU of
/// the locale "core" is a programming error (asserted).
void AddLocalizedDuToLPDuMap(const RevisionedID& localizedDu, LPDuMap& lpDuMap);
