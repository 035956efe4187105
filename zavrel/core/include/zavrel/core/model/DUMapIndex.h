// DUMapIndex.h — the DU index over hash maps keyed by DU ids.
#pragma once

#include <zavrel/core/model/IDUIndex.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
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
/// Each id text is held once: an entry keeps the id object of its first model (shared with
/// the model when the model is one the DU seed reader made), the lists of 2 and 3 point at
/// the entries' ids, and the keys of 2 and 3 are the leading parts of those id texts (a
/// resolved or reference id is the start of its revisioned id, letter case aside).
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
        std::shared_ptr<const RevisionedID> id;  // the key's storage
        std::shared_ptr<IDeploymentUnit> model;
        std::wstring folder;
        bool hasFolder = false;
    };
    /// The ids with a model of one resolved or reference id, in the id ordering, each once.
    using RevisionList = std::vector<const RevisionedID*>;
    /// Hash and equality of id texts with A to Z folded, so that ids equal in the id ordering
    /// meet, whether given as ids, as pointers to ids or as the texts themselves.
    /// The hash is deliberately not noexcept: the standard library then keeps each key's hash
    /// in its node, so a look-up walking a bucket compares stored hashes instead of hashing
    /// the text of every key it passes (a cache miss each in a large index).
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::wstring_view text) const;
        std::size_t operator()(const RevisionedID* id) const;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::wstring_view a, std::wstring_view b) const noexcept;
        bool operator()(const RevisionedID* a, const RevisionedID* b) const noexcept;
    };
    using RevisionMap = std::unordered_map<std::wstring_view, RevisionList, FoldedHash, FoldedEqual>;

    const Entry* find(const RevisionedID& id) const;
    /// Puts the entry's id into the list of `map` keyed by `leading` (a resolved or reference
    /// id of it).
    void addRevision(RevisionMap& map, const RevisionedID& id, const std::wstring& leading);

    std::unordered_map<const RevisionedID*, Entry, FoldedHash, FoldedEqual> entries_;
    RevisionMap revisionsByResolvedId_;
    RevisionMap revisionsByRefId_;
    // Keys of 2 and 3 that are not the start of their id's text; none for ids as the DU id
    // classes make them.
    std::deque<std::wstring> otherKeys_;
    std::size_t modelCount_ = 0;
};

}  // namespace InstallModel
