// DeclaringScopeWalk.h — the walks over the install model that property resolution and the
// declaration lookups need: the DUs a product's feature tree uses, the DUs a DU requires,
// the highest revision of a DU, and a DU's property declarations.
//
// None of them throws; ids the index cannot resolve add nothing.
#pragma once

#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <memory>
#include <set>
#include <vector>

namespace InstallModel {
class IDUIndex;
class IDeploymentUnit;
class IFeature;
class IPropertyDeclaration;
}  // namespace InstallModel

namespace PropertyModelWalk {

using DUSet = std::set<RevisionedID>;

/// Adds the DUs that the non-patch instances of the feature tree require, each under the
/// object models recorded for its reference, with their required DUs transitively (each
/// pair of DU and object model expanded once).
void CollectRequiredDUsOfFeature(DUSet& dus, const std::shared_ptr<InstallModel::IFeature>& rootFeature,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index);

/// Adds the DUs that the DU `ref` requires, directly and transitively, each looked up under
/// `objectModel` and visited once. The DU itself is not added unless a cycle leads back.
void CollectRequiredDUIds(const std::shared_ptr<InstallModel::IDUIndex>& index, const RefID& ref, DUSet& dus,
                          ObjectModel objectModel);

/// The DU model with the highest revision that the index gives for `ref` under any object
/// model; null when it knows none.
std::shared_ptr<InstallModel::IDeploymentUnit> SelectHighestRevisions(const RefID& ref,
                                                                      const std::shared_ptr<InstallModel::IDUIndex>& index);

/// The property declarations of a DU's action-framework data; empty when it has none.
std::vector<std::shared_ptr<InstallModel::IPropertyDeclaration>> DeclarationsOf(
    const std::shared_ptr<InstallModel::IDeploymentUnit>& du);

}  // namespace PropertyModelWalk
