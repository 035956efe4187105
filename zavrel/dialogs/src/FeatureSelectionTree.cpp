// FeatureSelectionTree.cpp — building, toggling and writing the shown feature tree.
#include "FeatureSelectionTree.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/Utf8.h>

#include <Poco/UTF8String.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <utility>

namespace frollin {
namespace {

// A null text from the feature record counts as empty, so callers need no check of their own.
std::wstring text(const std::shared_ptr<std::wstring>& value) { return value ? *value : std::wstring(); }

std::wstring lowerCased(const std::wstring& value) {
    // The detour through UTF-8 gives Poco's Unicode case mapping. Ids are compared without regard
    // to case, so both sides of a comparison must pass through here.
    return platform::fromUtf8(Poco::UTF8::toLower(platform::toUtf8(value)));
}

std::wstring trimmed(const std::wstring& value) {
    std::size_t first = 0, last = value.size();
    while (first < last && std::iswspace(value[first])) ++first;
    while (last > first && std::iswspace(value[last - 1])) --last;
    return value.substr(first, last - first);
}

// The non-empty runs of `value` between ";".
std::vector<std::wstring> splitIds(const std::wstring& value) {
    std::vector<std::wstring> runs;
    std::size_t start = 0;
    // Without a further ";" the end is held at the size, and the next start lies beyond it, which
    // ends the loop. "a;;b" gives "a" and "b": the empty run at 2 is skipped because its end
    // equals its start.
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(L';', start), value.size());
        if (end > start) runs.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return runs;
}

}  // namespace

// Copies the feature's values into the item, which keeps no pointer to the feature; writeSelection
// finds the records again by id. The installed state is reduced to 1 for Installed and 0 for
// everything else, the two values that the expected-state methods accept.
CCustomItem::CCustomItem(IFeatureInfo& feature, IFeatureInfo* parent)
    : id(text(feature.GetId())),
      name(text(feature.GetName())),
      parentName(parent != nullptr ? text(parent->GetName()) : std::wstring()),
      description(text(feature.GetDescription())),
      display(static_cast<int>(feature.GetDisplay())),
      expandMode(static_cast<int>(feature.GetDisplay())),
      installedState(feature.GetInstalledState() == InstalledState::Installed ? 1 : 0),
      installingState(static_cast<int>(feature.GetInstallingState(true))),
      defaultState(static_cast<int>(feature.GetDefaultState())),
      enabled(feature.IsEnabled()) {}

FeatureSelectionTree::FeatureSelectionTree(FeatureTreeSources sources) : sources_(std::move(sources)) {}

// Replaces the whole tree. The change list holds plain pointers into the old items, so it must be
// emptied together with them. Without a root record the tree stays empty. Images and counts are
// not settled until initialise has run.
void FeatureSelectionTree::build(const std::shared_ptr<IFeatureInfo>& root, const std::vector<std::wstring>& filterIds) {
    root_.reset();
    changed_.clear();
    std::vector<std::wstring> filter;
    for (const auto& id : filterIds) filter.push_back(lowerCased(id));
    if (root) root_ = buildItem(root, nullptr, filter);
}

std::unique_ptr<FeatureTreeItem> FeatureSelectionTree::buildItem(const std::shared_ptr<IFeatureInfo>& feature,
                                                                 IFeatureInfo* parent,
                                                                 const std::vector<std::wstring>& filterIds) {
    // A hidden feature takes its whole subtree with it, since its children are never visited.
    if (feature->GetDisplay() == InstallModel::FeatureDisplay::Hidden) return nullptr;
    auto item = std::make_unique<FeatureTreeItem>(CCustomItem(*feature, parent));
    // The root is exempt from the filter. Any other feature must be listed itself, and so must
    // each one above it below the root: if B lies under A and only B is listed, A is dropped and B
    // with it.
    if (parent != nullptr && !filterIds.empty()) {
        const std::wstring id = lowerCased(item->record.id);
        if (std::find(filterIds.begin(), filterIds.end(), id) == filterIds.end()) return nullptr;
    }
    // The first failed prerequisite of the feature names the reason the page shows.
    const std::wstring& id = item->record.id;
    // For feature "Core" with the prerequisites "p1;p2", this first reads
    // "$feature$prereq$Core$p1$passed". Only the exact text "false" counts as failed. The record
    // keeps the name of the reason property, not its value.
    for (const std::wstring& prerequisite : splitIds(sources_.property(L"$feature$" + id + L"$prereqids"))) {
        const std::wstring prefix = L"$feature$prereq$" + id + L"$" + prerequisite;
        if (sources_.property(prefix + L"$passed") == L"false") {
            item->record.reasonProperty = prefix + L"$reason";
            break;
        }
    }
    item->text = sources_.formatText(item->record.name);
    const auto children = feature->GetChildren();
    if (children)
        for (const auto& child : *children) {
            if (!child) continue;
            if (auto shown = buildItem(child, feature.get(), filterIds)) {
                // The item lives on the heap, so this pointer stays valid when the owning pointer
                // is later moved into its own parent's list.
                shown->parent = item.get();
                item->children.push_back(std::move(shown));
            }
        }
    return item;
}

