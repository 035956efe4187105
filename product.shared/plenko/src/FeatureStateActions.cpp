// FeatureStateActions.cpp — ChangeFeatureState, SetFeatureStateToDefault and
// DisplayFeatureInstallingState: the product's feature tree as a product sequence sees it, changed
// by id, reset to the seed's defaults, or written to the log.
//
// The actions store installing states in the tree and write no properties; the engine reads the
// tree when it computes the target state. Every walk is pre-order: a feature, then its children
// in seed order. An unknown state word changes nothing and fails the action, so a typing error
// in a sequence is never taken for a done change.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"

#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/state/IFeatureInfo.h>
#include <zavrel/core/util/StringUtil.h>

#include <optional>
#include <string>
#include <vector>

namespace plenko {
namespace {

void LogTrace(IActionContext& context, const std::wstring& text) { context.LogMessage(Severity::Trace, text); }

/// The root of the product's feature tree; null (with an error line naming `action`) when the
/// context is not a product context or has no tree.
std::shared_ptr<IFeatureInfo> RootFeature(IActionContext& context, const std::wstring& action) {
    auto* product = dynamic_cast<IProductContext*>(&context);
    if (product == nullptr) {
        LogError(context, action + L" runs only in a product sequence; its context has no feature tree");
        return nullptr;
    }
    auto root = product->GetRootFeature();
    if (!root) LogError(context, action + L": the product has no feature tree");
    return root;
}

std::wstring IdOf(IFeatureInfo& feature) {
    const auto id = feature.GetId();
    return id ? *id : std::wstring();
}

std::shared_ptr<FeatureInfoList> ChildrenOf(IFeatureInfo& feature) {
    auto children = feature.GetChildren();
    return children ? children : std::make_shared<FeatureInfoList>();
}

struct StateWord {
    const wchar_t* word;
    InstallingState state;
    const wchar_t* traceLine;
};
/// Tried in this order; the first word equal without regard to case wins.
constexpr StateWord kStateWords[] = {
    {L"Uninstall", InstallingState::Uninstall, L"state is uninstall"},
    {L"Install", InstallingState::Install, L"state is install"},
    {L"Repair", InstallingState::Repair, L"state is repair"},
    {L"NoChange", InstallingState::NoChange, L"state is nochange"},
};

/// Stores `state` on the first feature of `feature`'s subtree (pre-order) whose id is `id`
/// (exact comparison); true when one was found.
bool ChangeFeatureStateHelper(const std::shared_ptr<IFeatureInfo>& feature, const std::wstring& id,
                              InstallingState state, IActionContext& context) {
    const std::wstring ownId = IdOf(*feature);
    LogTrace(context, L"start of changefeaturestatehelper: " + ownId);
    if (ownId == id) {
        feature->SetInstallingState(state);
        LogTrace(context, L"changed state of " + id);
        return true;
    }
    const auto children = ChildrenOf(*feature);  // held: the loop walks the list it owns
    for (const auto& child : *children) {
        if (!child) continue;
        LogTrace(context, L"current feature is " + IdOf(*child));
        if (ChangeFeatureStateHelper(child, id, state, context)) {
            LogTrace(context, L"changed state of" + id);
            return true;
        }
    }
    return false;
}

/// Stores Install on every feature of the subtree whose default is "install", NoChange on the rest.
void SetFeatureStateToDefaultHelper(IActionContext& context, const std::shared_ptr<IFeatureInfo>& feature) {
    const InstallingState state = feature->GetDefaultState() == InstallModel::FeatureDefaultState::Install
                                      ? InstallingState::Install
                                      : InstallingState::NoChange;
    LogInfo(context, L"[SetFeatureStateToDefaultHelper] " + IdOf(*feature));
    feature->SetInstallingState(state);
    const auto children = ChildrenOf(*feature);
    for (const auto& child : *children)
        if (child) SetFeatureStateToDefaultHelper(context, child);
}

std::wstring InstalledWord(InstalledState state) {
    switch (static_cast<int>(state)) {
        case InstalledState::Absent: return L"absent";
        case InstalledState::Installed: return L"installed";
        case InstalledState::Unknown_Instance: return L"unknown_instance";
        case InstalledState::Broken: return L"broken";
        case InstalledState::CorruptInventory: return L"corrupt_inventory";
        case InstalledState::Install_Incomplete: return L"install_incomplete";
        default: return L"UNKNOWN InstalledState, should't be happened";
    }
}

std::wstring InstallingWord(InstallingState state) {
    switch (static_cast<int>(state)) {
        case InstallingState::NoChange: return L"nochange";
        case InstallingState::Install: return L"install";
        case InstallingState::Uninstall: return L"uninstall";
        case InstallingState::Unknown_Instance: return L"unknown_instance";
        case InstallingState::Repair: return L"repair";
        case InstallingState::Patch: return L"patch";
        default: return L"UNKNOWN InstallingState, should't be happened";
    }
}

/// Appends one line per feature of the subtree: `depth` blanks, the id, its installed and its
/// installing state (NoChange for a feature whose prerequisites failed), "*" when hidden.
void DisplayFeatureInstallingStateHelper(IActionContext& context, const std::shared_ptr<IFeatureInfo>& feature,
                                         std::vector<std::wstring>& lines, std::size_t depth) {
    std::wstring line(depth, L' ');
    line += IdOf(*feature) + L": " + InstalledWord(feature->GetInstalledState()) + L" to " +
            InstallingWord(feature->GetInstallingState(true));
    if (feature->GetDisplay() == InstallModel::FeatureDisplay::Hidden) line += L"*";
    lines.push_back(std::move(line));
    const auto children = ChildrenOf(*feature);
    for (const auto& child : *children)
        if (child) DisplayFeatureInstallingStateHelper(context, child, lines, depth + 1);
}

std::int32_t ChangeState(IActionContext& c) {
    LogTrace(c, L"start of change features state");
    const auto root = RootFeature(c, L"ChangeFeatureState");
    if (!root) return 1;
    const std::wstring word = Argument(c, L"State");
    std::optional<InstallingState> state;
    for (const auto& candidate : kStateWords) {
        if (PocoWrapper::icompare(word, candidate.word) == 0) {
            state = candidate.state;
            LogTrace(c, candidate.traceLine);
            break;
        }
    }
    if (!state) {
        // No state is defined for the word: nothing is changed and the run hears of it.
        LogError(c, L"Unknown state: \"" + word + L"\"; expected Uninstall, Install, Repair or NoChange");
        return 1;
    }
    const std::wstring featureId = Argument(c, L"FeatureID");
    LogTrace(c, L"featureId is " + featureId);
    if (!ChangeFeatureStateHelper(root, featureId, *state, c))
        LogError(c, L"Feature " + featureId + L" Not found while attempting to change state");
    LogInfo(c, L"successfully exiting ChangeFeatureState");
    return 0;
}

std::int32_t SetDefaults(IActionContext& c) {
    LogInfo(c, L"[SetFeatureStateToDefault] set all features state to default");
    const auto root = RootFeature(c, L"[SetFeatureStateToDefault]");
    if (!root) return 1;
    SetFeatureStateToDefaultHelper(c, root);
    LogInfo(c, L"[SetFeatureStateToDefault] success");
    return 0;
}

std::int32_t Display(IActionContext& c) {
    const auto root = RootFeature(c, L"[DisplayFeatureInstallingState]");
    if (!root) return 1;
    std::vector<std::wstring> lines;
    DisplayFeatureInstallingStateHelper(c, root, lines, 0);
    LogInfo(c, L"[DisplayFeatureInstallingState] display feature selection");
    for (const auto& line : lines) LogInfo(c, line);
    return 0;
}

}  // namespace
}  // namespace plenko

std::int32_t ChangeFeatureState(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"ChangeFeatureState", std::move(context), plenko::ChangeState);
}

std::int32_t SetFeatureStateToDefault(std::shared_ptr<IActionContext> context) {
    return plenko::Guarded(L"[SetFeatureStateToDefault]", std::move(context), plenko::SetDefaults);
}

// The tree dump only informs, so its failure line is informational too.
std::int32_t DisplayFeatureInstallingState(std::shared_ptr<IActionContext> context) {
    if (!context) return 1;
    IActionContext& c = *context;
    try {
        return plenko::Display(c);
    } catch (...) {
    }
    try {
        c.LogMessage(Severity::Info, L"[DisplayFeatureInstallingState] crashed");
    } catch (...) {
    }
    return 1;
}
