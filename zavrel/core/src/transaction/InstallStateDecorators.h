// InstallStateDecorators.h — the install states that InstallStateMigrator builds: each wraps a
// source state, answers a few questions differently and forwards the rest. Immutable; every
// list handed out is the caller's own.
#pragma once

#include <zavrel/core/transaction/InstallStateMigrator.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

namespace InstallStateMigrator {

/// What a decorator needs to adjust another entry's instances to that entry's product model as
/// the decorator changes it. Without a selection the instances are forwarded unadjusted.
struct Adjustment {
    std::shared_ptr<IInstallModelManager> modelManager{};
    InstanceSelection select{};
};

/// The source's instances of the entry, adjusted to the entry's product model in `self`.
std::shared_ptr<std::vector<std::wstring>> AdjustedInstances(const IInstallState& self, const IInstallState& source,
                                                             const std::wstring& installEntryId,
                                                             const Adjustment& adjustment);

/// Forwards every question to the source.
class ForwardingInstallState : public IInstallState {
public:
    explicit ForwardingInstallState(std::shared_ptr<IInstallState> source);
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;
    std::wstring GetDUFolder(const RevisionedID& du) const override;
    std::vector<std::wstring> GetInstalledProducts() const override;

protected:
    std::shared_ptr<IInstallState> source_;
};

/// A disabled entry moved to the enabled ones with its instances.
class EnableProductInstallState final : public ForwardingInstallState {
public:
    EnableProductInstallState(std::shared_ptr<IInstallState> source, InstallEntry entry, InstanceIdList instances,
                              Adjustment adjustment);
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;

private:
    InstallEntry entry_;
    InstanceIdList instances_;
    Adjustment adjustment_;
};

/// An enabled entry moved to the disabled ones, without instances.
class DisableProductInstallState final : public ForwardingInstallState {
public:
    DisableProductInstallState(std::shared_ptr<IInstallState> source, InstallEntry entry, Adjustment adjustment);
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;

private:
    InstallEntry entry_;
    Adjustment adjustment_;
};

/// A new entry with its DUs; enabled (with instances) or disabled (without).
class AddProductInstallState final : public ForwardingInstallState {
public:
    AddProductInstallState(std::shared_ptr<IInstallState> source, InstallEntry entry, bool enabled,
                           InstanceIdList instances, std::shared_ptr<const DURevisionMap> revisions,
                           std::shared_ptr<const DUFolderMap> folders, Adjustment adjustment);
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;
    std::wstring GetDUFolder(const RevisionedID& du) const override;

private:
    InstallEntry entry_;
    bool enabled_;
    InstanceIdList instances_;
    std::shared_ptr<const DURevisionMap> revisions_;
    std::shared_ptr<const DUFolderMap> folders_;
    Adjustment adjustment_;
};

/// An installed entry with another instance selection.
class ModifyProductInstallState final : public ForwardingInstallState {
public:
    ModifyProductInstallState(std::shared_ptr<IInstallState> source, std::wstring installEntryId,
                              InstanceIdList instances);
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;

private:
    std::wstring installEntryId_;
    InstanceIdList instances_;
};

/// The source limited to one install entry.
class FilteredInstallState final : public ForwardingInstallState {
public:
    FilteredInstallState(std::shared_ptr<IInstallState> source, std::wstring installEntryId);
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;

private:
    std::wstring installEntryId_;
};

/// The source's DU folders under another root: "<base><resolved id>\<revision>\". A folder
/// that does not exist is still answered, after an Error line.
class MigratedDUFolderInstallState final : public ForwardingInstallState {
public:
    MigratedDUFolderInstallState(std::shared_ptr<IInstallState> source, std::wstring baseFolder);
    std::wstring GetDUFolder(const RevisionedID& du) const override;

private:
    std::wstring baseFolder_;
    /// The folders found to exist. A processed state asks for each DU's folder many times, and
    /// in a cache of many DUs every look-up of the file system costs; a folder once there is
    /// not looked up again (one not found is, so that it is reported each time).
    mutable std::mutex foundMutex_;
    mutable std::unordered_set<std::wstring> found_;
};

/// Entries (enabled and disabled) removed with their instances and holdings.
class RemoveProductInstallState final : public ForwardingInstallState {
public:
    RemoveProductInstallState(std::shared_ptr<IInstallState> source, std::set<std::wstring> removedIds,
                              Adjustment adjustment);
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;

private:
    std::set<std::wstring> removedIds_;
    Adjustment adjustment_;
};

}  // namespace InstallStateMigrator
