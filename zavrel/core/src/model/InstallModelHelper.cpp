// InstallModelHelper.cpp — walks across the install model.
#include <zavrel/core/model/InstallModelHelper.h>

#include "model/impl/Prerequisite.h"
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <set>

using InstallModel::IFeature;
using InstallModel::IPrerequisite;
using InstallModel::SeedElementType;

namespace InstallModelHelper {

namespace {

// Searches sequence trees for action references and works out, for a tree of features, the
// deployment units they require and the prerequisites that apply to each feature. Prerequisites
// take two passes, run in order by `BuildFeaturePrerequisiteMap`. The first maps each feature id
// to the DUs with prerequisites in that feature's subtree; the second reads this map to resolve
// references and build the final lists. The feature id is the key that joins the passes, so it
// must be unique within the tree.
bool isProductInstance(const std::shared_ptr<IInstance>& instance) {
    // A null instance gives false, so callers can pass a feature's instance without checking it
    // first.
    return instance && instance->getInstallType() != InstanceInstallType::Patch;
}

/// The prerequisites of the DU's action-framework data; null when the DU has none recorded.
const InstallModel::PrerequisiteList* prerequisitesOf(const std::shared_ptr<InstallModel::IDeploymentUnit>& du) {
    const auto data = du->getIAFData();
    // The result points into the data object and owns nothing, so it must not be used beyond the
    // life of that object.
    return data ? &data->prerequisites : nullptr;
}

/// A feature's resolved prerequisites: each object once, in the order first added.
class PrerequisiteCollection {
public:
    void add(const std::shared_ptr<IPrerequisite>& prerequisite) {
        // `insert` reports true only for an address not seen before. Identity is the object, not
        // its id: two objects with the same id are both kept.
        if (seen_.insert(prerequisite.get()).second) list_->push_back(prerequisite);
    }
    const std::shared_ptr<InstallModel::PrerequisiteList>& list() const { return list_; }

private:
    // The raw pointers stay valid because `list_` shares ownership of every object recorded here.
    std::set<const IPrerequisite*> seen_;
    std::shared_ptr<InstallModel::PrerequisiteList> list_ = std::make_shared<InstallModel::PrerequisiteList>();
};

/// `ownText` when the feature's prerequisite gives it, else the DU's.
InstallModel::SeedText preferOwn(const InstallModel::SeedText& ownText, const InstallModel::SeedText& duText) {
    // Presence decides, not content: an own text that exists but is empty still wins over the
    // DU's.
    return ownText ? ownText : duText;
}

/// The DU models of a feature's DU set; ids the index does not know are logged as `context`.
template <typename Visit>
void forEachIndexedDU(const DUSet& dus, const std::shared_ptr<InstallModel::IDUIndex>& index, const wchar_t* context,
                      Visit&& visit) {
    for (const RevisionedID& id : dus) {
        const auto du = index->getDeploymentUnit(id);
        if (!du) {
            InstallLog::Warn(std::wstring(context) + L": DU not in DUIndex.  Id: " + id.w_str());
            continue;
        }
        visit(du);
    }
}

}  // namespace

// Searches depth first and appends to `matches` without clearing it, so the recursive calls share
// one result in sequence order. Ids are compared without regard to case, and an action referenced
// twice is listed twice.
void WalkRootSequence(const std::wstring& actionId,
                      const std::shared_ptr<const InstallModel::DUSeedElementList>& elements,
                      std::vector<std::shared_ptr<InstallModel::IActionRef>>& matches) {
    if (!elements) return;
    for (const auto& element : *elements) {
        switch (element->GetType()) {
            case SeedElementType::ActionRef: {
                // The type tag must agree with the object's class, since the result of the cast is
                // used directly. The same holds for the two sequence cases below.
                auto actionRef = std::dynamic_pointer_cast<InstallModel::IActionRef>(element);
                if (PocoWrapper::icompare(*actionRef->getId(), actionId) == 0) matches.push_back(actionRef);
                break;
            }
            case SeedElementType::PropertyElement:
                // Properties are expected here but cannot match an action; without this case they
                // would be logged as unrecognized.
                break;
            case SeedElementType::SequenceDeclaration:
                WalkRootSequence(actionId,
                                 std::dynamic_pointer_cast<InstallModel::ISequenceDeclaration>(element)->getChildElements(),
                                 matches);
                break;
            case SeedElementType::SequenceRef:
                WalkRootSequence(actionId,
                                 std::dynamic_pointer_cast<InstallModel::ISequenceRef>(element)->getChildElements(),
                                 matches);
                break;
            default:
                // An unknown element is logged and passed over; the walk goes on with its next
                // sibling.
                InstallLog::Error(L"Unrecognized seed element present in root sequence: " +
                                  std::to_wstring(static_cast<int>(element->GetType())));
                break;
        }
    }
}

std::shared_ptr<InstallModel::FeatureList> GetAllFeatures(const std::shared_ptr<IFeature>& rootFeature) {
    auto features = std::make_shared<InstallModel::FeatureList>();
    CollectDescendantFeatures(rootFeature, *features);
    return features;
}

std::shared_ptr<InstanceList> GetFeatureInstances(const std::shared_ptr<IFeature>& rootFeature) {
    auto instances = std::make_shared<InstanceList>();
    const auto features = GetAllFeatures(rootFeature);  // held: the loop must not outlive it
    for (const auto& feature : *features) {
        // Features without an instance add nothing, so positions in this list do not correspond to
        // positions in the feature list.
        if (auto instance = feature->getInstance()) instances->push_back(instance);
    }
    return instances;
}

// Takes the instances of the tree whatever their install type, patches included;
// `CollectRequiredDUsOfFeature` is the variant that leaves patches out.
void CollectRequiredDUsOfFeatureTree(const std::shared_ptr<DUSet>& dus, const std::shared_ptr<IFeature>& rootFeature,
                                     const std::shared_ptr<InstallModel::IDUIndex>& index) {
    CollectRequiredDUsByObjectModel(dus, GetFeatureInstances(rootFeature), index);
}

void CollectRequiredDUsOfFeature(const std::shared_ptr<DUSet>& dus, const std::shared_ptr<IFeature>& rootFeature,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index) {
    auto productInstances = std::make_shared<InstanceList>();
    const auto instances = GetFeatureInstances(rootFeature);
    for (const auto& instance : *instances) {
        if (isProductInstance(instance)) productInstances->push_back(instance);
    }
    CollectRequiredDUsByObjectModel(dus, productInstances, index);
}

void CollectRequiredDUsOfInstance(const std::shared_ptr<DUSet>& dus, const std::shared_ptr<IInstance>& instance,
                                  const std::shared_ptr<InstallModel::IDUIndex>& index) {
    // Wraps the instance in a list of one element so that the single case runs through the same
    // collection as the tree cases.
    CollectRequiredDUsByObjectModel(dus, std::make_shared<InstanceList>(1, instance), index);
}

std::shared_ptr<IFeature> FindFeatureByInstanceId(const std::shared_ptr<IFeature>& rootFeature,
                                                  const std::wstring& instanceId) {
    // An empty id is rejected early because it would otherwise compare equal to an instance whose
    // id was not set.
    if (!rootFeature || instanceId.empty()) return nullptr;
    const auto features = GetAllFeatures(rootFeature);
    for (const auto& feature : *features) {
        const auto instance = feature->getInstance();
        // The first match in list order wins, and case is ignored.
        if (instance && PocoWrapper::icompare(instance->getId(), instanceId) == 0) return feature;
    }
    return nullptr;
}

// Fills `dusMap` for the feature and its whole subtree. A feature's set holds its own DUs that
// have prerequisites plus the sets of its children. If a root needs DU A and its child needs DU B,
// both with prerequisites, the child maps to {B} and the root to {A, B}.
void GenerateFeatureIdToPrereqDusMap(const std::shared_ptr<IFeature>& feature, FeatureToPrereqDUsMap& dusMap,
                                     const std::shared_ptr<InstallModel::IDUIndex>& index) {
    const std::wstring featureId = feature->getId();
    if (dusMap.count(featureId) != 0) {
        InstallLog::Error(L"Duplicate features with id: " + featureId);
        INSTALL_ASSERT(dusMap.count(featureId) == 0);
    }
    auto featureDUs = std::make_shared<DUSet>();
    // Registered before the recursion, so a descendant that reuses this id runs into the duplicate
    // check. The map shares the set, so DUs inserted below show up in it.
    dusMap[featureId] = featureDUs;

    // A patch instance adds no DUs of its own, but the children are still visited and merged.
    if (const auto instance = feature->getInstance(); isProductInstance(instance)) {
        // Collected into a separate set first, because only DUs with at least one prerequisite may
        // enter `featureDUs`.
        auto instanceDUs = std::make_shared<DUSet>();
        CollectRequiredDUsOfInstance(instanceDUs, instance, index);
        for (const RevisionedID& id : *instanceDUs) {
            const auto du = index->getDeploymentUnit(id);
            if (!du) {
                InstallLog::Warn(L"GenerateFeatureIdToPrereqDusMap: DU not in DUIndex.  Id: " + id.w_str());
                continue;
            }
            const auto* prerequisites = prerequisitesOf(du);
            if (prerequisites && !prerequisites->empty()) featureDUs->insert(id);
        }
    }
    for (const auto& child : *feature->getChildFeatures()) {
        GenerateFeatureIdToPrereqDusMap(child, dusMap, index);
        // The recursive call has just created this entry, so the lookup finds a filled set.
        const auto childDUs = dusMap[child->getId()];
        featureDUs->insert(childDUs->begin(), childDUs->end());
    }
}

// Builds the list in two steps: the feature's own prerequisites, with references resolved, then
// those its DUs declare. If the feature refers to id A with its own reason and its DUs declare A
// and B, the list is a merged A carrying that reason, followed by B; the declared A is not added
// again.
void CollectFeaturePrerequisites(const std::shared_ptr<IFeature>& feature, FeaturePrerequisiteMap& prereqMap,
                                 const FeatureToPrereqDUsMap& dusMap,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index) {
    static constexpr wchar_t context[] = L"CollectFeaturePrerequisites";
    const std::wstring featureId = feature->getId();
    if (prereqMap.count(featureId) != 0) {
        // Only logged: processing continues and the assignment further down replaces the earlier
        // list.
        InstallLog::Error(
            L"CollectFeaturePrerequisites: featurePrereqMap already contains a mapping for feature.  Id: " + featureId);
    }
    PrerequisiteCollection result;
    std::set<std::wstring> referencedIds;
    const auto featureDUs = dusMap.find(featureId);
    auto logMissingFeature = [&] {
        InstallLog::Error(L"CollectFeaturePrerequisites: Feature not in featureToPrereqDUsMap.  Id: " + featureId);
    };

    if (const auto ownPrerequisites = feature->getPrerequisites()) {
        for (const auto& own : *ownPrerequisites) {
            if (!own->getRef()) {
                result.add(own);
                continue;
            }
            const std::wstring& ref = *own->getRef();
            // Recorded before the lookup, so the declared prerequisites with this id stay out of
            // the second step even when the reference matches none or several of them.
            referencedIds.insert(ref);
            if (featureDUs == dusMap.end()) {
                logMissingFeature();
                continue;
            }
            // Matches are gathered across the DUs of the feature's subtree, because a reference is
            // accepted only when exactly one declaration fits.
            std::vector<std::shared_ptr<IPrerequisite>> matches;
            forEachIndexedDU(*featureDUs->second, index, context, [&](const auto& du) {
                if (const auto* prerequisites = prerequisitesOf(du)) {
                    for (const auto& declared : *prerequisites) {
                        if (declared->getId() && *declared->getId() == ref) matches.push_back(declared);
                    }
                }
            });
            if (matches.size() == 1) {
                const auto& declared = matches.front();
                // Builds a new object, leaving the DU's declaration unchanged. The reference text
                // becomes the id and `ref` stays unset, as `Prerequisite` requires exactly one of
                // the two. Condition and child elements come from the declaration, since a
                // reference may not carry any.
                result.add(std::make_shared<InstallModel::Prerequisite>(InstallModel::Prerequisite::Fields{
                    .id = own->getRef(),
                    .type = preferOwn(own->getPrerequisiteType(), declared->getPrerequisiteType()),
                    .reason = preferOwn(own->getReason(), declared->getReason()),
                    .description = preferOwn(own->getDescription(), declared->getDescription()),
                    .childElements = declared->getChildElements(),
                    .condition = declared->getCondition()}));
            } else if (matches.empty()) {
                InstallLog::Error(L"CollectFeaturePrerequisites: No prereq with id: " + ref +
                                  L", referenced from feature: " + featureId);
            } else {
                InstallLog::Error(L"CollectFeaturePrerequisites: multiple prereqs with id: " + ref +
                                  L", referenced from feature: " + featureId);
            }
        }
    }

    if (featureDUs == dusMap.end()) {
        logMissingFeature();
    } else {
        forEachIndexedDU(*featureDUs->second, index, context, [&](const auto& du) {
            if (const auto* prerequisites = prerequisitesOf(du)) {
                for (const auto& declared : *prerequisites) {
                    // A declaration without an id cannot be the target of a reference, so it is
                    // added without the lookup.
                    if (!declared->getId() || referencedIds.count(*declared->getId()) == 0) result.add(declared);
                }
            }
        });
    }
    // Stored even when the list is empty or the feature was absent from `dusMap`, so every visited
    // feature has an entry.
    prereqMap[featureId] = result.list();

    // Children are resolved against their own DU sets and inherit nothing here. As the sets were
    // merged upwards, a prerequisite declared by a child's DU can appear for its ancestors too.
    for (const auto& child : *feature->getChildFeatures()) CollectFeaturePrerequisites(child, prereqMap, dusMap, index);
}

void BuildFeaturePrerequisiteMap(const std::shared_ptr<IFeature>& rootFeature, FeaturePrerequisiteMap& prereqMap,
                                 const std::shared_ptr<InstallModel::IDUIndex>& index) {
    FeatureToPrereqDUsMap dusMap;
    GenerateFeatureIdToPrereqDusMap(rootFeature, dusMap, index);
    CollectFeaturePrerequisites(rootFeature, prereqMap, dusMap, index);
}

}  // namespace InstallModelHelper
