// DUMapIndex.cpp — the DU index over hash maps.
#include <zavrel/core/model/DUMapIndex.h>

#include "model/DeploymentUnit.h"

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

/// The id object a model has: the reader's DU model shares its own, any other gets a copy.
std::shared_ptr<const RevisionedID> idObjectOf(const IDeploymentUnit& du) {
    if (const auto* ours = dynamic_cast<const DeploymentUnit*>(&du); ours != nullptr && ours->sharedId()) {
        return ours->sharedId();
    }
    return std::make_shared<const RevisionedID>(du.getId());
}

}  // namespace

// FNV-1a over the folded characters: the same value for ids equal in the id ordering.
std::size_t DUMapIndex::FoldedHash::operator()(std::wstring_view text) const {
    std::size_t hash = 14695981039346656037ull;
    for (const wchar_t c : text) {
        hash ^= duid_order::Fold(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::size_t DUMapIndex::FoldedHash::operator()(const RevisionedID* id) const { return (*this)(id->text()); }

bool DUMapIndex::FoldedEqual::operator()(std::wstring_view a, std::wstring_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && duid_order::Fold(a[i]) != duid_order::Fold(b[i])) return false;
    }
    return true;
}

bool DUMapIndex::FoldedEqual::operator()(const RevisionedID* a, const RevisionedID* b) const noexcept {
    return *a == *b;
}

const DUMapIndex::Entry* DUMapIndex::find(const RevisionedID& id) const {
    const auto found = entries_.find(&id);
    return found == entries_.end() ? nullptr : &found->second;
}

bool DUMapIndex::hasDU(const RevisionedID& id) const {
    const Entry* entry = find(id);
    return entry != nullptr && entry->model != nullptr;
}

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const RefID& ref,
                                                               ObjectModel objectModel) const {
    auto found = revisionsByRefId_.find(std::wstring_view(ref.text()));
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
    const Entry* entry = find(id);
    return entry == nullptr ? nullptr : entry->model;
}

std::shared_ptr<IDeploymentUnit> DUMapIndex::getDeploymentUnit(const ResolvedID& id) const {
    auto found = revisionsByResolvedId_.find(std::wstring_view(id.text()));
    if (found == revisionsByResolvedId_.end()) return nullptr;
    HighestRevision highest;
    for (const RevisionedID* revisioned : found->second) highest.consider(*revisioned);
    return highest.get() != nullptr ? getDeploymentUnit(*highest.get()) : nullptr;
}

std::wstring DUMapIndex::getDURootFolder(const RevisionedID& id) const {
    const Entry* entry = find(id);
    if (entry != nullptr && entry->hasFolder) return entry->folder;
    InstallLog::Error(L"DUMapIndex::getDURootFolder: no root folder for du with id: " + id.w_str());
    return L"";
}

bool DUMapIndex::isEmpty() const { return modelCount_ == 0; }

void DUMapIndex::addRevision(RevisionMap& map, const RevisionedID& id, const std::wstring& leading) {
    const std::wstring_view text = id.text();
    std::wstring_view key = text.substr(0, leading.size());
    if (key.size() != leading.size() || !FoldedEqual()(key, leading)) key = otherKeys_.emplace_back(leading);
    RevisionList& list = map[key];
    const auto at = std::lower_bound(list.begin(), list.end(), &id,
                                     [](const RevisionedID* a, const RevisionedID* b) { return *a < *b; });
    if (at == list.end() || !(**at == id)) list.insert(at, &id);
}

void DUMapIndex::addDU(const std::shared_ptr<IDeploymentUnit>& du) {
    INSTALL_ASSERT(du);
    INSTALL_ASSERT(!du->getId().CoreID().empty());
    std::shared_ptr<const RevisionedID> id = idObjectOf(*du);
    auto found = entries_.find(id.get());
    if (found == entries_.end()) {
        const RevisionedID* key = id.get();
        found = entries_.emplace(key, Entry{std::move(id), nullptr, {}, false}).first;
    } else if (found->second.model == nullptr) {
        // The entry holds only a folder so far: it takes the first model's id (and spelling).
        // Nothing points at the entry's id yet; the entry itself moves nowhere.
        auto node = entries_.extract(found);
        node.key() = id.get();
        node.mapped().id = std::move(id);
        found = entries_.insert(std::move(node)).position;
    }
    Entry& entry = found->second;
    if (entry.model == nullptr) ++modelCount_;
    entry.model = du;
    const RevisionedID& key = *entry.id;
    addRevision(revisionsByResolvedId_, key, key.GetResolvedID().text());
    addRevision(revisionsByRefId_, key, key.GetRefID().text());
}

void DUMapIndex::setDURootFolder(const RevisionedID& id, const std::wstring& folder) {
    auto found = entries_.find(&id);
    if (found == entries_.end()) {
        auto owned = std::make_shared<const RevisionedID>(id);
        const RevisionedID* key = owned.get();
        found = entries_.emplace(key, Entry{std::move(owned), nullptr, {}, false}).first;
    }
    found->second.folder = folder;
    found->second.hasFolder = true;
}

}  // namespace InstallModel
