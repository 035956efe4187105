// CurrentProcessedInstallState.h — the processed state of the main manifest: its install state
// with the ids of the installed DU rows, and a DU index built on first request.
#pragma once

#include <zavrel/core/state/IProcessedInstallState.h>

#include <memory>
#include <set>

class IInstallModelManager;

class CurrentProcessedInstallState final : public IProcessedInstallState {
public:
    CurrentProcessedInstallState(std::shared_ptr<IInstallState> source, std::shared_ptr<std::set<RevisionedID>> ids,
                                 std::shared_ptr<IInstallModelManager> modelManager);

    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override;
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override;
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring& installEntryId) const override;
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override;
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring& installEntryId) const override;
    std::wstring GetDUFolder(const RevisionedID& du) const override;
    std::vector<std::wstring> GetInstalledProducts() const override;
    std::shared_ptr<std::set<RevisionedID>> GetRevisionedDUIds() const override;
    /// Built once, under one lock shared by every instance: each installed DU with a folder gets
    /// its folder and, when its model loads, its model.
    std::shared_ptr<InstallModel::IDUIndex> GetDUIndex() const override;

private:
    std::shared_ptr<IInstallState> source_;
    std::shared_ptr<std::set<RevisionedID>> ids_;
    mutable std::shared_ptr<InstallModel::IDUIndex> duIndex_;
    std::shared_ptr<IInstallModelManager> modelManager_;
};
