// InstallStateDecorators.cpp — the decorators' answers.
#include "transaction/InstallStateDecorators.h"

#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <utility>

namespace InstallStateMigrator {

namespace {

// Builds a new list and leaves the given one unchanged. Every entry with the ID is dropped, the
// others keep their order, and an unknown ID gives a plain copy.
std::shared_ptr<InstallEntryList> Without(const std::shared_ptr<InstallEntryList>& entries, const std::wstring& id) {
    auto result = std::make_shared<InstallEntryList>();
    for (const auto& entry : *entries) {
        if (entry.id != id) result->push_back(entry);
    }
    return result;
}

// Appends to the very list it receives, without looking for an entry with the same ID. Callers
// pass the list a source state has just returned, so a source must hand out a list of its own for
// each query; a shared one would grow with every call.
std::shared_ptr<InstallEntryList> With(std::shared_ptr<InstallEntryList> entries, const InstallEntry& entry) {
    entries->push_back(entry);
    return entries;
}

// Gives each caller a separate vector, so changing the answer cannot change the instances stored
// in the decorator.
std::shared_ptr<std::vector<std::wstring>> Copy(const InstanceIdList& instances) {
    return std::make_shared<std::vector<std::wstring>>(instances);
}

}  // namespace

// Carries an entry's instances over a change of its product model. The old model is looked up
// through the wrapped state and the new one through the decorator itself, so the pair shows what
// this one step changed. The starting instances come from the wrapped state, not from the
// decorator, whose GetInstances may be the caller.
std::shared_ptr<std::vector<std::wstring>> AdjustedInstances(const IInstallState& self, const IInstallState& source,
                                                             const std::wstring& installEntryId,
                                                             const Adjustment& adjustment) {
    auto instances = source.GetInstances(installEntryId);
    // Without a selector or a model manager no adjustment is possible, and the source's instances
    // are the answer.
    if (!adjustment.select || !adjustment.modelManager) return instances;
    const auto oldModel = GetProductModelForInstallEntry(source, installEntryId, adjustment.modelManager);
    const auto newModel = GetProductModelForInstallEntry(self, installEntryId, adjustment.modelManager);
    // An entry with no product model on either side (a disabled entry, an entry without its
    // product DU) has no model change to follow.
    if (!oldModel || !newModel) return instances;
    return GetInstancesAdjustedForNewInstallState(oldModel, newModel, instances, adjustment.select);
}

// Base of the decorators: each query goes to the wrapped state unless a derived class overrides
// it. Decorators can be stacked, and a query then runs down the stack until one of them answers.
// The wrapped state is used without a check, so it must not be null.
ForwardingInstallState::ForwardingInstallState(std::shared_ptr<IInstallState> source) : source_(std::move(source)) {}
std::shared_ptr<InstallEntryList> ForwardingInstallState::GetEnabledInstallEntries() const {
    return source_->GetEnabledInstallEntries();
}
std::shared_ptr<InstallEntryList> ForwardingInstallState::GetDisabledInstallEntries() const {
    return source_->GetDisabledInstallEntries();
}
std::shared_ptr<std::vector<std::wstring>> ForwardingInstallState::GetInstances(const std::wstring& id) const {
    return source_->GetInstances(id);
}
std::shared_ptr<const DUHaveInfoList> ForwardingInstallState::GetInstallEntryDUHaveInfos(const ResolvedID& du) const {
    return source_->GetInstallEntryDUHaveInfos(du);
}
std::shared_ptr<std::vector<RevisionedID>> ForwardingInstallState::GetDUsForInstallEntry(const std::wstring& id) const {
    return source_->GetDUsForInstallEntry(id);
}
std::wstring ForwardingInstallState::GetDUFolder(const RevisionedID& du) const { return source_->GetDUFolder(du); }
std::vector<std::wstring> ForwardingInstallState::GetInstalledProducts() const {
    return source_->GetInstalledProducts();
}

// Enable ------------------------------------------------------------------------------------

EnableProductInstallState::EnableProductInstallState(std::shared_ptr<IInstallState> source, InstallEntry entry,
                                                     InstanceIdList instances, Adjustment adjustment)
    : ForwardingInstallState(std::move(source)), entry_(std::move(entry)), instances_(std::move(instances)),
      adjustment_(std::move(adjustment)) {}
// The entry moves between lists as a pair of answers: it is appended here and left out of the
// disabled list below. Both overrides are needed, or the same ID would show up as enabled and
// disabled at once.
std::shared_ptr<InstallEntryList> EnableProductInstallState::GetEnabledInstallEntries() const {
    return With(source_->GetEnabledInstallEntries(), entry_);
}
std::shared_ptr<InstallEntryList> EnableProductInstallState::GetDisabledInstallEntries() const {
    return Without(source_->GetDisabledInstallEntries(), entry_.id);
}
// The entry's own instances are those given on construction. For another entry the source answers,
// except when the enabled entry is a patch, which may change the product model the other entry's
// instances belong to.
std::shared_ptr<std::vector<std::wstring>> EnableProductInstallState::GetInstances(const std::wstring& id) const {
    if (id == entry_.id) return Copy(instances_);
    return entry_.type == InstallEntryType::Patch ? AdjustedInstances(*this, *source_, id, adjustment_)
                                                  : source_->GetInstances(id);
}

// Disable -----------------------------------------------------------------------------------

DisableProductInstallState::DisableProductInstallState(std::shared_ptr<IInstallState> source, InstallEntry entry,
                                                       Adjustment adjustment)
    : ForwardingInstallState(std::move(source)), entry_(std::move(entry)), adjustment_(std::move(adjustment)) {}
// The reverse of enabling: the entry leaves this list and is appended to the disabled one. The DU
// queries are not overridden, so the source still answers for the DUs of the disabled entry.
std::shared_ptr<InstallEntryList> DisableProductInstallState::GetEnabledInstallEntries() const {
    return Without(source_->GetEnabledInstallEntries(), entry_.id);
}
std::shared_ptr<InstallEntryList> DisableProductInstallState::GetDisabledInstallEntries() const {
    return With(source_->GetDisabledInstallEntries(), entry_);
}
std::shared_ptr<std::vector<std::wstring>> DisableProductInstallState::GetInstances(const std::wstring& id) const {
    // A disabled entry has no instances, whatever the source still reports for it. The result is
    // an empty vector, not a null pointer.
    if (id == entry_.id) return std::make_shared<std::vector<std::wstring>>();
    return entry_.type == InstallEntryType::Patch ? AdjustedInstances(*this, *source_, id, adjustment_)
                                                  : source_->GetInstances(id);
}

// Add ---------------------------------------------------------------------------------------

AddProductInstallState::AddProductInstallState(std::shared_ptr<IInstallState> source, InstallEntry entry, bool enabled,
                                               InstanceIdList instances, std::shared_ptr<const DURevisionMap> revisions,
                                               std::shared_ptr<const DUFolderMap> folders, Adjustment adjustment)
    : ForwardingInstallState(std::move(source)), entry_(std::move(entry)), enabled_(enabled),
      instances_(std::move(instances)), revisions_(std::move(revisions)), folders_(std::move(folders)),
      adjustment_(std::move(adjustment)) {}
// One class serves enabled and disabled additions. The flag decides which list receives the entry,
// and a disabled addition leaves the enabled list as the source gives it.
std::shared_ptr<InstallEntryList> AddProductInstallState::GetEnabledInstallEntries() const {
    return enabled_ ? With(source_->GetEnabledInstallEntries(), entry_) : source_->GetEnabledInstallEntries();
}
std::shared_ptr<InstallEntryList> AddProductInstallState::GetDisabledInstallEntries() const {
    // An entry that was disabled is enabled now.
    return enabled_ ? Without(source_->GetDisabledInstallEntries(), entry_.id)
                    : With(source_->GetDisabledInstallEntries(), entry_);
}
std::shared_ptr<std::vector<std::wstring>> AddProductInstallState::GetInstances(const std::wstring& id) const {
    // For a disabled addition the stored instances are ignored and an empty list is returned.
    if (id == entry_.id) return Copy(enabled_ ? instances_ : InstanceIdList{});
    // A patch that brings a product DU may change that product's model.
    if (enabled_ && entry_.type == InstallEntryType::Patch && revisions_->count(ResolvedID(id)) != 0) {
        // Reached only when the entry ID, read as a resolved ID, is among the DUs the patch
        // brings. Other entries keep the source's answer and are spared the two model lookups.
        return AdjustedInstances(*this, *source_, id, adjustment_);
    }
    return source_->GetInstances(id);
}
// Joins the holdings known to the source with those of the added entry. A DU that the entry does
// not bring returns the source's list itself; otherwise a copy is extended, because the source's
// list is const and must stay as it is.
std::shared_ptr<const DUHaveInfoList> AddProductInstallState::GetInstallEntryDUHaveInfos(const ResolvedID& du) const {
    auto have = source_->GetInstallEntryDUHaveInfos(du);
    const auto found = revisions_->find(du);
    if (found == revisions_->end()) return have;
    auto extended = std::make_shared<DUHaveInfoList>(*have);
    // An entry that was disabled already holds its DUs in the source: each holding is listed once.
    for (const auto& revision : found->second) {
        const DUHaveInfo holding(entry_.id, revision);
        // A holding is the same only when both entry ID and revision agree. If the source lists
        // entry E with revision 1 of a DU and E now brings revisions 1 and 2, only revision 2 is
        // appended. Another entry that holds revision 1 does not count as a duplicate.
        const bool held = std::any_of(have->begin(), have->end(), [&](const DUHaveInfo& h) {
            return h.first == holding.first && h.second.w_str() == holding.second.w_str();
        });
        if (!held) extended->push_back(holding);
    }
    return extended;
}
// For the added entry the answer is the keys of its folder map alone; DUs the source may hold
// under the same ID are not merged in. The map must therefore name each DU of the entry.
std::shared_ptr<std::vector<RevisionedID>> AddProductInstallState::GetDUsForInstallEntry(const std::wstring& id) const {
    if (id != entry_.id) return source_->GetDUsForInstallEntry(id);
    auto dus = std::make_shared<std::vector<RevisionedID>>();
    for (const auto& [revision, folder] : *folders_) dus->push_back(revision);
    return dus;
}
// The folders brought by the new entry take precedence, so a DU known to both is found in the new
// place. All other DUs are resolved by the source.
std::wstring AddProductInstallState::GetDUFolder(const RevisionedID& du) const {
    const auto found = folders_->find(du);
    return found != folders_->end() ? found->second : source_->GetDUFolder(du);
}

// Modify ------------------------------------------------------------------------------------

ModifyProductInstallState::ModifyProductInstallState(std::shared_ptr<IInstallState> source, std::wstring installEntryId,
                                                     InstanceIdList instances)
    : ForwardingInstallState(std::move(source)), installEntryId_(std::move(installEntryId)),
      instances_(std::move(instances)) {}
// Replaces the instances of one entry and nothing else: entry lists, DUs and folders still come
// from the source. An ID that the source does not know is not rejected here, so it would have
// instances without an entry.
std::shared_ptr<std::vector<std::wstring>> ModifyProductInstallState::GetInstances(const std::wstring& id) const {
    return id == installEntryId_ ? Copy(instances_) : source_->GetInstances(id);
}

// Filtered ----------------------------------------------------------------------------------

FilteredInstallState::FilteredInstallState(std::shared_ptr<IInstallState> source, std::wstring installEntryId)
    : ForwardingInstallState(std::move(source)), installEntryId_(std::move(installEntryId)) {}
namespace {
// Yields a list of one entry, or an empty list when the ID is not found. Later entries with the
// same ID are ignored.
std::shared_ptr<InstallEntryList> FirstWithId(const std::shared_ptr<InstallEntryList>& entries, const std::wstring& id) {
    auto result = std::make_shared<InstallEntryList>();
    const auto found = std::find_if(entries->begin(), entries->end(), [&](const InstallEntry& e) { return e.id == id; });
    if (found != entries->end()) result->push_back(*found);
    return result;
}
}  // namespace
// Narrows the wrapped state to a single entry. Entry lists, instances and DU holdings are filtered
// by its ID, while DU folders and installed products are not overridden and still show the whole
// source.
std::shared_ptr<InstallEntryList> FilteredInstallState::GetEnabledInstallEntries() const {
    return FirstWithId(source_->GetEnabledInstallEntries(), installEntryId_);
}
std::shared_ptr<InstallEntryList> FilteredInstallState::GetDisabledInstallEntries() const {
    return FirstWithId(source_->GetDisabledInstallEntries(), installEntryId_);
}
// Any other ID gets an empty vector, the same answer as for an entry without instances, so callers
// need no null check for the filter.
std::shared_ptr<std::vector<std::wstring>> FilteredInstallState::GetInstances(const std::wstring& id) const {
    return id == installEntryId_ ? source_->GetInstances(id) : std::make_shared<std::vector<std::wstring>>();
}
std::shared_ptr<const DUHaveInfoList> FilteredInstallState::GetInstallEntryDUHaveInfos(const ResolvedID& du) const {
    auto result = std::make_shared<DUHaveInfoList>();
    // The local pointer keeps the source's list alive for the length of the loop.
    const auto have = source_->GetInstallEntryDUHaveInfos(du);
    for (const auto& info : *have) {
        if (info.first == installEntryId_) result->push_back(info);
    }
    return result;
}
std::shared_ptr<std::vector<RevisionedID>> FilteredInstallState::GetDUsForInstallEntry(const std::wstring& id) const {
    return id == installEntryId_ ? source_->GetDUsForInstallEntry(id) : std::make_shared<std::vector<RevisionedID>>();
}

// Migrated DU folders -----------------------------------------------------------------------

MigratedDUFolderInstallState::MigratedDUFolderInstallState(std::shared_ptr<IInstallState> source,
                                                           std::wstring baseFolder)
    : ForwardingInstallState(std::move(source)), baseFolder_(std::move(baseFolder)) {}
// Answers with a path below the base folder for the DUs whose folder the source knows. The
// source's own path is used only to decide whether the DU is known; an unknown one stays an empty
// text.
std::wstring MigratedDUFolderInstallState::GetDUFolder(const RevisionedID& du) const {
    if (source_->GetDUFolder(du).empty()) return L"";
    std::wstring path = baseFolder_ + du.GetResolvedID().w_str() + L"\\" + du.Revision() + L"\\";
    {
        // The lock covers only the lookup in the set and is released before the disk is touched,
        // so a slow file check does not hold up other threads. Two threads may then check the same
        // path, which does no harm because the set keeps it once.
        const std::lock_guard lock(foundMutex_);
        if (found_.count(path) != 0) return path;
    }
    // Only folders that exist are remembered. A missing one is checked and logged again on each
    // query, so it is picked up if it appears later. Its path is returned all the same, so a
    // non-empty answer does not prove that the folder exists.
    if (PocoWrapper::File(path).exists()) {
        const std::lock_guard lock(foundMutex_);
        found_.insert(path);
    } else {
        InstallLog::Error(
            L"InstallStateMigrator::MigratedDUFolderInstallState / GetDUFolder(): Folder does not exist.  Path: " + path);
    }
    return path;
}

// Remove ------------------------------------------------------------------------------------

RemoveProductInstallState::RemoveProductInstallState(std::shared_ptr<IInstallState> source,
                                                     std::set<std::wstring> removedIds, Adjustment adjustment)
    : ForwardingInstallState(std::move(source)), removedIds_(std::move(removedIds)), adjustment_(std::move(adjustment)) {}
namespace {
// Like Without, but for a set of IDs in a single pass. The given list is not changed.
std::shared_ptr<InstallEntryList> WithoutIds(const std::shared_ptr<InstallEntryList>& entries,
                                             const std::set<std::wstring>& ids) {
    auto result = std::make_shared<InstallEntryList>();
    for (const auto& entry : *entries) {
        if (ids.count(entry.id) == 0) result->push_back(entry);
    }
    return result;
}
}  // namespace
// Both entry lists are filtered, so a removed ID disappears whether it was enabled or disabled.
// Unlike disabling, no trace of the entry is left in the lists.
std::shared_ptr<InstallEntryList> RemoveProductInstallState::GetEnabledInstallEntries() const {
    return WithoutIds(source_->GetEnabledInstallEntries(), removedIds_);
}
std::shared_ptr<InstallEntryList> RemoveProductInstallState::GetDisabledInstallEntries() const {
    return WithoutIds(source_->GetDisabledInstallEntries(), removedIds_);
}
std::shared_ptr<std::vector<std::wstring>> RemoveProductInstallState::GetInstances(const std::wstring& id) const {
    if (removedIds_.count(id) != 0) return std::make_shared<std::vector<std::wstring>>();
    // A removed patch may have lifted another entry's product model.
    return AdjustedInstances(*this, *source_, id, adjustment_);
}
// Drops the holdings of the removed entries but keeps those of the others. If P1 and P2 both hold
// a DU and P1 is removed, P2's holding remains and the DU is still in use. An empty result means
// that no remaining entry holds it.
std::shared_ptr<const DUHaveInfoList> RemoveProductInstallState::GetInstallEntryDUHaveInfos(const ResolvedID& du) const {
    auto result = std::make_shared<DUHaveInfoList>();
    const auto have = source_->GetInstallEntryDUHaveInfos(du);
    for (const auto& info : *have) {
        if (removedIds_.count(info.first) == 0) result->push_back(info);
    }
    return result;
}
// Removed entries report no DUs, in step with the filtered holdings above. GetDUFolder is not
// overridden, so the folder of a removed entry's DU can still be asked of the source.
std::shared_ptr<std::vector<RevisionedID>> RemoveProductInstallState::GetDUsForInstallEntry(const std::wstring& id) const {
    return removedIds_.count(id) != 0 ? std::make_shared<std::vector<RevisionedID>>() : source_->GetDUsForInstallEntry(id);
}

}  // namespace InstallStateMigrator
