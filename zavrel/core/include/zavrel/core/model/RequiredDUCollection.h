// RequiredDUCollection.h — walking DU requirements and feature trees: the DUs that a list of
// instances or one DU needs, transitively, under each object model its references ask for;
// the highest revision of a DU; and the preorder list of a feature subtree.
#pragma once

#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IInstance.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/RefID.h>
#include <zavrel/core/model/RevisionedID.h>

#include <memory>
#include <set>
#include <vector>

/// A set of DUs, one entry per revisioned id (id ordering).
using DUSet = std::set<RevisionedID>;
using InstanceList = std::vector<std::shared_ptr<IInstance>>;

/// Adds to `dus` every DU that the instances reference, under each object model recorded for
/// the reference, and every DU those require through their required DUs, with the same object
/// model. Each found DU is expanded once per object model, so cycles end; a reference the
/// index cannot resolve adds nothing. A recorded object model text that is not "32", "64" or
/// "nu" fails an assertion.
void CollectRequiredDUsByObjectModel(const std::shared_ptr<DUSet>& dus, const std::shared_ptr<InstanceList>& instances,
                                     const std::shared_ptr<InstallModel::IDUIndex>& index);

/// Adds to `dus` the DUs that the DU `ref` requires, directly and transitively, each looked up
/// under `objectModel` and expanded once. The DU itself is added only when a requirement
/// cycle leads back to it; an unknown DU adds nothing.
void CollectRequiredDUIds(const std::shared_ptr<InstallModel::IDUIndex>& index, const RefID& ref, DUSet& dus,
                          ObjectModel objectModel);

/// Gathers into one set, over several starting DUs, what `CollectRequiredDUIds` gathers for
/// each, together with each starting DU itself. A DU is expanded once per object model over all
/// the calls, not once per call: what it requires is in the set from its first expansion on.
/// So many starts over one requirement graph cost its size, not its size per start.
class RequiredDUIdCollector {
public:
    /// Collects into `dus`, which must outlive the collector; `index` may be null (adds nothing).
    RequiredDUIdCollector(std::shared_ptr<InstallModel::IDUIndex> index, DUSet& dus);
    /// Adds the DU the index gives for `ref` under `objectModel` and every DU it requires,
    /// directly and transitively, under the same object model; an unknown DU adds nothing.
    void Add(const RefID& ref, ObjectModel objectModel);

private:
    std::shared_ptr<InstallModel::IDUIndex> index_;
    DUSet& dus_;
    std::set<std::pair<RefID, int>> expanded_;
};

/// The DU model with the highest revision (by `CompareRevisions`) that the index gives for
/// `ref` under the object models in the order 32, 64, neutral; on equal revisions the first
/// found stays. Null when the index knows none.
std::shared_ptr<InstallModel::IDeploymentUnit> SelectHighestRevisions(
    const RefID& ref, const std::shared_ptr<InstallModel::IDUIndex>& index);

/// Appends `feature` and then each child subtree in order (preorder). A null feature adds nothing.
void CollectDescendantFeatures(const std::shared_ptr<InstallModel::IFeature>& feature,
                               InstallModel::FeatureList& features);
