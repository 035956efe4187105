// DlgFeaturesSelection.cpp — the feature selection pages, their templates 4520 and 7134 and
// their makers.
#include "DlgFeaturesSelection.h"

#include "DialogTable.h"
#include "DlgDiskCosting.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>
#include <platform/PageResources.h>

#include <algorithm>
#include <array>

namespace {

using namespace platform::ui;

// The two layouts of the same controls: the add-on page has its title block lower and a
// smaller tree and description.
struct FeatureLayout {
    // FeatureTemplate's callers fill these fields by position, so their order matters. All but the
    // id are dialog units.
    std::uint32_t templateId;
    int titleTop;
    int treeTop;
    int treeHeight;
    int descriptionHeight;
};

// The description and the Disk Cost button sit 6 units below the tree. For template 4520 that is
// 45 + 130 + 6 = 181, for 7134 it is 77 + 110 + 6 = 193. With heights of 60 and 48 both
// descriptions end at 241, above the Display button at 262; keep that sum when changing a layout.
DialogTemplate FeatureTemplate(const FeatureLayout& layout) {
    const int descriptionTop = layout.treeTop + layout.treeHeight + 6;
    // Buttons, lines and lines at root, selection always shown; the page draws its own check
    // images as state images.
    DialogTemplate page = frollin::WizardPageTemplate(
        layout.templateId,
        {{DlgFeaturesSelection::kTreeId, L"SysTreeView32", kStyleChild | kStyleVisible | kStyleTabStop, L"",
          {10, layout.treeTop, 311, layout.treeHeight}},
         frollin::StaticText(DlgFeaturesSelection::kDescriptionId, {10, descriptionTop, 250, layout.descriptionHeight}),
         {DlgFeaturesSelection::kDiskCostButtonId, L"Button", kStyleChild | kStyleVisible | kStyleTabStop, L"Disk Cost",
          {270, descriptionTop, 50, 14}},
         {DlgFeaturesSelection::kDisplayButtonId, L"Button", kStyleChild | kStyleTabStop, L"Display",
          {10, 262, 50, 14}}});
    // The title and subtitle are not in the list above, so they are found by id in the finished
    // template and moved. The subtitle stays 14 units below the title: 8 and 22 on template 4520,
    // 40 and 54 on 7134.
    for (ControlTemplate& control : page.controls) {
        if (control.id == DlgBase2::kTitleId) control.rect.top = layout.titleTop;
        if (control.id == DlgBase2::kSubtitleId) control.rect.top = layout.titleTop + 14;
    }
    return page;
}

const frollin::TemplateRegistration kTemplate4520(FeatureTemplate({DlgFeaturesSelection::kTemplateId, 8, 45, 130, 60}));
const frollin::TemplateRegistration kTemplate7134(
    FeatureTemplate({DlgTenvarkAddonFeaturesSelection::kTemplateId, 40, 77, 110, 48}));

// The state images in index order (index 0 means "no state image", so its icon is never shown)
// and the library's icons that stand in for a missing file.
struct StateIcon {
    const wchar_t* name;
    std::uint32_t resourceId;
};
// The position in this table is the state image index that showChanges passes to the control: 1 is
// partly selected, 2 unselected, 3 disabled, 4 fully selected. Changing the order changes which
// picture a feature state gets.
constexpr std::array<StateIcon, 5> kStateIcons{{{L"featureSelectedAll", 7038},
                                                {L"featureSelectedSome", 7039},
                                                {L"featureUnselected", 7036},
                                                {L"featureDisabled", 7037},
                                                {L"featureSelectedAll", 7038}}};

// LoadUIText puts the number signs around a key itself. A record holding "#CoreText#" is cut to
// "CoreText" here, so that the lookup asks for "#CoreText#" and not "##CoreText##".
std::wstring withoutNumberSigns(std::wstring text) {
    text.erase(std::remove(text.begin(), text.end(), L'#'), text.end());
    return text;
}

}  // namespace

