// FeatureToggleBench.cpp — a leaf toggle on the feature page's tree with its image update, on
// generated trees of 200 and 2,000 features, drawn into a real tree control of the page model.
//
// BM_ToggleLeafWholeTree is the reference: the toggle followed by the image update of the
// whole tree, every item's image set again (what a click cost before the counts of the shown
// tree). BM_ToggleLeaf is ours: the toggled subtree and its ancestors only. The goal: ours at
// 2,000 features at most 3 times ours at 200.
#include "FeatureSelectionTree.h"

#include "state/FeatureTreeTestSupport.h"

#include <platform/PageModel.h>

#include "TempSystemRoot.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace platform::ui;

constexpr int kTreeId = 5220;

// A root with groups of 19 leaves each: `features` features in all (rounded to whole groups).
std::shared_ptr<InstallModel::Feature> GeneratedModel(int features) {
    auto root = featuretest::Node(L"root");
    for (int group = 0; group < features / 20; ++group) {
        auto node = featuretest::Node(L"g" + std::to_wstring(group));
        for (int leaf = 0; leaf < 19; ++leaf)
            node->addChildFeature(featuretest::Leaf(L"g" + std::to_wstring(group) + L"." + std::to_wstring(leaf)));
        root->addChildFeature(node);
    }
    return root;
}

/// The shown tree of a generated product in a tree control of a page made on this thread.
struct ShownTree {
    explicit ShownTree(int features)
        : records(featuretest::Tree(GeneratedModel(features), {}, nullptr, true, false)),
          tree({[](const std::wstring&) { return std::wstring(); }, [](const std::wstring& text) { return text; },
                L"DlgFeaturesSelection"}),
          page(DialogTemplate{1, L"", kStylePopup, {0, 0, 331, 283}, L"Tahoma 8",
                              {{kTreeId, L"SysTreeView32", kStyleChild | kStyleVisible, L"", {10, 45, 311, 130}}}}) {
        if (!page.create()) return;
        control = page.item(kTreeId);
        tree.build(records, {});
        insert(*tree.root(), kTreeRoot);
        tree.initialise();
        draw(tree.takeChanged());
        for (FeatureTreeItem* item : tree.items())
            if (item->children.empty()) leaves.push_back(item);
    }
    ~ShownTree() { (void)page.destroyWindow(); }

    void insert(frollin::FeatureTreeItem& item, TreeItem parent) {
        item.handle = control->insertTreeItem(parent, item.text, reinterpret_cast<std::uintptr_t>(&item));
        for (auto& child : item.children) insert(*child, static_cast<TreeItem>(item.handle));
    }
    void draw(const std::vector<frollin::FeatureTreeItem*>& items) {
        for (frollin::FeatureTreeItem* item : items) {
            control->setStateImage(static_cast<TreeItem>(item->handle), item->image);
            if (item->bold) control->setTreeItemBold(static_cast<TreeItem>(item->handle), true);
        }
    }

    using FeatureTreeItem = frollin::FeatureTreeItem;
    std::shared_ptr<IFeatureInfo> records;
    frollin::FeatureSelectionTree tree;
    Dialog page;
    Control* control = nullptr;
    std::vector<FeatureTreeItem*> leaves;
};

void BM_ToggleLeaf(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    ShownTree shown(static_cast<int>(state.range(0)));
    if (shown.control == nullptr || shown.leaves.empty()) return state.SkipWithError("no tree control");
    std::size_t next = 0;
    for (auto _ : state) {
        frollin::FeatureTreeItem* leaf = shown.leaves[next++ % shown.leaves.size()];
        shown.tree.toggle(*leaf);
        shown.draw(shown.tree.takeChanged());
        benchmark::DoNotOptimize(shown.tree.canMoveOn());
    }
    state.counters["features"] = static_cast<double>(shown.tree.items().size());
}

void BM_ToggleLeafWholeTree(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    ShownTree shown(static_cast<int>(state.range(0)));
    if (shown.control == nullptr || shown.leaves.empty()) return state.SkipWithError("no tree control");
    const auto all = shown.tree.items();
    std::size_t next = 0;
    for (auto _ : state) {
        frollin::FeatureTreeItem* leaf = shown.leaves[next++ % shown.leaves.size()];
        shown.tree.toggle(*leaf);
        shown.tree.updateAllImages();
        (void)shown.tree.takeChanged();
        shown.draw(all);
        benchmark::DoNotOptimize(shown.tree.canMoveOn());
    }
    state.counters["features"] = static_cast<double>(all.size());
}

BENCHMARK(BM_ToggleLeafWholeTree)->Arg(200)->Arg(2000);
BENCHMARK(BM_ToggleLeaf)->Arg(200)->Arg(2000);

}  // namespace
