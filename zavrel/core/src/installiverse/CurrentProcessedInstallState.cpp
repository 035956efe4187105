#include "installiverse/CurrentProcessedInstallState.h"

#include <zavrel/core/model/DUMapIndex.h>
#include <zavrel/core/model/IInstallModelManager.h>

#include <mutex>

CurrentProcessedInstallState::CurrentProcessedInstallState(std::shared_ptr<IInstallState> source,
                                                           std::shared_ptr<std::set<RevisionedID>> ids,
                                                           std::shared_ptr<IInstallModelManager> modelManager)
    : source_(std::move(source)), ids_(std::move(ids)), modelManager_(std::move(modelManager)) {}

std::shared_ptr<InstallEntryList> CurrentProcessedInstallState::GetEnabledInstallEntries() const {
    return source_->GetEnabledInstallEntries();
}
std::shared_ptr<InstallEntryList> CurrentProcessedInstallState::GetDisabledInstallEntries() const {
    return source_->GetDisabledInstallEntries();
}
std::shared_ptr<std::vector<std::wstring>> CurrentProcessedInstallState::GetInstances(const std::wstring& id) const {
    return source_->GetInstances(id);
}
std::shared_ptr<const DUHaveInfoList> CurrentProcessedInstallState::GetInstallEntryDUHaveInfos(const ResolvedID& du) const {
    return source_->GetInstallEntryDUHaveInfos(du);
}
std::shared_ptr<std::vector<RevisionedID>> CurrentProcessedInstallState::GetDUsForInstallEntry(const std::wstring& id) const {
    return source_->GetDUsForInstallEntry(id);
}
std::wstring CurrentProcessedInstallState::GetDUFolder(const RevisionedID& du) const { return source_->GetDUFolder(du); }
std::vector<std::wstring> CurrentProcessedInstallState::GetInstalledProducts() const {
    return source_->GetInstalledProducts();
}

std::shared_ptr<std::set<RevisionedID>> CurrentProcessedInstallState::GetRevisionedDUIds() const {
    return std::make_shared<std::set<RevisionedID>>(*ids_);
}

std::shared_ptr<InstallModel::IDUIndex> CurrentProcessedInstallState::GetDUIndex() const {
    static std::mutex indexMutex;
    std::lock_guard lock(indexMutex);
    if (!duIndex_) {
        auto index = std::make_shared<InstallModel::DUMapIndex>();
        for (const auto& id : *ids_) {
            const auto folder = source_->GetDUFolder(id);
            if (folder.empty()) continue;
            index->setDURootFolder(id, folder);
            if (const auto du = modelManager_ ? modelManager_->GetDUModel(folder, false) : nullptr) index->addDU(du);
        }
        duIndex_ = index;
    }
    return duIndex_;
}
