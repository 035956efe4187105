// DlgFeaturesSelection.h — the feature selection pages: "SelectFeatures.dialog" (template
// 4520) and "QrbAddonSelectFeatures.dialog" (DlgTenvarkAddonFeaturesSelection, template 7134,
// the same controls laid out otherwise). The page shows the product's feature tree with a check
// image on each feature, lets the user choose, explains each feature and why it is unavailable,
// and on Next writes the installing state of every selectable leaf into the engine's feature
// records (NoChange on the root first, which clears every pending change), costs the selection
// on a worker thread, and ends only when every drive that receives files has room. It writes no
// property of its own. Back and Cancel write nothing.
#pragma once

#include "FeatureSelectionTree.h"

#include <zavrel/dialogs/DlgBase2.h>

#include <platform/PageModel.h>

#include <string>
#include <vector>

class DlgFeaturesSelection : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4520;
    static constexpr int kTreeId = 5220;
    static constexpr int kDescriptionId = 5221;
    static constexpr int kDiskCostButtonId = 5222;
    static constexpr int kDisplayButtonId = 7022;

    DlgFeaturesSelection(std::wstring dialogId, std::shared_ptr<IProductContext> context);
    ~DlgFeaturesSelection() override;

    /// The shown tree (empty before the window is made or without a root record).
    const frollin::FeatureSelectionTree& featureTree() const { return tree_; }
    bool filterActive() const { return filterActive_; }
    const std::vector<std::wstring>& filterIds() const { return filterIds_; }

protected:
    /// For the page classes that share this page's behaviour under another layout.
    DlgFeaturesSelection(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId,
                         std::wstring className);

    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    bool onNotify(platform::ui::Notification& notification) override;
    void onDestroy() override;
    void LoadValues() override;
    /// Nothing: Next writes the feature records before it calls the base's Next.
    void StoreValues() override {}
    void OnDiskCostResult(std::map<std::wstring, std::uint64_t> bytesByDrive) override;

private:
    void loadStateImages(platform::ui::Control& tree);
    void insertItems(platform::ui::Control& tree, frollin::FeatureTreeItem& item, platform::ui::TreeItem parent);
    void showChanges();
    void updateCheckstate(platform::ui::TreeItem item);
    void OnTvnSelchangedTreeCustom(platform::ui::TreeItem item);
    void OnBnClickedNext();
    void OnBnClickedDiskCost();
    void writeSelectionAndCost(bool moveOn);
    void OnBnClickedDisplay();
    frollin::FeatureTreeItem* itemOf(platform::ui::TreeItem item) const;

    std::wstring className_;
    frollin::FeatureSelectionTree tree_;
    bool filterActive_ = false;
    std::vector<std::wstring> filterIds_;
    bool treeBuilt_ = false;
    std::wstring installFolder_;
    bool moveOnAfterCosting_ = false;
    bool startedByNext_ = false;
    /// A costing has been started and has not answered yet.
    bool costingRunning_ = false;
};

/// The Tenvark add-on's feature page: the same page under template 7134.
class DlgTenvarkAddonFeaturesSelection : public DlgFeaturesSelection {
public:
    static constexpr std::uint32_t kTemplateId = 7134;
    DlgTenvarkAddonFeaturesSelection(std::wstring dialogId, std::shared_ptr<IProductContext> context);
};