void FeatureSelectionTree::initialise() {
    if (!root_) return;
    // The images must be set first, because updateImages reads the check states and the child
    // counts that this pass leaves behind.
    initCheckStates(*root_);
    expandItems(*root_);
    updateImages(*root_);
}

void FeatureSelectionTree::initCheckStates(FeatureTreeItem& item) {
    // Children come before their parent, and each image that is set also updates the counts in the
    // parent. A disabled item gets its own image whatever its states are. Otherwise the two states
    // decide: installed with NoChange shows as selected, absent with NoChange as unselected.
    for (auto& child : item.children) initCheckStates(*child);
    const CCustomItem& record = item.record;
    if (!record.enabled)
        setImage(item, kImageDisabled);
    else
        setImage(item, expectedCheckState(record.installedState, record.installingState) ? kImageAll : kImageUnselected);
}

void FeatureSelectionTree::expandItems(FeatureTreeItem& item) {
    for (auto& child : item.children) expandItems(*child);
    if (item.record.expandMode == 1) item.expanded = true;
}

// Lists the items parent first, in shown order, with a stack instead of recursion. Children are
// pushed in reverse so that the first one is popped first: a root with A (holding A1) and B gives
// root, A, A1, B.
std::vector<FeatureTreeItem*> FeatureSelectionTree::items() {
    std::vector<FeatureTreeItem*> all;
    std::vector<FeatureTreeItem*> pending;
    if (root_) pending.push_back(root_.get());
    while (!pending.empty()) {
        FeatureTreeItem* item = pending.back();
        pending.pop_back();
        all.push_back(item);
        for (auto child = item->children.rbegin(); child != item->children.rend(); ++child) pending.push_back(child->get());
    }
    return all;
}

// The image update of one item and its subtree; true when anything at or below it is selected.
bool FeatureSelectionTree::updateImages(FeatureTreeItem& item) {
    // A disabled item ends the walk: nothing below it changes, and it reports nothing selected.
    if (!item.record.enabled) return false;
    if (item.children.empty()) {
        const bool selected = item.checked();
        const int before = item.record.installingState;
        if (selected) item.record.installingState = expectedInstallingState(true, item.record.installedState);
        // The installing state held on entry decides the image, and the state is then written
        // again to match. An absent leaf with Install keeps the full image and Install.
        const bool keep = expectedCheckState(item.record.installedState, before);
        setImage(item, keep ? kImageAll : kImageUnselected);
        item.record.installingState = expectedInstallingState(keep, item.record.installedState);
        return selected;
    }
    bool anySelected = false;
    // The call must stand to the left of the "or"; the other way round, the first selected child
    // would keep the later ones from being updated.
    for (auto& child : item.children) anySelected = updateImages(*child) || anySelected;
    updateFromChildren(item);
    return anySelected;
}

