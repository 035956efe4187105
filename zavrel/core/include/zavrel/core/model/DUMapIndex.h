// DUMapIndex.h — the DU index over hash maps keyed by DU ids.
#pragma once

#include <zavrel/core/model/IDUIndex.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace InstallModel {

/// Holds, keyed by ids as the id ordering compares them (A to Z folded; hashed, so a look-up
/// costs the same in a large index as in a small one):
///   1. one entry per revisioned id: its DU model and its root folder, each of which may be
///      missing (a folder may be recorded for an id without a model, and a model may have no
///      folder);
///   2. revisions by resolved id: every id with a model, in its resolved id's list;
///   3. revisions by reference id: every id with a model, in its reference id's list.
/// The lists of 2 and 3 point at the ids of the entries of 1 (a hash map never moves its
/// entries) and keep them in the id ordering, so each id text is held once.
/// Created empty; it only grows.
class DUMapIndex final : public IDUIndex {
public:
    DUMapIndex() = default;
    DUMapIndex(const DUMapIndex&) = delete;
    DUMapIndex& operator=(const DUMapIndex&) = delete;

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
    struct Entry {
        std::shared_ptr<IDeploymentUnit> model;
        std::wstring folder;
        bool hasFolder = false;
    };
    /// The ids with a model of one resolved or reference id, in the id ordering, each once.
    using RevisionList = std::vector<const RevisionedID*>;
    /// Hashes the id text with A to Z folded, so that ids equal in the id ordering hash alike.
    struct IdHash {
        std::size_t operator()(const DUID& id) const noexcept;
    };

    std::unordered_map<RevisionedID, Entry, IdHash> entries_;
    std::unordered_map<ResolvedID, RevisionList, IdHash> revisionsByResolvedId_;
    std::unordered_map<RefID, RevisionList, IdHash> revisionsByRefId_;
    std::size_t modelCount_ = 0;
};

}  // namespace InstallModel
