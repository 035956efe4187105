// InstallDelta.h — the difference between a current and a target processed install state.
//
// The lists come in pairs: the first of each pair holds what the target has and the current
// state lacks, the second what the current state has and the target lacks. Every list is in
// ascending order of the comparison that decides when two items are the same. A DU may stand
// in both DU lists (the delta calculation adds DUs to be reinstalled to both).
#pragma once

#include <zavrel/core/state/IInstallState.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using RevisionedIDList = std::vector<RevisionedID>;
/// (instance id, install entry id).
using InstanceEntryPair = std::pair<std::wstring, std::wstring>;
using InstanceEntryPairList = std::vector<InstanceEntryPair>;
using InstallEntryDUPair = std::pair<InstallEntry, RevisionedID>;
using InstallEntryDUPairList = std::vector<InstallEntryDUPair>;

class IInstallDelta {
public:
    virtual ~IInstallDelta() = default;
    virtual std::shared_ptr<RevisionedIDList> GetDUsToInstall() const = 0;
    virtual std::shared_ptr<RevisionedIDList> GetDUsToUninstall() const = 0;
    virtual std::shared_ptr<InstanceEntryPairList> GetInstancesToInstall() const = 0;
    virtual std::shared_ptr<InstanceEntryPairList> GetInstancesToUninstall() const = 0;
    virtual std::shared_ptr<InstallEntryList> GetEnabledInstallEntriesToAdd() const = 0;
    virtual std::shared_ptr<InstallEntryList> GetEnabledInstallEntriesToRemove() const = 0;
    virtual std::shared_ptr<InstallEntryList> GetDisabledInstallEntriesToAdd() const = 0;
    virtual std::shared_ptr<InstallEntryList> GetDisabledInstallEntriesToRemove() const = 0;
    virtual std::shared_ptr<InstallEntryDUPairList> GetInstallEntryDUsToAdd() const = 0;
    virtual std::shared_ptr<InstallEntryDUPairList> GetInstallEntryDUsToRemove() const = 0;
    virtual std::shared_ptr<RevisionedIDList> GetEntryDUsToAdd() const = 0;
    virtual std::shared_ptr<RevisionedIDList> GetEntryDUsToRemove() const = 0;
};

/// Holds the twelve lists it was made with, unchanged.
class InstallDelta final : public IInstallDelta {
public:
    InstallDelta(std::shared_ptr<RevisionedIDList> dusToInstall, std::shared_ptr<RevisionedIDList> dusToUninstall,
                 std::shared_ptr<InstanceEntryPairList> instancesToInstall,
                 std::shared_ptr<InstanceEntryPairList> instancesToUninstall,
                 std::shared_ptr<InstallEntryList> enabledEntriesToAdd,
                 std::shared_ptr<InstallEntryList> enabledEntriesToRemove,
                 std::shared_ptr<InstallEntryList> disabledEntriesToAdd,
                 std::shared_ptr<InstallEntryList> disabledEntriesToRemove,
                 std::shared_ptr<InstallEntryDUPairList> entryDUsToAdd,
                 std::shared_ptr<InstallEntryDUPairList> entryDUsToRemove,
                 std::shared_ptr<RevisionedIDList> allEntryDUsToAdd,
                 std::shared_ptr<RevisionedIDList> allEntryDUsToRemove)
        : dusToInstall_(std::move(dusToInstall)), dusToUninstall_(std::move(dusToUninstall)),
          instancesToInstall_(std::move(instancesToInstall)), instancesToUninstall_(std::move(instancesToUninstall)),
          enabledEntriesToAdd_(std::move(enabledEntriesToAdd)), enabledEntriesToRemove_(std::move(enabledEntriesToRemove)),
          disabledEntriesToAdd_(std::move(disabledEntriesToAdd)),
          disabledEntriesToRemove_(std::move(disabledEntriesToRemove)), entryDUsToAdd_(std::move(entryDUsToAdd)),
          entryDUsToRemove_(std::move(entryDUsToRemove)), allEntryDUsToAdd_(std::move(allEntryDUsToAdd)),
          allEntryDUsToRemove_(std::move(allEntryDUsToRemove)) {}

    std::shared_ptr<RevisionedIDList> GetDUsToInstall() const override { return dusToInstall_; }
    std::shared_ptr<RevisionedIDList> GetDUsToUninstall() const override { return dusToUninstall_; }
    std::shared_ptr<InstanceEntryPairList> GetInstancesToInstall() const override { return instancesToInstall_; }
    std::shared_ptr<InstanceEntryPairList> GetInstancesToUninstall() const override { return instancesToUninstall_; }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntriesToAdd() const override { return enabledEntriesToAdd_; }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntriesToRemove() const override { return enabledEntriesToRemove_; }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntriesToAdd() const override { return disabledEntriesToAdd_; }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntriesToRemove() const override { return disabledEntriesToRemove_; }
    std::shared_ptr<InstallEntryDUPairList> GetInstallEntryDUsToAdd() const override { return entryDUsToAdd_; }
    std::shared_ptr<InstallEntryDUPairList> GetInstallEntryDUsToRemove() const override { return entryDUsToRemove_; }
    std::shared_ptr<RevisionedIDList> GetEntryDUsToAdd() const override { return allEntryDUsToAdd_; }
    std::shared_ptr<RevisionedIDList> GetEntryDUsToRemove() const override { return allEntryDUsToRemove_; }

private:
    std::shared_ptr<RevisionedIDList> dusToInstall_;
    std::shared_ptr<RevisionedIDList> dusToUninstall_;
    std::shared_ptr<InstanceEntryPairList> instancesToInstall_;
    std::shared_ptr<InstanceEntryPairList> instancesToUninstall_;
    std::shared_ptr<InstallEntryList> enabledEntriesToAdd_;
    std::shared_ptr<InstallEntryList> enabledEntriesToRemove_;
    std::shared_ptr<InstallEntryList> disabledEntriesToAdd_;
    std::shared_ptr<InstallEntryList> disabledEntriesToRemove_;
    std::shared_ptr<InstallEntryDUPairList> entryDUsToAdd_;
    std::shared_ptr<InstallEntryDUPairList> entryDUsToRemove_;
    std::shared_ptr<RevisionedIDList> allEntryDUsToAdd_;
    std::shared_ptr<RevisionedIDList> allEntryDUsToRemove_;
};