DlgFeaturesSelection::DlgFeaturesSelection(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgFeaturesSelection(std::move(dialogId), std::move(context), kTemplateId, L"DlgFeaturesSelection") {}

// tree_ is given className_, so className_ must be declared before tree_ in the class: members are
// initialised in declaration order. The two callbacks capture this page, so tree_ must not outlive
// it or be moved to another page.
DlgFeaturesSelection::DlgFeaturesSelection(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                                           std::uint32_t templateId, std::wstring className)
    : DlgBase2(std::move(dialogId), std::move(context), templateId),
      className_(std::move(className)),
      tree_({[this](const std::wstring& name) { return GetPropertyValue(name); },
             [this](const std::wstring& text) { return FormatText(text); }, className_}) {}

DlgFeaturesSelection::~DlgFeaturesSelection() = default;

DlgTenvarkAddonFeaturesSelection::DlgTenvarkAddonFeaturesSelection(std::wstring dialogId,
                                                                   std::shared_ptr<IProductContext> context)
    : DlgFeaturesSelection(std::move(dialogId), std::move(context), kTemplateId, L"DlgTenvarkAddonFeaturesSelection") {}

// The base goes first: it sets up the wait picture and the button texts and calls LoadValues. Each
// early return below still reports success, so the page stays open with a notice and without a
// working tree.
bool DlgFeaturesSelection::onInitDialog() {
    const std::wstring prefix = L"[" + className_ + L"::OnInitDialog] ";
    InstallLog::Info(prefix + GetPropertyValue(L"$product$prereqids"));
    InstallLog::Info(prefix + GetPropertyValue(L"$product$prereqspassed"));
    DlgBase2::onInitDialog();

    SetControlTextFromUIText(L"SelectFeaturesTitle", kTitleId);
    SetControlFontBold(kTitleId);
    SetControlTextFromUIText(L"SelectFeaturesSubtitle", kSubtitleId);
    SetControlTextFromUIText(L"DiskCost", kDiskCostButtonId);
    SetControlText(kDescriptionId, L"");

    const std::shared_ptr<IFeatureInfo> rootRecord = productContext()->GetRootFeature();
    if (!rootRecord) {
        frollin::ShowAppMessage(L"Get an empty root instance from UIContext.");
        return true;
    }
    Control* tree = item(kTreeId);
    if (tree == nullptr) {
        frollin::ShowAppMessage(L"Failure to get the Tree Control ID: IDC_FEATURE_TREE");
        return true;
    }
    // A non-empty argument limits the tree to the ids it lists; an empty one leaves the filter off
    // and the build gets an empty list.
    const std::wstring argument = GetPropertyValue(L"DialogArgument");
    if (!argument.empty()) {
        filterActive_ = true;
        filterIds_ = frollin::SplitDialogArgument(argument);
    }
    loadStateImages(*tree);
    // The flag is set before the build, so the items are built and inserted at most once for each
    // page object.
    if (!treeBuilt_) {
        treeBuilt_ = true;
        tree_.build(rootRecord, filterActive_ ? filterIds_ : std::vector<std::wstring>());
        if (tree_.root() != nullptr) insertItems(*tree, *tree_.root(), kTreeRoot);
    }
    // No item was inserted: either the build gave no root or the filter left nothing to show.
    if (tree->rootItem() == kTreeRoot) {
        frollin::ShowAppMessage(L"RootItem is empty: Ensure there is a root feature tree or the dialog argument is correct");
        return true;
    }
    // This comes after insertItems because expanding an item and setting its image both need the
    // handle stored there. showChanges runs last to bring the first images and button states to
    // the screen.
    tree_.initialise();
    for (frollin::FeatureTreeItem* shown : tree_.items())
        if (shown->expanded) tree->expandTreeItem(static_cast<TreeItem>(shown->handle), true);
    showChanges();
    return true;
}

// Called from DlgBase2::onInitDialog. The folder is kept for OnDiskCostResult, so a later change
// of the property is not seen by the costing dialog.
void DlgFeaturesSelection::LoadValues() { installFolder_ = GetPropertyValue(L"InstallDir"); }

void DlgFeaturesSelection::loadStateImages(Control& tree) {
    std::wstring folder = GetPropertyValue(L"$ui.resources.dir");
    if (folder.empty()) {
        std::wstring current = platform::currentFolder();
        // The current folder of a drive root ends in a backslash, as in "C:\"; without this step
        // the joined path would hold two in a row.
        if (!current.empty() && current.back() == L'\\') current.pop_back();
        folder = current + L"\\setup.ui.framework\\resources\\";
    }
    // The property may come with or without the closing backslash. The folder cannot be empty at
    // this point, so back() is valid.
    if (folder.back() != L'\\') folder += L'\\';
    std::vector<Image> images;
    for (const StateIcon& icon : kStateIcons) {
        // A file in the resource folder wins over the built-in icon, which is tried only when the
        // file cannot be loaded.
        Image image = loadImageAt(folder + icon.name + L".ico");
        if (!image.loaded) image = loadIconResource(icon.resourceId);
        // A missing icon keeps its place, so the indexes of the others stay; it shows blank.
        if (!image.loaded) frollin::ShowAppMessage(L"Can't load the icon file or icon resources.");
        images.push_back(image);
    }
    tree.setImages(std::move(images));
}

// Links both sides: the control keeps the address of the model item as its data, and the model
// item keeps the control's handle. The model items must therefore stay at their addresses while
// the control is in use. A parent is inserted before its children because they need its handle.
void DlgFeaturesSelection::insertItems(Control& tree, frollin::FeatureTreeItem& shown, TreeItem parent) {
    const TreeItem item = tree.insertTreeItem(parent, shown.text, reinterpret_cast<std::uintptr_t>(&shown));
    shown.handle = item;
    for (auto& child : shown.children) insertItems(tree, *child, item);
}

// The tree control follows the items whose images changed; Next and Disk Cost follow the root.
void DlgFeaturesSelection::showChanges() {
    Control* tree = item(kTreeId);
    if (tree == nullptr) return;
    for (frollin::FeatureTreeItem* changed : tree_.takeChanged()) {
        tree->setStateImage(static_cast<TreeItem>(changed->handle), changed->image);
        // Bold is only ever switched on here; an item that loses the flag later keeps its bold
        // text.
        if (changed->bold) tree->setTreeItemBold(static_cast<TreeItem>(changed->handle), true);
    }
    EnableControl(kNextButtonId, tree_.canMoveOn());
    EnableControl(kDiskCostButtonId, tree_.canMoveOn());
}

// Reverses the cast made in insertItems. Gives null for kTreeRoot, which stands for no item. The
// parameter hides the member function item, hence the explicit this.
frollin::FeatureTreeItem* DlgFeaturesSelection::itemOf(TreeItem item) const {
    const Control* tree = this->item(kTreeId);
    if (tree == nullptr || item == kTreeRoot) return nullptr;
    return reinterpret_cast<frollin::FeatureTreeItem*>(tree->treeItemData(item));
}

// showChanges updates whatever toggle marked as changed, not just the item that was hit.
void DlgFeaturesSelection::updateCheckstate(TreeItem item) {
    frollin::FeatureTreeItem* shown = itemOf(item);
    if (shown == nullptr) return;
    tree_.toggle(*shown);
    showChanges();
}

bool DlgFeaturesSelection::onNotify(Notification& notification) {
    if (notification.controlId != kTreeId) return DlgBase2::onNotify(notification);
    switch (notification.code) {
        case kNotifyClick:
            // Only a hit on the check image toggles; a click elsewhere on the row leaves the
            // choice alone.
            if ((notification.hitFlags & kHitOnItemStateIcon) != 0) updateCheckstate(notification.item);
            notification.result = 0;
            return true;
        case kTreeKeyDown:
            // Space toggles the selected item, the keyboard's way to the same change as a click on
            // the check image.
            if (notification.key == kKeySpace) {
                if (const Control* tree = item(kTreeId)) updateCheckstate(tree->selectedTreeItem());
            }
            notification.result = 0;
            return true;
        case kTreeSelectionChanged:
            OnTvnSelchangedTreeCustom(notification.item);
            notification.result = 0;
            return true;
        default:
            return DlgBase2::onNotify(notification);
    }
}

void DlgFeaturesSelection::OnTvnSelchangedTreeCustom(TreeItem item) {
    const frollin::FeatureTreeItem* shown = itemOf(item);
    if (shown == nullptr) {
        frollin::ShowAppMessage(L"OnTvnSelchangedTreeCustom Error: pCustomItem is NULL");
        SetControlText(kDescriptionId, L"");
        return;
    }
    std::wstring description = LoadUIText(withoutNumberSigns(shown->record.description));
    // The property may hold a text key or plain text. The value is looked up as a key first and
    // kept as it stands when the lookup gives nothing. The reason then follows the description
    // after an empty line.
    if (!shown->record.reasonProperty.empty()) {
        std::wstring reason = withoutNumberSigns(GetPropertyValue(shown->record.reasonProperty));
        if (!reason.empty()) {
            const std::wstring translated = LoadUIText(reason);
            if (!translated.empty()) reason = translated;
        }
        if (!reason.empty()) description += L"\n\n" + reason;
    }
    SetControlText(kDescriptionId, description);
}

bool DlgFeaturesSelection::onCommand(int id, int code) {
    switch (id) {
        case kNextButtonId: OnBnClickedNext(); return true;
        case kDiskCostButtonId: OnBnClickedDiskCost(); return true;
        case kDisplayButtonId: OnBnClickedDisplay(); return true;
        default: return DlgBase2::onCommand(id, code);
    }
}

// Next does not complete the page at once. It starts a costing, and OnDiskCostResult calls OnNext
// later if every drive has room.
void DlgFeaturesSelection::OnBnClickedNext() {
    startedByNext_ = true;
    writeSelectionAndCost(true);
}

// Same path as Next, but the costing dialog is shown whatever the result and the page stays.
void DlgFeaturesSelection::OnBnClickedDiskCost() {
    startedByNext_ = false;
    writeSelectionAndCost(false);
}

// The choice goes into the feature records before the costing, so the cost always reflects it.
void DlgFeaturesSelection::writeSelectionAndCost(bool moveOn) {
    const std::shared_ptr<IFeatureInfo> rootRecord = productContext()->GetRootFeature();
    // The costing still runs in this case, with the records unchanged.
    if (!rootRecord || tree_.root() == nullptr) {
        // Nothing was shown to choose from: the records keep what the engine holds.
        InstallLog::Warn(L"[" + className_ + L"::OnBnClickedNext] no feature tree is shown; the feature records are left as they are");
    } else {
        InstallLog::Info("[OnBnClickedNext::clearAllFeatureFirst]");
        const auto rootId = rootRecord->GetId();
        InstallLog::Info(L"[clearAllFeatureFirst] " + (rootId ? *rootId : std::wstring()) + L" change to : NoChange");
        // The reset must come before writeSelection; the other way round it could wipe the choice
        // just written.
        rootRecord->SetInstallingState(InstallingState::NoChange);
        InstallLog::Info("[OnBnClickedNext::updateAllFeatureSelection]");
        tree_.writeSelection(rootRecord);
    }
    // Both flags are set before the worker starts. StartDiskCosting returns without waiting, and
    // the result comes back later as a message on the page's thread.
    moveOnAfterCosting_ = moveOn;
    costingRunning_ = true;
    StartDiskCosting();
}

// Runs after DlgBase2 has enabled the controls again. After Next with enough room the dialog is
// made only for its test and never shown; after Next without room, or after Disk Cost, it is shown
// and the page stays.
void DlgFeaturesSelection::OnDiskCostResult(std::map<std::wstring, std::uint64_t> bytesByDrive) {
    costingRunning_ = false;
    auto dialog = frollin::MakeDiskCostingDialog(installFolder_, bytesByDrive,
                                                 [this](const std::wstring& key) { return LoadUIText(key); });
    const bool show = !(moveOnAfterCosting_ && dialog->hasEnoughSpace());
    if (show) {
        // Greys the page behind the modal dialog without the wait picture. Controls already
        // disabled are noted, so EnableControls leaves them disabled afterwards.
        DisableControls(false);
        (void)dialog->doModal();
        EnableControls();
    }
    dialog.reset();
    // The flag is copied before it is cleared, so one press of Next moves on at most once. OnNext
    // comes last because it sets the completion event, which gives the page's result to the
    // engine.
    const bool moveOn = !show && startedByNext_;
    startedByNext_ = false;
    if (moveOn) OnNext();
}

void DlgFeaturesSelection::OnBnClickedDisplay() {
    InstallLog::Info("[*****************************************************]");
    InstallLog::Info("[*** displayAllFeaturesStatus                      ***]");
    InstallLog::Info("[*****************************************************]");
}

// The worker holds only its request, the window handle and the dialog id, so the page may close
// while it runs. The log line explains why no result follows.
void DlgFeaturesSelection::onDestroy() {
    if (costingRunning_)
        InstallLog::Info(L"[" + className_ + L"] " + dialogId() +
                         L" closed while its disk costing ran: the costing result is dropped");
    DlgBase2::onDestroy();
}

// The page has no window yet; Show creates it, and onInitDialog fills it then.
std::shared_ptr<IMFCDialog> MakeDlgFeaturesSelection(const std::wstring& dialogId,
                                                     const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgFeaturesSelection>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkAddonFeaturesSelection(const std::wstring& dialogId,
                                                                 const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkAddonFeaturesSelection>(dialogId, context);
}