// A parent's image and installing state from its children's check states (their counts).
void FeatureSelectionTree::updateFromChildren(FeatureTreeItem& item) {
    CCustomItem& record = item.record;
    // The counts are kept up to date by setImage. Disabled children count in n but not in the
    // other two, so two selected children beside a disabled one give n 3 and all 2, and the parent
    // shows the partial image.
    const std::size_t n = item.children.size(), all = item.childrenAll, some = item.childrenSome;
    // An enabled child answers "selected" exactly when its check state is 0 or 3.
    if (all + some > 0) record.installingState = expectedInstallingState(true, record.installedState);
    if (all == 0 && some == 0) {
        setImage(item, kImageUnselected);
    } else if (all == n) {
        setImage(item, kImageAll);
        setBold(item);
    } else {
        setImage(item, kImageSome);
    }
}

void FeatureSelectionTree::toggle(FeatureTreeItem& item) {
    if (!item.record.enabled) return;
    // The recorded state decides the direction, not the image. An absent parent with only some
    // children selected holds Install, so toggling it clears its whole subtree.
    const bool select = !expectedCheckState(item.record.installedState, item.record.installingState);
    setImage(item, select ? kImageAll : kImageUnselected);
    item.record.installingState = expectedInstallingState(select, item.record.installedState);
    applyCheckToSubtree(item, select);
    // The images follow: the toggled subtree, then each ancestor from its children, up to the
    // root or to a disabled ancestor (which the image update never changes nor passes through).
    updateImages(item);
    for (FeatureTreeItem* ancestor = item.parent; ancestor != nullptr && ancestor->record.enabled;
         ancestor = ancestor->parent)
        updateFromChildren(*ancestor);
}

void FeatureSelectionTree::applyCheckToSubtree(FeatureTreeItem& item, bool select) {
    // A disabled descendant keeps its image and state, and so does everything below it, even if
    // enabled.
    if (!item.record.enabled) return;
    for (auto& child : item.children) applyCheckToSubtree(*child, select);
    setImage(item, select ? kImageAll : kImageUnselected);
    item.record.installingState = expectedInstallingState(select, item.record.installedState);
}

void FeatureSelectionTree::setImage(FeatureTreeItem& item, int image) {
    // Returning early for an unchanged image keeps the child from being counted twice.
    if (item.image == image) return;
    if (item.parent != nullptr) {
        FeatureTreeItem& parent = *item.parent;
        // The parent's counts follow each change: a child going from partial to full lowers
        // childrenSome by one and raises childrenAll by one. An image assigned without this method
        // would leave updateFromChildren working with wrong counts.
        if (item.image == kImageAll) --parent.childrenAll;
        if (item.image == kImageSome) --parent.childrenSome;
        if (image == kImageAll) ++parent.childrenAll;
        if (image == kImageSome) ++parent.childrenSome;
    }
    item.image = image;
    // The flag keeps an item in the change list once, however many times its image changes before
    // the list is taken.
    if (!item.changePending) {
        item.changePending = true;
        changed_.push_back(&item);
    }
}

void FeatureSelectionTree::setBold(FeatureTreeItem& item) {
    // Nothing takes the bold state away again.
    if (item.bold) return;
    item.bold = true;
    // Shares the flag with setImage, so an item that changes both image and weight is still listed
    // once.
    if (!item.changePending) {
        item.changePending = true;
        changed_.push_back(&item);
    }
}

std::vector<FeatureTreeItem*> FeatureSelectionTree::takeChanged() {
    std::vector<FeatureTreeItem*> changed;
    // The swap leaves an empty list behind, and clearing the flags lets the same items be listed
    // again at their next change. The returned pointers are good only until the next build.
    changed.swap(changed_);
    for (FeatureTreeItem* item : changed) item->changePending = false;
    return changed;
}

