// IDUIndex.h — finds the DU models of one DU set by id.
//
// Lookups never throw: what is not indexed yields null or an empty text. The index is
// filled by the one thread that creates it and only read afterwards; it has no lock.
#pragma once

#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/RevisionedID.h>

namespace InstallModel {

/// Owned through a shared pointer made with the concrete type, so the destructor is
/// protected and not virtual.
class IDUIndex {
public:
    /// True when a model is indexed under exactly this id.
    virtual bool hasDU(const RevisionedID& id) const = 0;
    /// The model meant by a reference and a wanted object model: a DU of exactly that object
    /// model when one is indexed, else a neutral one; among several candidates of the same
    /// kind, the highest revision. Null when none fits.
    virtual std::shared_ptr<IDeploymentUnit> getDeploymentUnit(const RefID& ref,
                                                               ObjectModel objectModel) const = 0;
    /// The model indexed under exactly this id, or null.
    virtual std::shared_ptr<IDeploymentUnit> getDeploymentUnit(const RevisionedID& id) const = 0;
    /// The model of the highest revision indexed for this resolved id, or null.
    virtual std::shared_ptr<IDeploymentUnit> getDeploymentUnit(const ResolvedID& id) const = 0;
    /// The root folder recorded for the id; "" (and an Error line) when none is recorded.
    virtual std::wstring getDURootFolder(const RevisionedID& id) const = 0;
    /// True when no model is indexed.
    virtual bool isEmpty() const = 0;

protected:
    ~IDUIndex() = default;
};

}  // namespace InstallModel
