// FeatureSelectionTree.h — the shown feature tree of the feature selection pages: one item per
// shown feature with its record copy (CCustomItem), its check image and the installing state
// the user chose, the toggling rules, and the write of the choice into the engine's feature
// records.
//
// Check images: 1 some selected, 2 unselected, 3 disabled, 4 all selected (0: none yet); an
// item's check state is its image minus one. Invariants that keep a toggle cheap:
//   1. every item counts how many of its children have check state 3 (all) and 0 (some); only
//      setImage changes an image, and it keeps the parent's counts;
//   2. after build and initialise, every enabled item's image agrees with its children (the
//      image update of the whole tree has run once), so a toggle only re-derives the toggled
//      item's subtree and then its ancestors, each from its children's counts.
// A toggle therefore costs the toggled subtree plus the depth of the tree, never the tree.
#pragma once

#include <zavrel/core/state/IFeatureInfo.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace frollin {

/// Check images of the tree, by state image index.
enum CheckImage : int { kImageNone = 0, kImageSome = 1, kImageUnselected = 2, kImageDisabled = 3, kImageAll = 4 };

/// The page's copy of one shown feature record, made when the tree is built.
struct CCustomItem {
    /// Copies the record's facts; `parent` is null for the root.
    CCustomItem(IFeatureInfo& feature, IFeatureInfo* parent);

    std::wstring id;
    std::wstring name;
    std::wstring parentName;
    std::wstring description;
    /// The property naming why the feature is unavailable; empty when every prerequisite passed.
    std::wstring reasonProperty;
    int display = 0;
    int expandMode = 0;
    /// 1 installed, 0 otherwise.
    int installedState = 0;
    /// The installing state the user chose (0 NoChange, 1 Install, 2 Uninstall).
    int installingState = 0;
    int defaultState = 0;
    bool enabled = false;
};

/// One shown item: the record copy, its place in the tree and how it is drawn.
struct FeatureTreeItem {
    explicit FeatureTreeItem(CCustomItem itemRecord) : record(std::move(itemRecord)) {}

    CCustomItem record;
    /// The feature name formatted through the page's texts.
    std::wstring text;
    FeatureTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<FeatureTreeItem>> children;
    int image = kImageNone;
    bool bold = false;
    bool expanded = false;
    /// Children with check state 3 (all selected) and 0 (some selected).
    std::size_t childrenAll = 0;
    std::size_t childrenSome = 0;
    /// Free for the page (the handle of its tree control item).
    std::size_t handle = 0;
    /// Listed among the changed items not yet taken.
    bool changePending = false;

    int checkState() const { return image - 1; }
    bool checked() const { return image == kImageSome || image == kImageAll; }
};

/// What the tree needs of its page: property values, formatted texts and the class name that
/// its log lines carry ("DlgFeaturesSelection").
struct FeatureTreeSources {
    std::function<std::wstring(const std::wstring&)> property;
    std::function<std::wstring(const std::wstring&)> formatText;
    std::wstring className;
};

class FeatureSelectionTree {
public:
    explicit FeatureSelectionTree(FeatureTreeSources sources);

    /// Shows the root record and its descendants: hidden features and, with a filter, features
    /// whose id the filter does not name (without regard to case) are left out with their
    /// subtrees; the root is always shown. Replaces any earlier tree.
    void build(const std::shared_ptr<IFeatureInfo>& root, const std::vector<std::wstring>& filterIds);
    /// The first check images, the expansion and the image update of the whole tree.
    void initialise();

    FeatureTreeItem* root() { return root_.get(); }
    const FeatureTreeItem* root() const { return root_.get(); }
    /// Every shown item in pre-order.
    std::vector<FeatureTreeItem*> items();

    /// The user's click on the item's state icon (or Space on it): a disabled item stays as it
    /// is; otherwise the item and its enabled subtree flip between selected and unselected, and
    /// the images of the subtree and of the ancestors follow.
    void toggle(FeatureTreeItem& item);
    /// The image update of the whole tree, from the root (what a toggle would cost without the
    /// counts of invariant 1; the benchmark's reference).
    void updateAllImages() {
        if (root_) updateImages(*root_);
    }
    /// Next and Disk Cost may be pressed: the root is not unselected.
    bool canMoveOn() const { return root_ && root_->checkState() != kImageUnselected - 1; }

    /// Writes the installing state of every enabled shown leaf into each record below `rootRecord`
    /// with its id (without regard to case; not below a matching record), in tree order.
    void writeSelection(const std::shared_ptr<IFeatureInfo>& rootRecord);

    /// The items whose image or bold state changed since the last call, each once.
    std::vector<FeatureTreeItem*> takeChanged();

    /// Whether an installed state and an installing state mean "checked"; any other pair than
    /// the four expected ones logs an Error and answers false.
    bool expectedCheckState(int installedState, int installingState);
    /// The installing state a check gives an item of that installed state; an unexpected
    /// installed state logs an Error and gives NoChange.
    int expectedInstallingState(bool checked, int installedState);
    /// The text of the last Error the two state tables logged.
    const std::wstring& diagnosticText() const { return diagnosticText_; }

    /// The texts the logs print for the states.
    static std::wstring installingStateName(int state);
    static std::wstring installedStateName(int state);

private:
    std::unique_ptr<FeatureTreeItem> buildItem(const std::shared_ptr<IFeatureInfo>& feature, IFeatureInfo* parent,
                                               const std::vector<std::wstring>& filterIds);
    void initCheckStates(FeatureTreeItem& item);
    void expandItems(FeatureTreeItem& item);
    bool updateImages(FeatureTreeItem& item);
    void updateFromChildren(FeatureTreeItem& item);
    void applyCheckToSubtree(FeatureTreeItem& item, bool select);
    void setImage(FeatureTreeItem& item, int image);
    void setBold(FeatureTreeItem& item);

    FeatureTreeSources sources_;
    std::unique_ptr<FeatureTreeItem> root_;
    std::vector<FeatureTreeItem*> changed_;
    std::wstring diagnosticText_;
};

/// The feature ids of a dialog argument: the runs between ";" trimmed at both ends (an empty
/// run between two ";" stays, a trailing ";" adds none).
std::vector<std::wstring> SplitDialogArgument(const std::wstring& text);

}  // namespace frollin
