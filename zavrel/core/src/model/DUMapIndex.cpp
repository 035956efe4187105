// DUMapIndex.cpp — the DU index over hash maps.
#include <zavrel/core/model/DUMapIndex.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>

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

/// Puts `id` into `list` at its place in the id ordering, unless an equal id is there.
void addToRevisionList(std::vector<const RevisionedID*>& list, const RevisionedID& id) {
    const auto at = std::lower_bound(list.begin(), list.end(), &id,
                                     [](const RevisionedID* a, const RevisionedID* b) { return *a < *b; });
    if (at == list.end() || !(**at == id)) list.insert(at, &id);
}

}  // namespace

// FNV-1a over the folded characters: the same value for ids equal in the id ordering.
std::size_t DUMapIndex::IdHash::operator()(const DUID& id) const noexcept {
    std::size_t hash = 14695981039346656037ull;
    for (const wchar_t c : id.text()) {
        hash ^= duid_order::Fold(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool DUMapIndex::hasDU(const RevisionedID& id) const {
    const auto found = entries_.find(id);
    return found != entries_.end() && found->second.model != nullptr;
}

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const RefID& ref,
                                                               ObjectModel objectModel) const {
    auto found = revisionsByRefId_.find(ref);
    if (found == revisionsByRefId_.end()) return nullptr;

    // A DU built for the wanted object model wins over a neutral one wherever it stands in
    // the list; within each kind the highest revision wins.
    const std::wstring suffix = ObjectModel::ToSuffix(objectModel);
    HighestRevision exact;
    HighestRevision neutral;
    for (const RevisionedID* id : found->second) {
        const std::wstring idObjectModel = id->ObjectModel();
        if (idObjectModel == suffix) {
            exact.consider(*id);
        } else if (idObjectModel == L"nu") {
            neutral.consider(*id);
        }
    }
    const RevisionedID* chosen = exact.get() != nullptr ? exact.get() : neutral.get();
    return chosen != nullptr ? getDeploymentUnit(*chosen) : nullptr;
}

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const RevisionedID& id) const {
    auto found = entries_.find(id);
    return found == entries_.end() ? nullptr : found->second.model;
}

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const ResolvedID& id) const {
    auto found = revisionsByResolvedId_.find(id);
    if (found == revisionsByResolvedId_.end()) return nullptr;
    HighestRevision highest;
    for (const RevisionedID* revisioned : found->second) highest.consider(*revisioned);
    return highest.get() != nullptr ? getDeploymentUnit(*highest.get()) : nullptr;
}

std::wstring DUMapIndex::getDURootFolder(const RevisionedID& id) const {
    auto found = entries_.find(id);
    if (found != entries_.end() && found->second.hasFolder) return found->second.folder;
    InstallLog::Error(L"DUMapIndex::getDURootFolder: no root folder for du with id: " + id.w_str());
    return L"";
}

bool DUMapIndex::isEmpty() const { return modelCount_ == 0; }

void DUMapIndex::addDU(const std::shared_ptr<IDeploymentUnit>& du) {
    INSTALL_ASSERT(du);
    INSTALL_ASSERT(!du->getId().CoreID().empty());
    RevisionedID id = du->getId();
    auto found = entries_.find(id);
    if (found == entries_.end()) {
        found = entries_.emplace(std::move(id), Entry{}).first;
    } else if (found->second.model == nullptr) {
        // The entry holds only a folder so far: the listed id is spelled as the first model's
        // id (the entry moves nowhere, only its key's text changes).
        auto node = entries_.extract(found);
        node.key() = std::move(id);
        found = entries_.insert(std::move(node)).position;
    }
    if (found->second.model == nullptr) ++modelCount_;
    found->second.model = du;
    const RevisionedID& key = found->first;
    addToRevisionList(revisionsByResolvedId_[key.GetResolvedID()], key);
    addToRevisionList(revisionsByRefId_[key.GetRefID()], key);
}

void DUMapIndex::setDURootFolder(const RevisionedID& id, const std::wstring& folder) {
    Entry& entry = entries_[id];
    entry.folder = folder;
    entry.hasFolder = true;
}

}  // namespace InstallModel
