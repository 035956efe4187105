// FeatureTreeTestSupport.h — model feature trees written compactly, and a prerequisite
// provider whose failing features a test names.
#pragma once

#include "model/Feature.h"
#include "model/Instance.h"

#include <zavrel/core/state/FeatureInfoTree.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace featuretest {

// Turns short feature descriptions into model features, joins them into a tree and wraps that tree
// in the feature info nodes under test. A test nests the small builders, hands the root to the
// tree function with the installed ids, and afterwards looks up nodes or prints their states.
// Prerequisite answers come from a provider that passes everything unless a test names failing
// ids. Child order is kept from building to printing, so expected texts depend on it.
struct Spec {
    std::wstring id;
    InstallModel::FeatureDisplay display = InstallModel::FeatureDisplay::Expand;
    InstallModel::FeatureDefaultState defaultState = InstallModel::FeatureDefaultState::Install;
    bool withInstance = false;
};

// Gives back a feature without children; name, description and instance id are derived from the
// id, for example "inst-A1" for A1.
inline std::shared_ptr<InstallModel::Feature> MakeFeature(const Spec& spec) {
    auto feature = std::make_shared<InstallModel::Feature>();
    feature->setId(spec.id);
    feature->setName(spec.id + L" name");
    feature->setDescription(spec.id + L" description");
    feature->setDisplay(spec.display);
    feature->setDefaultState(spec.defaultState);
    // Without an instance the feature merely groups others, which matters to code that collects
    // features by instance, such as the repair ids.
    if (spec.withInstance) {
        auto instance = std::make_shared<InstallModel::Instance>();
        instance->setId(L"inst-" + spec.id);
        feature->setInstance(instance);
    }
    return feature;
}

inline std::shared_ptr<InstallModel::Feature> Leaf(const std::wstring& id) { return MakeFeature({id, InstallModel::FeatureDisplay::Expand, InstallModel::FeatureDefaultState::Install, true}); }
// Creates no instance, so a test that needs a hidden feature with one calls MakeFeature directly.
inline std::shared_ptr<InstallModel::Feature> Hidden(const std::wstring& id, bool installByDefault) {
    return MakeFeature({id, InstallModel::FeatureDisplay::Hidden,
                        installByDefault ? InstallModel::FeatureDefaultState::Install
                                         : InstallModel::FeatureDefaultState::NotInstalled,
                        false});
}
inline std::shared_ptr<InstallModel::Feature> Node(const std::wstring& id) { return MakeFeature({id}); }

// Changes the given parent and returns that same object, which lets calls be nested; a parent used
// twice would collect the children of both calls.
inline std::shared_ptr<InstallModel::Feature> With(std::shared_ptr<InstallModel::Feature> parent,
                                                  std::initializer_list<std::shared_ptr<InstallModel::Feature>> children) {
    for (const auto& child : children) parent->addChildFeature(child);
    return parent;
}

/// Fails the prerequisites of the named features and counts the questions per feature.
class FailingProvider final : public IFeatureInfoFromEngineProvider {
public:
    explicit FailingProvider(std::set<std::wstring> failing = {}) : failing_(std::move(failing)) {}
    // A feature's own failure decides first, then the chain of parents. With A failing and A1
    // mapped to A, asking for A1 with parents checked gives false and counts one question for each
    // of them. The map must not contain a cycle, or the recursion would not end.
    bool FeaturePrereqsPassed(const std::wstring& featureName, bool checkParents) override {
        ++asked[featureName];
        if (failing_.count(featureName) != 0) return false;
        if (checkParents) {
            const auto parent = parents.find(featureName);
            if (parent != parents.end()) return FeaturePrereqsPassed(parent->second, true);
        }
        return true;
    }
    // Filled by the test; while it is empty, checking parents changes no answer.
    std::map<std::wstring, std::wstring> parents;  // for checkParents answers
    std::map<std::wstring, int> asked;

private:
    std::set<std::wstring> failing_;
};

inline std::shared_ptr<IFeatureInfo> Tree(const std::shared_ptr<InstallModel::IFeature>& root,
                                          std::set<std::wstring> installed = {},
                                          std::shared_ptr<IFeatureInfoFromEngineProvider> provider = nullptr,
                                          bool applyDefaults = false, bool log = true) {
    // A test that does not care about prerequisites gets a provider that passes all features.
    if (!provider) provider = std::make_shared<FailingProvider>();
    return CreateFeatureInfoTree(root, std::make_shared<const std::set<std::wstring>>(std::move(installed)), provider,
                                 applyDefaults, log);
}

/// The node with the given id (exact), searched in pre-order.
inline std::shared_ptr<IFeatureInfo> Find(const std::shared_ptr<IFeatureInfo>& node, const std::wstring& id) {
    // Letter case matters here, unlike in FeatureUtil::FindFeature, so a test can tell which
    // spelling a node really has.
    if (*node->GetId() == id) return node;
    // Holding the pointer in a local keeps the list alive during the loop, even if the node hands
    // out a fresh one.
    const auto children = node->GetChildren();
    for (const auto& child : *children) {
        if (auto found = Find(child, id)) return found;
    }
    return nullptr;
}

/// "id=State" of every node in pre-order, stored states (enabled flag not respected).
inline std::wstring States(const std::shared_ptr<IFeatureInfo>& node) {
    std::wstring text = *node->GetId() + L"=" + InstallingState::ToString(node->GetInstallingState(false));
    const auto children = node->GetChildren();
    for (const auto& child : *children) text += L" " + States(child);
    return text;
}

}  // namespace featuretest
