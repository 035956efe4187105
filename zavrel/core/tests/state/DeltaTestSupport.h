// DeltaTestSupport.h — the sample package p at two revisions with a French language pack, in
// the install cache of a test root, and processed states of manifests holding chosen entries.
#pragma once

#include "ProcessedStateTestSupport.h"

#include <zavrel/core/state/InstallDelta.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace deltatest {

using namespace processedtest;
using Lines = std::vector<std::wstring>;

/// A frozen copy of an install state's answers, so that the manifest can be rewritten for the
/// next state while the first stays as it was read.
class SnapshotState final : public IInstallState {
public:
    // Copies the two entry lists first, then walks the copies to ask the source for everything
    // that hangs on each entry. All questions are asked here, and the source is not kept, so it
    // may change or go away afterwards.
    explicit SnapshotState(const IInstallState& source)
        : enabled_(*source.GetEnabledInstallEntries()), disabled_(*source.GetDisabledInstallEntries()),
          products_(source.GetInstalledProducts()) {
        // Disabled entries are walked too, because they can still hold DUs whose folders and have
        // infos are asked for later.
        for (const auto* list : {&enabled_, &disabled_}) {
            for (const auto& entry : *list) {
                instances_[entry.id] = *source.GetInstances(entry.id);
                dus_[entry.id] = *source.GetDUsForInstallEntry(entry.id);
                for (const auto& du : dus_[entry.id]) {
                    // Folders are keyed by the text of the DU itself, have infos by the text of
                    // its resolved ID. The getters below must use the same keys or they would find
                    // nothing.
                    folders_[du.w_str()] = source.GetDUFolder(du);
                    const auto have = source.GetInstallEntryDUHaveInfos(du.GetResolvedID());
                    haves_[du.GetResolvedID().w_str()] = *have;
                }
            }
        }
    }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override {
        // Each call hands out a new copy, so a caller that edits the list does not alter the
        // snapshot.
        return std::make_shared<InstallEntryList>(enabled_);
    }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override {
        return std::make_shared<InstallEntryList>(disabled_);
    }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& id) const override {
        const auto found = instances_.find(id);
        // An unknown id gives an empty list, not null. That includes an id the source could have
        // answered but which was in neither entry list when the snapshot was taken.
        return std::make_shared<std::vector<std::wstring>>(found == instances_.end() ? Lines{} : found->second);
    }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override {
        const auto found = haves_.find(du.w_str());
        // As with the instances, a DU that no entry held gives an empty list, so callers can
        // dereference the result without a check.
        return std::make_shared<const DUHaveInfoList>(found == haves_.end() ? DUHaveInfoList{} : found->second);
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& id) const override {
        const auto found = dus_.find(id);
        return std::make_shared<std::vector<RevisionedID>>(found == dus_.end() ? std::vector<RevisionedID>{}
                                                                               : found->second);
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override {
        const auto found = folders_.find(du.w_str());
        // An empty text stands for a DU that was not recorded.
        return found == folders_.end() ? L"" : found->second;
    }
    std::vector<std::wstring> GetInstalledProducts() const override { return products_; }

private:
    InstallEntryList enabled_, disabled_;
    std::vector<std::wstring> products_;
    std::map<std::wstring, Lines> instances_;
    std::map<std::wstring, std::vector<RevisionedID>> dus_;
    std::map<std::wstring, std::wstring> folders_;
    std::map<std::wstring, DUHaveInfoList> haves_;
};

/// One delta written out as texts: DU ids, "instance|entry", entry ids, "entry|DU".
struct Expected {
    // Fields left out stay empty and are still compared, so a test names just the changes it
    // expects and any other change fails it.
    Lines install, uninstall, instancesAdd, instancesRemove, enabledAdd, enabledRemove, disabledAdd, disabledRemove,
        holdingsAdd, holdingsRemove, heldAdd, heldRemove;
};

// Keeps the order of the list. The comparison in ExpectDelta is therefore sensitive to order as
// well as content.
inline Lines Ids(const RevisionedIDList& ids) {
    Lines lines;
    for (const auto& id : ids) lines.push_back(id.w_str());
    return lines;
}
inline Lines Pairs(const InstanceEntryPairList& pairs) {
    Lines lines;
    // The instance comes first, as in "i.a|p-4.0-core-nu"; in Holdings below it is the entry that
    // comes first.
    for (const auto& [instance, entry] : pairs) lines.push_back(instance + L"|" + entry);
    return lines;
}
inline Lines Entries(const InstallEntryList& entries) {
    Lines lines;
    for (const auto& entry : entries) lines.push_back(entry.id);
    return lines;
}
inline Lines Holdings(const InstallEntryDUPairList& holdings) {
    Lines lines;
    for (const auto& [entry, du] : holdings) lines.push_back(entry.id + L"|" + du.w_str());
    return lines;
}

