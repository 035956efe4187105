// DUMapIndex.cpp — the DU index over hash maps.
#include <zavrel/core/model/DUMapIndex.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/core/util/StringUtil.h>

#include <functional>

namespace InstallModel {

namespace {

/// Keeps the highest revision seen so far. Revisions compare as dotted numbers, so "10"
/// ranks above "9" although its id sorts after it only by length; among revisions that
/// compare equal ("2" and "2.0") the one met first in id order stays.
class HighestRevision {
public:
    void consider(const RevisionedID& id) {
        if (best_ == nullptr || CompareRevisions(id.Revision(), best_->Revision()) > 0) best_ = &id;
    }
    const RevisionedID* get() const { return best_; }

private:
    const RevisionedID* best_ = nullptr;
};

template <class Map, class Key>
void AddToRevisionSet(Map& map, const Key& key, const RevisionedID& id) {
    auto& revisions = map[key];
    if (!revisions) revisions = std::make_shared<std::set<RevisionedID>>();
    revisions->insert(id);
}

}  // namespace

std::size_t DUMapIndex::IdHash::operator()(const RevisionedID& id) const {
    std::wstring text = id.w_str();
    StringUtil::ToLowerAsciiInPlace(text);
    return std::hash<std::wstring>()(text);
}

// Resolved and reference id texts hold no upper-case ASCII letter.
std::size_t DUMapIndex::IdHash::operator()(const ResolvedID& id) const { return std::hash<std::wstring>()(id.w_str()); }

std::size_t DUMapIndex::IdHash::operator()(const RefID& id) const { return std::hash<std::wstring>()(id.w_str()); }

bool DUMapIndex::hasDU(const RevisionedID& id) const { return models_.count(id) != 0; }

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const RefID& ref,
                                                               ObjectModel objectModel) const {
    auto found = revisionsByRefId_.find(ref);
    if (found == revisionsByRefId_.end()) return nullptr;

    // A DU built for the wanted object model wins over a neutral one wherever it stands in
    // the set; within each kind the highest revision wins.
    const std::wstring suffix = ObjectModel::ToSuffix(objectModel);
    HighestRevision exact;
    HighestRevision neutral;
    for (const RevisionedID& id : *found->second) {
        const std::wstring idObjectModel = id.ObjectModel();
        if (idObjectModel == suffix) {
            exact.consider(id);
        } else if (idObjectModel == L"nu") {
            neutral.consider(id);
        }
    }
    const RevisionedID* chosen = exact.get() != nullptr ? exact.get() : neutral.get();
    return chosen != nullptr ? getDeploymentUnit(*chosen) : nullptr;
}

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const RevisionedID& id) const {
    auto found = models_.find(id);
    return found == models_.end() ? nullptr : found->second;
}

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const ResolvedID& id) const {
    auto found = revisionsByResolvedId_.find(id);
    if (found == revisionsByResolvedId_.end()) return nullptr;
    HighestRevision highest;
    for (const RevisionedID& revisioned : *found->second) highest.consider(revisioned);
    return highest.get() != nullptr ? getDeploymentUnit(*highest.get()) : nullptr;
}

std::wstring DUMapIndex::getDURootFolder(const RevisionedID& id) const {
    auto found = rootFolders_.find(id);
    if (found != rootFolders_.end()) return found->second;
    InstallLog::Error(L"DUMapIndex::getDURootFolder: no root folder for du with id: " + id.w_str());
    return L"";
}

bool DUMapIndex::isEmpty() const { return models_.empty(); }

void DUMapIndex::addDU(const std::shared_ptr<IDeploymentUnit>& du) {
    INSTALL_ASSERT(du);
    INSTALL_ASSERT(!du->getId().CoreID().empty());
    const RevisionedID id = du->getId();
    models_[id] = du;
    AddToRevisionSet(revisionsByResolvedId_, id.GetResolvedID(), id);
    AddToRevisionSet(revisionsByRefId_, id.GetRefID(), id);
}

void DUMapIndex::setDURootFolder(const RevisionedID& id, const std::wstring& folder) { rootFolders_[id] = folder; }

}  // namespace InstallModel
