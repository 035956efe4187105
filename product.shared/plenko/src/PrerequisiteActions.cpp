// PrerequisiteActions.cpp — CheckForBlockingProductPreReqs, EvaluateFeaturePreReqs and
// EvaluateTargetFeaturePreReqs: the engine's prerequisite results (its special prerequisite
// properties and the feature tree's enabled states) turned into flag properties on which a
// product sequence branches, with the failed prerequisites and their reasons in the log.
//
// A prerequisite counts as failed only when its passed value is exactly "false"; a list of
// ids is split at ";" into its non-empty pieces, blanks kept. The actions need the product
// context. When they cannot decide (another kind of context, no feature tree, an exception
// from the context) they fail and leave their flag at "1", so that a sequence which reads the
// flag never goes on as if every prerequisite had passed.
#include <product/plenko/Plenko.h>

#include "ActionFrame.h"

#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/state/IFeatureInfo.h>

#include <string>
#include <vector>

namespace plenko {
namespace {

constexpr const wchar_t* kBlockingPreReq = L"HasBlockingPreReq";
constexpr const wchar_t* kDisabledFeature = L"HasDisabledFeature";
constexpr const wchar_t* kBlockingFeaturePreReq = L"HasBlockingFeaturePreReq";
constexpr const wchar_t* kMissingReason = L"MissingFeaturePreReqReason";

/// The product context behind the action's context; logs why the action cannot run without one.
IProductContext* ProductContext(IActionContext& c, const wchar_t* action) {
    auto* product = dynamic_cast<IProductContext*>(&c);
    if (product == nullptr)
        LogError(c, std::wstring(action) + L" runs only in a product sequence; its context has no prerequisite results");
    return product;
}

std::int32_t CheckProduct(IActionContext& c) {
    IProductContext* product = ProductContext(c, L"CheckForBlockingProductPreReqs");
    if (product == nullptr) {
        c.SetProperty(kBlockingPreReq, L"1");
        return 1;
    }
    const std::wstring allPassed = product->getValue(L"$product$prereqspassed");
    LogInfo(c, L"isallpassed = " + allPassed);
    if (allPassed == L"true") {
        LogInfo(c, L"All product pre-reqs have passed.");
        c.SetProperty(kBlockingPreReq, L"0");
        return 0;
    }
    const std::wstring list = product->getValue(L"$product$prereqids");
    LogInfo(c, L"prereqids: " + list);
    bool blocking = false;
    for (const auto& id : SemicolonList(list)) {
        LogInfo(c, L"curprereqid: " + id);
        const std::wstring prefix = L"$product$prereq$" + id + L"$";
        const std::wstring passed = product->getValue(prefix + L"passed");
        LogInfo(c, L"ispassed: " + passed);
        if (passed != L"false") continue;
        const std::wstring type = product->getValue(prefix + L"type");
        LogInfo(c, L"prereqtype: " + type);
        if (type != L"error") continue;
        blocking = true;
        const std::wstring description = product->FormatString(product->getValue(prefix + L"description"), L"");
        const std::wstring reason = product->FormatString(product->getValue(prefix + L"reason"), L"");
        LogError(c, L"Blocking pre-req failed: " + description);
        LogError(c, L"Reason: " + reason);
    }
    c.SetProperty(kBlockingPreReq, blocking ? L"1" : L"0");
    return 0;
}

std::int32_t EvaluateFeatures(IActionContext& c) {
    IProductContext* product = ProductContext(c, L"EvaluateFeaturePreReqs");
    const std::shared_ptr<IFeatureInfo> root = product != nullptr ? product->GetRootFeature() : nullptr;
    if (product != nullptr && !root) LogError(c, L"EvaluateFeaturePreReqs found no feature tree in its context");
    if (!root) {
        c.SetProperty(kDisabledFeature, L"1");
        return 1;
    }
    // Depth-first in pre-order; the first feature that is not enabled ends the search, and the
    // children of an enabled feature are visited in their order. The walk keeps its own stack
    // so that a deep tree cannot exhaust the thread's.
    bool found = false;
    std::vector<std::shared_ptr<IFeatureInfo>> pending{root};
    while (!pending.empty() && !found) {
        const std::shared_ptr<IFeatureInfo> node = std::move(pending.back());
        pending.pop_back();
        if (!node) continue;
        const auto id = node->GetId();
        LogInfo(c, L"Check enabled state of: " + (id ? *id : std::wstring()));
        if (!node->IsEnabled()) {
            LogInfo(c, L"isenabled: false");
            found = true;
            break;
        }
        LogInfo(c, L"isenabled: true");
        const auto children = node->GetChildren();
        if (children) pending.insert(pending.end(), children->rbegin(), children->rend());
    }
    c.SetProperty(kDisabledFeature, found ? L"1" : L"0");
    return 0;
}

std::int32_t EvaluateTarget(IActionContext& c) {
    IProductContext* product = ProductContext(c, L"EvaluateTargetFeaturePreReqs");
    if (product == nullptr) {
        c.SetProperty(kBlockingFeaturePreReq, L"1");
        return 1;
    }
    const std::wstring feature = Argument(c, L"FeatureID");
    LogInfo(c, L"Check pre-requisites for feature " + feature);
    const std::wstring allPassed = product->getValue(L"$feature$" + feature + L"$prereqspassed");
    LogInfo(c, L"isallpassed = " + allPassed);
    if (allPassed == L"true") {
        LogInfo(c, L"All feature pre-reqs have passed.");
        c.SetProperty(kBlockingFeaturePreReq, L"0");
        return 0;
    }
    const std::wstring list = product->getValue(L"$feature$" + feature + L"$prereqids");
    LogInfo(c, L"prereqids: " + list);
    std::wstring reasons;
    for (const auto& id : SemicolonList(list)) {
        LogInfo(c, L"curprereqid: " + id);
        const std::wstring prefix = L"$feature$prereq$" + feature + L"$" + id + L"$";
        const std::wstring passed = product->getValue(prefix + L"passed");
        LogInfo(c, L"ispassed: " + passed);
        if (passed != L"false") continue;
        const std::wstring type = product->getValue(prefix + L"type");
        LogInfo(c, L"prereqtype: " + type);
        if (type != L"error") continue;
        const std::wstring reason = product->FormatString(product->getValue(prefix + L"reason"), L"");
        LogInfo(c, L"Reason: " + reason);
        reasons += reason + L"\n\n";
    }
    c.SetProperty(kBlockingFeaturePreReq, L"1");
    c.SetProperty(kMissingReason, reasons);
    LogInfo(c, L"MissingFeaturePreReqReason: " + reasons);
    return 0;
}

}  // namespace
}  // namespace plenko

using namespace plenko;

std::int32_t CheckForBlockingProductPreReqs(std::shared_ptr<IActionContext> context) {
    return Guarded(L"CheckForBlockingProductPreReqs", std::move(context), CheckProduct,
                   [](IActionContext& c) { c.SetProperty(kBlockingPreReq, L"1"); });
}

std::int32_t EvaluateFeaturePreReqs(std::shared_ptr<IActionContext> context) {
    return Guarded(L"EvaluateFeaturePreReqs", std::move(context), EvaluateFeatures,
                   [](IActionContext& c) { c.SetProperty(kDisabledFeature, L"1"); });
}

std::int32_t EvaluateTargetFeaturePreReqs(std::shared_ptr<IActionContext> context) {
    return Guarded(L"EvaluateTargetFeaturePreReqs", std::move(context), EvaluateTarget,
                   [](IActionContext& c) { c.SetProperty(kBlockingFeaturePreReq, L"1"); });
}