// Compares all twelve lists with non-fatal checks, so one run reports each list that differs,
// labelled by its text. The lists are dereferenced directly, so the delta must return non-null
// pointers even when nothing changes.
inline void ExpectDelta(const IInstallDelta& delta, const Expected& expected) {
    EXPECT_EQ(Ids(*delta.GetDUsToInstall()), expected.install) << "DUs to install";
    EXPECT_EQ(Ids(*delta.GetDUsToUninstall()), expected.uninstall) << "DUs to uninstall";
    EXPECT_EQ(Pairs(*delta.GetInstancesToInstall()), expected.instancesAdd) << "instances to add";
    EXPECT_EQ(Pairs(*delta.GetInstancesToUninstall()), expected.instancesRemove) << "instances to remove";
    EXPECT_EQ(Entries(*delta.GetEnabledInstallEntriesToAdd()), expected.enabledAdd) << "enabled to add";
    EXPECT_EQ(Entries(*delta.GetEnabledInstallEntriesToRemove()), expected.enabledRemove) << "enabled to remove";
    EXPECT_EQ(Entries(*delta.GetDisabledInstallEntriesToAdd()), expected.disabledAdd) << "disabled to add";
    EXPECT_EQ(Entries(*delta.GetDisabledInstallEntriesToRemove()), expected.disabledRemove) << "disabled to remove";
    EXPECT_EQ(Holdings(*delta.GetInstallEntryDUsToAdd()), expected.holdingsAdd) << "holdings to add";
    EXPECT_EQ(Holdings(*delta.GetInstallEntryDUsToRemove()), expected.holdingsRemove) << "holdings to remove";
    EXPECT_EQ(Ids(*delta.GetEntryDUsToAdd()), expected.heldAdd) << "held DUs to add";
    EXPECT_EQ(Ids(*delta.GetEntryDUsToRemove()), expected.heldRemove) << "held DUs to remove";
}

// Entry ids carry no revision, so P1 and P2 are the same entry at different revisions, told apart
// by the DUs they list.
inline const std::wstring kP = L"p-4.0-core-nu";
inline const std::wstring kFr = L"p-4.0-fr_fr-nu";

/// The sample package p at revisions 1 and 2 (a rises from 1 to 2, b comes with 2) and its
/// French language pack, whose DU localises a.
class DeltaTest : public ProcessedStateTest {
protected:
    void SetUp() override {
        // Products name their DUs without architecture or revision, as "a-4.0-core"; the DUs
        // written below have the full form, as "a-4.0-core-64,1".
        WriteProduct(L"p-4.0-core-nu,1", {{"i.a", {{"a-4.0-core"}}}});
        WriteProduct(L"p-4.0-core-nu,2", {{"i.a", {{"a-4.0-core"}}}, {"i.b", {{"b-4.0-core"}}}});
        WriteProduct(L"p-4.0-fr_fr-nu,1", {{"i.fr", {{"a-4.0-fr_fr"}}}});
        WriteDU(L"a-4.0-core-64,1");
        // Both revisions of a are written, because P1 lists revision 1 and P2 revision 2.
        WriteDU(L"a-4.0-core-64,2");
        WriteDU(L"b-4.0-core-64,2");
        // The language DU is at revision 2 although its package is at revision 1; Fr must name
        // this pairing exactly.
        WriteDU(L"a-4.0-fr_fr-64,2");
    }

    // Passing fewer instances than the default gives an entry with the same DUs but a smaller
    // selection.
    static Entry P1(Lines instances = {L"i.a"}) {
        return Entry(kP, kP, {L"p-4.0-core-nu,1", L"a-4.0-core-64,1"}, std::move(instances));
    }
    static Entry P2(Lines instances = {L"i.a", L"i.b"}) {
        return Entry(kP, kP, {L"p-4.0-core-nu,2", L"a-4.0-core-64,2", L"b-4.0-core-64,2"}, std::move(instances));
    }
    static Entry Fr(bool enabled) {
        // A disabled pack has no instances but still lists both of its DUs, so it keeps holding
        // them.
        Entry entry(kFr, kFr, {L"p-4.0-fr_fr-nu,1", L"a-4.0-fr_fr-64,2"}, enabled ? Lines{L"i.fr"} : Lines{});
        entry.installed = enabled;
        return entry;
    }

    /// The processed state of a manifest holding exactly these entries (disabled ones are
    /// those whose `installed` flag is clear).
    std::shared_ptr<IInstallState> CurrentOf(const std::vector<Entry>& entries) {
        // The manifest is shared by all states of a test and emptied here, which is why the result
        // has to be a snapshot and not the live state.
        Manifest()->Reset();
        AddEntries(entries);
        const auto manifest = Manifest();
        for (const auto& entry : entries) {
            if (entry.installed) continue;
            // The entry was added by id, but the flag row is keyed by pk, so the stored rows are
            // searched for the matching id first.
            const auto rows = manifest->GetAllInstallEntries();
            for (const auto& row : *rows) {
                if (row.id != entry.id) continue;
                // Replaces the row {pk, 1} with {pk, 0}, which turns the entry from enabled to
                // disabled.
                manifest->RemoveInstallEntryPrime({row.pk, 1});
                manifest->AddInstallEntryPrime({row.pk, 0});
            }
        }
        // Reads the state only after the flags are switched, so the disabled entries land in the
        // right list.
        return std::make_shared<SnapshotState>(*State());
    }
    std::shared_ptr<IProcessedInstallState> Processed(const std::shared_ptr<IInstallState>& state) {
        return GetProcessedInstallState(state, manager, false, NoFinalizationCache, L"");
    }
    // May be called repeatedly in one test, for example with P1 and then P2: each result rests on
    // its own snapshot, so the second call does not disturb the first.
    std::shared_ptr<IProcessedInstallState> StateOf(const std::vector<Entry>& entries) {
        return Processed(CurrentOf(entries));
    }
};

}  // namespace deltatest
