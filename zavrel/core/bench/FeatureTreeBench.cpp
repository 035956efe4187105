// FeatureTreeBench.cpp — applying a list of 500 feature ids and restoring a saved
// installing-state text on feature trees of 200 and 2,000 features. Both sizes do the same
// work per feature; the time should grow about linearly with the tree (ids are looked up in a
// map built once, not searched by a walk per id).
#include "model/Feature.h"
#include "model/Instance.h"

#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/core/state/FeatureUtil.h>

#include "state/EnableAllFeatureInfoProvider.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// A product tree of `count` features, eight children per feature, breadth first; leaves carry
// an instance. Returns the root and the ids in creation order.
std::shared_ptr<InstallModel::Feature> MakeProduct(int count, std::vector<std::wstring>& ids) {
    std::vector<std::shared_ptr<InstallModel::Feature>> all;
    for (int i = 0; i < count; ++i) {
        auto feature = std::make_shared<InstallModel::Feature>();
        feature->setId(L"Feature" + std::to_wstring(i));
        ids.push_back(feature->getId());
        if (i > 0) all[static_cast<std::size_t>((i - 1) / 8)]->addChildFeature(feature);
        all.push_back(feature);
    }
    for (auto& feature : all) {
        if (feature->getChildFeatures()->empty()) {
            auto instance = std::make_shared<InstallModel::Instance>();
            instance->setId(feature->getId() + L"-instance");
            feature->setInstance(instance);
        }
    }
    return all.front();
}

std::shared_ptr<IFeatureInfo> MakeTree(const std::shared_ptr<InstallModel::Feature>& product) {
    return CreateFeatureInfoTree(product, std::make_shared<const std::set<std::wstring>>(),
                                 std::make_shared<EnableAllFeatureInfoProvider>(), false, false);
}

// 500 ids spread evenly over the tree (ids repeat on the small tree), lower-cased as a user
// might type them.
std::wstring MakeList(const std::vector<std::wstring>& ids) {
    std::wstring list;
    for (std::size_t i = 0; i < 500; ++i) {
        if (!list.empty()) list += L",";
        list += L"feature" + ids[(i * 7919) % ids.size()].substr(7);
    }
    return list;
}

void BM_SetStatesFromList(benchmark::State& state) {
    std::vector<std::wstring> ids;
    const auto product = MakeProduct(static_cast<int>(state.range(0)), ids);
    const auto root = MakeTree(product);
    const std::wstring list = MakeList(ids);
    for (auto _ : state) {
        FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, list);
    }
    if (root->GetInstallingState(false) != InstallingState::Install) state.SkipWithError("the list selected nothing");
    state.counters["features"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_SetStatesFromList)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_RestoreSavedText(benchmark::State& state) {
    std::vector<std::wstring> ids;
    const auto product = MakeProduct(static_cast<int>(state.range(0)), ids);
    const auto root = MakeTree(product);
    FeatureUtil::SetFeatureStatesFromList(root, InstallMode::Install, MakeList(ids));
    const std::wstring saved = FeatureUtil::SaveFeatureTreeInstallingState(root);
    const auto other = MakeTree(product);
    for (auto _ : state) {
        FeatureUtil::RestoreFeatureTreeInstallingState(other, saved);
    }
    if (FeatureUtil::SaveFeatureTreeInstallingState(other) != saved) state.SkipWithError("restore differs");
    state.counters["features"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_RestoreSavedText)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
