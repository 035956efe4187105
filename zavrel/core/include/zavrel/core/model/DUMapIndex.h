// DUMapIndex.h — the DU index over hash maps keyed by DU ids.
#pragma once

#include <zavrel/core/model/IDUIndex.h>

#include <cstddef>
#include <set>
#include <unordered_map>

namespace InstallModel {

/// Holds four maps keyed by ids as the id ordering compares them (A to Z folded; hashed, so a
/// look-up costs the same in a large index as in a small one):
///   1. models: revisioned id to DU model;
///   2. root folders: revisioned id to folder (independent of 1: a folder may be recorded
///      for an id without a model, and a model may have no folder);
///   3. revisions by resolved id: every id of map 1 is in the set of its resolved id;
///   4. revisions by reference id: every id of map 1 is in the set of its reference id.
/// Created empty; it only grows.
class DUMapIndex final : public IDUIndex {
public:
    DUMapIndex() = default;

    bool hasDU(const RevisionedID& id) const override;
    std::shared_ptr<IDeploymentUnit> getDeploymentUnit(const RefID& ref,
                                                       ObjectModel objectModel) const override;
    std::shared_ptr<IDeploymentUnit> getDeploymentUnit(const RevisionedID& id) const override;
    std::shared_ptr<IDeploymentUnit> getDeploymentUnit(const ResolvedID& id) const override;
    std::wstring getDURootFolder(const RevisionedID& id) const override;
    bool isEmpty() const override;

    /// Indexes a model under its id, replacing a model indexed there before. The model must
    /// not be null and its id must have a core (asserted).
    void addDU(const std::shared_ptr<IDeploymentUnit>& du);
    /// Records the root folder of a DU, replacing any earlier one.
    void setDURootFolder(const RevisionedID& id, const std::wstring& folder);

private:
    using RevisionSet = std::set<RevisionedID>;
    /// Hashes the id text with A to Z folded, so that ids equal in the id ordering hash alike.
    struct IdHash {
        std::size_t operator()(const RevisionedID& id) const;
        std::size_t operator()(const ResolvedID& id) const;
        std::size_t operator()(const RefID& id) const;
    };

    std::unordered_map<RevisionedID, std::shared_ptr<IDeploymentUnit>, IdHash> models_;
    std::unordered_map<RevisionedID, std::wstring, IdHash> rootFolders_;
    std::unordered_map<ResolvedID, std::shared_ptr<RevisionSet>, IdHash> revisionsByResolvedId_;
    std::unordered_map<RefID, std::shared_ptr<RevisionSet>, IdHash> revisionsByRefId_;
};

}  // namespace InstallModel
