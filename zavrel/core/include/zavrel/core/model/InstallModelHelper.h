// InstallModelHelper.h — walks across the install model: the action references of a root
// sequence, the features and instances of a feature tree, the DUs that instances require, and
// feature prerequisites resolved against the prerequisites that DUs declare.
//
// All functions are stateless. None throws on a bad model: unknown element kinds, DUs missing
// from the index and unresolved or ambiguous prerequisite references are logged and skipped;
// a duplicate feature id is logged and fails an assertion.
#pragma once

#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/model/RequiredDUCollection.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace InstallModelHelper {

/// Feature id to the feature's resolved prerequisites.
using FeaturePrerequisiteMap = std::map<std::wstring, std::shared_ptr<InstallModel::PrerequisiteList>>;
/// Feature id to the DUs with prerequisites that the feature's subtree requires.
using FeatureToPrereqDUsMap = std::map<std::wstring, std::shared_ptr<DUSet>>;

/// Appends to `matches` every action reference to `actionId` (compared without regard to
/// case) in the list and, depth first, in its sequence declarations and references, in
/// document order.
void WalkRootSequence(const std::wstring& actionId,
                      const std::shared_ptr<const InstallModel::DUSeedElementList>& elements,
                      std::vector<std::shared_ptr<InstallModel::IActionRef>>& matches);

/// The root and every feature below it, a feature before its children.
std::shared_ptr<InstallModel::FeatureList> GetAllFeatures(const std::shared_ptr<InstallModel::IFeature>& rootFeature);

/// The instances of `GetAllFeatures`, in that order.
std::shared_ptr<InstanceList> GetFeatureInstances(const std::shared_ptr<InstallModel::IFeature>& rootFeature);

/// The DUs that all instances of the tree require.
void CollectRequiredDUsOfFeatureTree(const std::shared_ptr<DUSet>& dus,
                                     const std::shared_ptr<InstallModel::IFeature>& rootFeature,
                                     const std::shared_ptr<InstallModel::IDUIndex>& index);
/// The DUs that the tree's product instances (not patches) require.
void CollectRequiredDUsOfFeature(const std::shared_ptr<DUSet>& dus,
                                 const std::shared_ptr<InstallModel::IFeature>& rootFeature,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index);
/// The DUs that one instance requires.
void CollectRequiredDUsOfInstance(const std::shared_ptr<DUSet>& dus, const std::shared_ptr<IInstance>& instance,
                                  const std::shared_ptr<InstallModel::IDUIndex>& index);

/// The first feature of the tree whose instance has the id (compared without regard to case);
/// null for a null root, an empty id or no match.
std::shared_ptr<InstallModel::IFeature> FindFeatureByInstanceId(
    const std::shared_ptr<InstallModel::IFeature>& rootFeature, const std::wstring& instanceId);

/// Fills `dusMap` for the feature's subtree: each feature maps to the DUs with at least one
/// prerequisite that it or a feature below it requires through non-patch instances.
void GenerateFeatureIdToPrereqDusMap(const std::shared_ptr<InstallModel::IFeature>& feature,
                                     FeatureToPrereqDUsMap& dusMap,
                                     const std::shared_ptr<InstallModel::IDUIndex>& index);

/// Fills `prereqMap` for the feature's subtree: each feature's own prerequisites with their
/// refs resolved against the DUs of `dusMap`, then every prerequisite of those DUs that the
/// feature does not reference. Each prerequisite object appears once per feature.
void CollectFeaturePrerequisites(const std::shared_ptr<InstallModel::IFeature>& feature,
                                 FeaturePrerequisiteMap& prereqMap, const FeatureToPrereqDUsMap& dusMap,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index);

/// `GenerateFeatureIdToPrereqDusMap` then `CollectFeaturePrerequisites` from the root.
void BuildFeaturePrerequisiteMap(const std::shared_ptr<InstallModel::IFeature>& rootFeature,
                                 FeaturePrerequisiteMap& prereqMap,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index);

}  // namespace InstallModelHelper
