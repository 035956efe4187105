// InstallDelta.h — the difference between a current and a target processed install state.
//
// The lists come in pairs: the first of each pair holds what the target has and the current
// state lacks, the second what the current state has and the target lacks. Every list is in
// ascending order of the comparison that decides when two items are the same. A DU may stand
// in both DU lists (the delta calculation adds DUs to be reinstalled to both).
#pragma once

#include <zavrel/manifest/IInstallState.h>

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
    virtual std::shared_ptr<const RevisionedIDList> GetDUsToInstall() const = 0;
    virtual std::shared_ptr<const RevisionedIDList> GetDUsToUninstall() const = 0;
    virtual std::shared_ptr<const InstanceEntryPairList> GetInstancesToInstall() const = 0;
    virtual std::shared_ptr<const InstanceEntryPairList> GetInstancesToUninstall() const = 0;
    virtual std::shared_ptr<const InstallEntryList> GetEnabledInstallEntriesToAdd() const = 0;
    virtual std::shared_ptr<const InstallEntryList> GetEnabledInstallEntriesToRemove() const = 0;
    virtual std::shared_ptr<const InstallEntryList> GetDisabledInstallEntriesToAdd() const = 0;
    virtual std::shared_ptr<const InstallEntryList> GetDisabledInstallEntriesToRemove() const = 0;
    virtual std::shared_ptr<const InstallEntryDUPairList> GetInstallEntryDUsToAdd() const = 0;
    virtual std::shared_ptr<const InstallEntryDUPairList> GetInstallEntryDUsToRemove() const = 0;
    virtual std::shared_ptr<const RevisionedIDList> GetEntryDUsToAdd() const = 0;
    virtual std::shared_ptr<const RevisionedIDList> GetEntryDUsToRemove() const = 0;
};

/// Holds the twelve lists it was made with, unchanged.
class InstallDelta final : public IInstallDelta {
public:
    /// The twelve lists by name, so that two lists of one type cannot be passed in each
    /// other's place. A list left out stays null.
    struct Fields {
        std::shared_ptr<const RevisionedIDList> dusToInstall{};
        std::shared_ptr<const RevisionedIDList> dusToUninstall{};
        std::shared_ptr<const InstanceEntryPairList> instancesToInstall{};
        std::shared_ptr<const InstanceEntryPairList> instancesToUninstall{};
        std::shared_ptr<const InstallEntryList> enabledEntriesToAdd{};
        std::shared_ptr<const InstallEntryList> enabledEntriesToRemove{};
        std::shared_ptr<const InstallEntryList> disabledEntriesToAdd{};
        std::shared_ptr<const InstallEntryList> disabledEntriesToRemove{};
        std::shared_ptr<const InstallEntryDUPairList> entryDUsToAdd{};
        std::shared_ptr<const InstallEntryDUPairList> entryDUsToRemove{};
        std::shared_ptr<const RevisionedIDList> allEntryDUsToAdd{};
        std::shared_ptr<const RevisionedIDList> allEntryDUsToRemove{};
    };

    explicit InstallDelta(Fields fields) : fields_(std::move(fields)) {}

    std::shared_ptr<const RevisionedIDList> GetDUsToInstall() const override { return fields_.dusToInstall; }
    std::shared_ptr<const RevisionedIDList> GetDUsToUninstall() const override { return fields_.dusToUninstall; }
    std::shared_ptr<const InstanceEntryPairList> GetInstancesToInstall() const override {
        return fields_.instancesToInstall;
    }
    std::shared_ptr<const InstanceEntryPairList> GetInstancesToUninstall() const override {
        return fields_.instancesToUninstall;
    }
    std::shared_ptr<const InstallEntryList> GetEnabledInstallEntriesToAdd() const override {
        return fields_.enabledEntriesToAdd;
    }
    std::shared_ptr<const InstallEntryList> GetEnabledInstallEntriesToRemove() const override {
        return fields_.enabledEntriesToRemove;
    }
    std::shared_ptr<const InstallEntryList> GetDisabledInstallEntriesToAdd() const override {
        return fields_.disabledEntriesToAdd;
    }
    std::shared_ptr<const InstallEntryList> GetDisabledInstallEntriesToRemove() const override {
        return fields_.disabledEntriesToRemove;
    }
    std::shared_ptr<const InstallEntryDUPairList> GetInstallEntryDUsToAdd() const override {
        return fields_.entryDUsToAdd;
    }
    std::shared_ptr<const InstallEntryDUPairList> GetInstallEntryDUsToRemove() const override {
        return fields_.entryDUsToRemove;
    }
    std::shared_ptr<const RevisionedIDList> GetEntryDUsToAdd() const override { return fields_.allEntryDUsToAdd; }
    std::shared_ptr<const RevisionedIDList> GetEntryDUsToRemove() const override { return fields_.allEntryDUsToRemove; }

private:
    Fields fields_;
};