void FeatureSelectionTree::writeSelection(const std::shared_ptr<IFeatureInfo>& rootRecord) {
    if (!root_ || !rootRecord) return;
    // The records each leaf's id reaches, found once: per lower-cased id, the records with that
    // id in depth-first child order that have no ancestor of the same id.
    std::map<std::wstring, std::vector<std::shared_ptr<IFeatureInfo>>> recordsById;
    std::map<std::wstring, int> idsAbove;
    std::function<void(const std::shared_ptr<IFeatureInfo>&)> index = [&](const std::shared_ptr<IFeatureInfo>& record) {
        // The index covers the whole record tree, including features that the shown tree leaves
        // out as hidden or filtered. A leaf's id can thus reach several records, and each of them
        // gets the state.
        const std::wstring id = lowerCased(text(record->GetId()));
        if (idsAbove[id] == 0) recordsById[id].push_back(record);
        // Counts how many records with this id lie on the current path. With A above B above
        // another A, the inner A finds a count of 1 and is left out; the decrement after the
        // children lets a later sibling branch use the id again.
        ++idsAbove[id];
        const auto children = record->GetChildren();
        if (children)
            for (const auto& child : *children)
                if (child) index(child);
        --idsAbove[id];
    };
    index(rootRecord);

    std::function<void(FeatureTreeItem&)> write = [&](FeatureTreeItem& item) {
        if (!item.record.enabled) return;
        // Only leaves are written. A parent's installing state serves the display and toggling and
        // never reaches its record from here.
        if (!item.children.empty()) {
            for (auto& child : item.children) write(*child);
            return;
        }
        const InstallingState state(
            static_cast<InstallingState::Value>(expectedInstallingState(item.checked(), item.record.installedState)));
        const auto found = recordsById.find(lowerCased(item.record.id));
        // A leaf whose id has no record is passed over silently.
        if (found == recordsById.end()) return;
        for (const auto& record : found->second) record->SetInstallingState(state);
    };
    write(*root_);
}

// Turns the two states into a check: an absent feature is checked when it will be installed, an
// installed one when it will be left alone. Any other pair, such as absent with Uninstall, is
// logged, kept in diagnosticText_ and treated as unchecked.
bool FeatureSelectionTree::expectedCheckState(int installedState, int installingState) {
    if (installedState == 0 && installingState == InstallingState::Install) return true;
    if (installedState == 0 && installingState == InstallingState::NoChange) return false;
    if (installedState == 1 && installingState == InstallingState::NoChange) return true;
    if (installedState == 1 && installingState == InstallingState::Uninstall) return false;
    diagnosticText_ = L"[" + sources_.className + L"::expectedCheckState] unexpected error: installedState [" +
                      installedStateName(installedState) + L"] installingState [" +
                      installingStateName(installingState) + L"]";
    InstallLog::Error(diagnosticText_);
    return false;
}

// The reverse of expectedCheckState: for installed states 0 and 1, feeding the result back there
// returns the same check. Unchecking an installed feature gives Uninstall, and checking it again
// gives NoChange. Any other installed state is logged and changes nothing.
int FeatureSelectionTree::expectedInstallingState(bool checked, int installedState) {
    if (installedState == 0) return checked ? InstallingState::Install : InstallingState::NoChange;
    if (installedState == 1) return checked ? InstallingState::NoChange : InstallingState::Uninstall;
    diagnosticText_ = L"[" + sources_.className + L"::expectedInstallingState] unexpected error: checkState [" +
                      std::wstring(checked ? L"1" : L"0") + L"] installedState [" + installedStateName(installedState) +
                      L"]";
    InstallLog::Error(diagnosticText_);
    return InstallingState::NoChange;
}

std::wstring FeatureSelectionTree::installingStateName(int state) {
    switch (state) {
        case InstallingState::NoChange: return L"NoChange";
        case InstallingState::Install: return L"Install";
        case InstallingState::Uninstall: return L"Uninstall";
        default: return L"Ignore";
    }
}

std::wstring FeatureSelectionTree::installedStateName(int state) {
    switch (state) {
        case 0: return L"Absent";
        case 1: return L"Installed";
        default: return L"Ignore";
    }
}

// Unlike splitIds, this trims each part and keeps empty ones, except after a final ";": "a; b;;c;"
// gives "a", "b", "" and "c". An empty text gives one empty entry, so the result always has at
// least one.
std::vector<std::wstring> SplitDialogArgument(const std::wstring& text) {
    std::vector<std::wstring> ids;
    std::wstring rest = text;
    for (;;) {
        const std::size_t cut = rest.find(L';');
        if (cut == std::wstring::npos) {
            ids.push_back(trimmed(rest));
            break;
        }
        ids.push_back(trimmed(rest.substr(0, cut)));
        rest = rest.substr(cut + 1);
        // Stops after a trailing ";", which would otherwise add one more empty entry.
        if (rest.empty()) break;
    }
    return ids;
}

}  // namespace frollin
