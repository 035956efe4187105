// FeatureUtil.cpp — feature lists, saved installing states and repair ids of a feature tree.
#include <zavrel/core/state/FeatureUtil.h>

#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace FeatureUtil {

// Saved states have the form `id^state|id^state|`. `RestoreFeatureTreeInstallingState` splits at
// the first character of each constant, so both must stay one character long, and an id must
// contain neither of them.
const wchar_t* const StateSeparator = L"^";
const wchar_t* const ItemSeparator = L"|";

namespace {

bool IsHidden(const std::shared_ptr<IFeatureInfo>& node) {
    return node->GetDisplay() == InstallModel::FeatureDisplay::Hidden;
}

// Pre-order walk with the depth of each node (0 for the root).
void Walk(const std::shared_ptr<IFeatureInfo>& node, int depth,
          const std::function<void(const std::shared_ptr<IFeatureInfo>&, int)>& visit) {
    visit(node, depth);
    const auto children = node->GetChildren();
    for (const auto& child : *children) {
        Walk(child, depth + 1, visit);
    }
}

// The non-empty parts of `text` between occurrences of `separator`.
std::vector<std::wstring> SplitNonEmpty(const std::wstring& text, wchar_t separator) {
    // Empty parts are dropped, so a leading, doubled or trailing separator does no harm: `a||b|`
    // gives {a, b}. The loop condition allows `start == text.size()`, which yields an empty part
    // that is then dropped; this also covers an empty text, which gives an empty list.
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Depth-first search that ignores case and stops at the first match, so when two nodes share an id
// the one earlier in pre-order is returned.
std::shared_ptr<IFeatureInfo> FindIn(const std::shared_ptr<IFeatureInfo>& node, const std::wstring& id) {
    if (PocoWrapper::icompare(*node->GetId(), id) == 0) {
        return node;
    }
    const auto children = node->GetChildren();
    for (const auto& child : *children) {
        if (auto found = FindIn(child, id)) {
            return found;
        }
    }
    return nullptr;
}

// Takes only features that have an instance; a grouping feature marked Repair is passed over, but
// its children are still searched. The ids are lower-cased, which is the form `InstallCalculator`
// matches against.
void CollectRepairFeatureIds(const std::shared_ptr<IFeatureInfo>& node, std::set<std::wstring>& ids) {
    if (node->GetInstallingState(false) == InstallingState::Repair && node->GetInstance()) {
        ids.insert(PocoWrapper::toLower(*node->GetId()));
    }
    const auto children = node->GetChildren();
    for (const auto& child : *children) {
        CollectRepairFeatureIds(child, ids);
    }
}

}  // namespace

std::shared_ptr<IFeatureInfo> FindFeature(const std::shared_ptr<IFeatureInfo>& root, const std::wstring& id) {
    return root ? FindIn(root, id) : nullptr;
}

// Tells whether the feature will be present once the pending change is done. An installed feature
// counts unless it is to be uninstalled, so NoChange and Repair keep it selected. An absent
// feature counts only with Install; Repair on an absent feature does not select it.
bool IsFeatureSelected(const std::shared_ptr<IFeatureInfo>& node, bool respectEnabled) {
    const InstallingState state = node->GetInstallingState(respectEnabled);
    return (node->GetInstalledState() == InstalledState::Installed && state != InstallingState::Uninstall) ||
           state == InstallingState::Install;
}

// Fills two texts in one walk. `listing` gets each visible node on the way down, indented by two
// spaces per level. `list` gets the fully selected ones on the way up, so children stand before
// their parent. The result is true only if the node and its whole subtree are selected. For a root
// R with A selected and B not, `listing` names all three but `list` gets only A; with both
// selected and R too, it gets `A,B,R`.
bool AppendFeatureListing(std::wstring& list, std::wstring& listing, const std::shared_ptr<IFeatureInfo>& node,
                          bool respectEnabled, int depth, bool includeHidden) {
    const bool visible = !IsHidden(node) || includeHidden;
    const std::wstring id = *node->GetId();
    if (visible) {
        listing += L"### " + std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + id + L"\n";
    }
    const bool selected = IsFeatureSelected(node, respectEnabled);
    bool allChildren = true;
    const auto children = node->GetChildren();
    for (const auto& child : *children) {
        // The call stands before `&& allChildren`, so later children are still walked and listed
        // after one of them turned out not to be fully selected.
        allChildren = AppendFeatureListing(list, listing, child, respectEnabled, depth + 1, includeHidden) && allChildren;
    }
    if (!selected || !allChildren) {
        return false;
    }
    // A hidden node is left out of the text but still counts in the returned value: a hidden
    // unselected child keeps its parent out of `list`, and a hidden selected one does not.
    if (visible) {
        // The caller starts `list` with a text ending in `=`, which marks the place of the first
        // id. `features=` becomes `features=A` and then `features=A,B`.
        if (list.empty() || list.back() != L'=') {
            list += L",";
        }
        list += id;
    }
    return true;
}

std::wstring GetAvailableFeaturesText(const std::shared_ptr<IFeatureInfo>& root) {
    std::wstring listing = L"### Available features\n### ------------------\n";
    std::wstring list = L"features=";
    AppendFeatureListing(list, listing, root, true, 0, false);
    return listing + list;
}

std::wstring GetFeatureListString(const std::shared_ptr<IFeatureInfo>& root, bool respectEnabled, bool includeHidden) {
    // The `=` is only the start mark that `AppendFeatureListing` needs to leave out the first
    // comma; `substr(1)` removes it again. With no feature fully selected the result is an empty
    // text.
    std::wstring list = L"=";
    std::wstring listing;
    AppendFeatureListing(list, listing, root, respectEnabled, 0, includeHidden);
    return list.substr(1);
}

std::wstring FormatFeatureLine(const std::shared_ptr<IFeatureInfo>& node) {
    return *node->GetId() + L" - " + (node->IsEnabled() ? L"Enabled" : L"Disabled") + L" | " +
           (IsHidden(node) ? L"Hidden" : L"NotHidden") + L" | " + InstalledState::ToString(node->GetInstalledState()) +
           L"->" + InstallingState::ToString(node->GetInstallingState(true));
}

void DumpFeatureTree(const std::shared_ptr<IFeatureInfo>& root) {
    InstallLog::Info(L"*** FEATURE TREE DUMP ***");
    Walk(root, 0, [](const std::shared_ptr<IFeatureInfo>& node, int depth) {
        InstallLog::Info(std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + FormatFeatureLine(node));
    });
    InstallLog::Info(L"*** END FEATURE TREE DUMP ***");
}

// Writes the nodes in pre-order, so on restoring, a parent's state is set before those of its
// descendants and a spreading change cannot overwrite what was already restored below it. The text
// ends with a separator, which the splitting ignores.
std::wstring SaveFeatureTreeInstallingState(const std::shared_ptr<IFeatureInfo>& root) {
    std::wstring text;
    Walk(root, 0, [&text](const std::shared_ptr<IFeatureInfo>& node, int) {
        text += *node->GetId() + StateSeparator + InstallingState::ToString(node->GetInstallingState(false)) +
                ItemSeparator;
    });
    return text;
}

std::map<std::wstring, std::shared_ptr<IFeatureInfo>> MapFeaturesById(const std::shared_ptr<IFeatureInfo>& root) {
    std::map<std::wstring, std::shared_ptr<IFeatureInfo>> byId;
    Walk(root, 0, [&byId](const std::shared_ptr<IFeatureInfo>& node, int) {
        // With two nodes of one id the later one in pre-order replaces the earlier, unlike
        // `FindFeature`, which returns the first.
        byId[PocoWrapper::toLower(*node->GetId())] = node;
    });
    return byId;
}

// Applies the items in the order of the text. An unknown id or state is logged and passed over,
// and features that the text does not name are not set directly. States set before such an item
// stay in place.
void RestoreFeatureTreeInstallingState(const std::shared_ptr<IFeatureInfo>& root, const std::wstring& savedText) {
    InstallLog::Info(std::string("RestoreFeatureTreeInstallingState starts"));
    InstallLog::Debug(L"Rollback the feature installing state");
    InstallLog::Debug(L"  saved feature installing state   : " + savedText);
    // The lookup of MapFeaturesById, hashed: one lookup per item whatever the size of the tree.
    std::unordered_map<std::wstring, std::shared_ptr<IFeatureInfo>> byId;
    Walk(root, 0, [&byId](const std::shared_ptr<IFeatureInfo>& node, int) {
        byId.insert_or_assign(PocoWrapper::toLower(*node->GetId()), node);
    });
    const auto items = SplitNonEmpty(savedText, ItemSeparator[0]);
    InstallLog::Info(L"Total feature items is " + std::to_wstring(items.size()));
    for (const auto& item : items) {
        const auto savedFeatureNodeList = SplitNonEmpty(item, StateSeparator[0]);
        // Each item must split into exactly an id and a state. `A^Install` passes; `A`, `A^` and
        // `A^Install^x` do not.
        INSTALL_ASSERT(savedFeatureNodeList.size() == 2);
        const std::wstring id = PocoWrapper::toLower(savedFeatureNodeList[0]);
        const std::wstring& stateText = savedFeatureNodeList[1];
        const auto found = byId.find(id);
        if (found == byId.end()) {
            InstallLog::Error(L"  Can not find feature ID " + id);
            continue;
        }
        InstallingState state;
        if (PocoWrapper::icompare(stateText, L"Uninstall") == 0) {
            state = InstallingState::Uninstall;
        } else if (PocoWrapper::icompare(stateText, L"Install") == 0) {
            state = InstallingState::Install;
        } else if (PocoWrapper::icompare(stateText, L"Repair") == 0) {
            state = InstallingState::Repair;
        } else if (PocoWrapper::icompare(stateText, L"NoChange") == 0) {
            state = InstallingState::NoChange;
        } else {
            InstallLog::Error(L"  Unused feature state " + stateText);
            continue;
        }
        found->second->SetInstallingState(state);
        // Each id is restored at most once: a second item with the same id finds nothing and is
        // logged as not found. An item with an unknown state leaves the loop step earlier and so
        // does not use up its id.
        byId.erase(found);
    }
    InstallLog::Info(std::string("RestoreFeatureTreeInstallingState finishes"));
}

// Starts from Uninstall at the root and then raises the listed features, so the list describes the
// whole wanted selection and not an addition to the present one. An empty list, or Uninstall mode
// with whatever list, ends after that first step.
void SetFeatureStatesFromList(const std::shared_ptr<IFeatureInfo>& root, InstallMode mode,
                              const std::wstring& featureList) {
    InstallLog::Info(std::string("Setting feature nodes to uninstall state."));
    root->SetInstallingState(InstallingState::Uninstall);
    if (featureList.empty()) {
        return;
    }
    if (mode == InstallMode::Uninstall) {
        InstallLog::Info(L"InstallMode == Uninstall.  Ignoring featureList: " + featureList);
        return;
    }
    // Only Repair mode gives Repair; the remaining modes give Install, since Uninstall has already
    // returned.
    const InstallingState state = mode == InstallMode::Repair ? InstallingState::Repair : InstallingState::Install;
    // One walk builds the lookup, so a long list costs no tree walk per id. The first node in
    // pre-order wins, as with FindFeature.
    std::unordered_map<std::wstring, std::shared_ptr<IFeatureInfo>> firstById;
    Walk(root, 0, [&firstById](const std::shared_ptr<IFeatureInfo>& node, int) {
        firstById.emplace(PocoWrapper::toLower(*node->GetId()), node);
    });
    // The order of the list matters when a feature and one of its descendants are both named,
    // since a later state can spread over an earlier one. Ids match without regard to case but
    // spaces are not trimmed, so `a, b` looks for ` b`.
    for (const auto& id : SplitNonEmpty(featureList, L',')) {
        const auto found = firstById.find(PocoWrapper::toLower(id));
        if (found != firstById.end()) {
            found->second->SetInstallingState(state);
        } else {
            InstallLog::Error(L"Can not find feature " + id);
        }
    }
}

std::shared_ptr<std::set<std::wstring>> GetRepairFeatureIds(const std::shared_ptr<IFeatureInfo>& root) {
    auto ids = std::make_shared<std::set<std::wstring>>();
    CollectRepairFeatureIds(root, *ids);
    return ids;
}

std::wstring GetRepairFeatureIdsText(const std::shared_ptr<IFeatureInfo>& root) {
    std::wstring text;
    const auto ids = GetRepairFeatureIds(root);
    // The set is ordered, so the text lists the ids alphabetically and in lower case, whatever
    // their order in the tree.
    for (const auto& id : *ids) {
        if (!text.empty()) {
            text += L", ";
        }
        text += id;
    }
    return text;
}

}  // namespace FeatureUtil
