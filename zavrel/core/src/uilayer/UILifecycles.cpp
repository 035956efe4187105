// UILifecycles.cpp — the UI layer and lifecycle factories, the legacy lifecycle and the texts
// of the lifecycles' progress pages.
#include <zavrel/core/uilayer/UILifecycles.h>

#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/seed/IDialogDeclaration2.h>
#include <zavrel/core/ui/UISession.h>
#include <zavrel/core/uilayer/UILayers.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/StringUtil.h>

#include "uilayer/LegacyUILifecycle.h"
#include "uilayer/wxUILifecycle.h"

// Picks the layer from two flags. The silent case has to be tested first, because the second test
// looks at newDialogs alone and would open real pages in a silent run. With newDialogs false there
// is one layer for both modes, and it is told through its silent argument which one applies.
std::shared_ptr<IUILayer> SelectUILayer(bool newDialogs, const UILayerArguments& arguments, bool silent) {
    if (newDialogs && silent)
        return CreateSilentUILayer(arguments.dialogDeclarations2, arguments.validatorDeclarations,
                                   arguments.propertyResolver);
    if (newDialogs)
        return CreateMFCUILayer(arguments.dialogDeclarations2, arguments.validatorDeclarations,
                                arguments.propertyResolver, arguments.propertyBank, arguments.stringResolver);
    return CreateLegacyUILayer(arguments.dialogDeclarations, arguments.propertyResolver, arguments.attributeProvider,
                               silent);
}

// Only the first entry of the map is looked at, so it decides for the whole set of pages. The
// comparison ignores ASCII case: a source type of "WxLib" matches. A null or empty map, a null
// first declaration or a missing source type all answer false.
bool DeclaresWxLibDialog(const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations) {
    if (!dialogDeclarations || dialogDeclarations->empty()) return false;
    const auto& first = dialogDeclarations->begin()->second;
    const auto sourceType = first ? first->getSourceType() : nullptr;
    return sourceType && StringUtil::ToLowerAscii(*sourceType) == L"wxlib";
}

// Chooses the wx lifecycle only for an interactive run whose new-style pages are declared as
// wxlib; every other combination gets the legacy one. A null previous, or one of another type,
// makes the cast yield null, and the new lifecycle then starts without a UI control handed over.
std::shared_ptr<IUILifecycle> CreateUILifecycle(
    bool silent, bool newDialogs, const std::shared_ptr<const InstallModel::DialogDeclaration2Map>& dialogDeclarations,
    const std::shared_ptr<IUILifecycle>& previous) {
    if (newDialogs && !silent && DeclaresWxLibDialog(dialogDeclarations)) {
        auto lifecycle = std::make_shared<wxUILifecycle>(dialogDeclarations);
        // The wizard of the pages before carries on into the install phase.
        if (const auto* before = dynamic_cast<const wxUILifecycle*>(previous.get()))
            lifecycle->SetUIControl(before->GetUIControl());
        return lifecycle;
    }
    return std::make_shared<LegacyUILifecycle>(silent, newDialogs);
}

CloseProgressMonitorHelper::CloseProgressMonitorHelper(std::shared_ptr<IProgressMonitor> monitor_,
                                                       std::shared_ptr<IUISession> session_)
    : monitor(std::move(monitor_)), session(std::move(session_)) {}

// The order matters: the monitor is finished while its session is still running, and the session
// is told of the closing before it is stopped. Either pointer may be null, and a missing monitor
// does not keep the session from being stopped.
CloseProgressMonitorHelper::~CloseProgressMonitorHelper() {
    if (monitor) monitor->done();
    if (session) {
        (void)session->ProgressMonitorClosed();
        (void)session->Stop();
    }
}

std::shared_ptr<IUILayer> LegacyUILifecycle::CreateUILayer(const UILayerArguments& arguments) {
    return SelectUILayer(newDialogs_, arguments, silent_);
}

// Makes the same choice as CreateUILayer, so a change to the selection belongs in SelectUILayer,
// where both pick it up.
std::shared_ptr<IUILayer> LegacyUILifecycle::CreateUILayer3(const UILayerArguments& arguments) {
    return SelectUILayer(newDialogs_, arguments, silent_);
}

// Differs from startProgressMonitor only in the style number passed on; both replace the session
// and the close helper.
std::shared_ptr<IProgressMonitor> LegacyUILifecycle::CreateProgressMonitor(const ProgressMonitorArguments& arguments) {
    return OpenMonitor(arguments, 1);
}

std::shared_ptr<IProgressMonitor> LegacyUILifecycle::startProgressMonitor(const ProgressMonitorArguments& arguments) {
    return OpenMonitor(arguments, 0);
}

std::shared_ptr<IProgressMonitor> LegacyUILifecycle::OpenMonitor(const ProgressMonitorArguments& arguments, int style) {
    // A page still open keeps its own session until its helper is replaced below, after the
    // new session has started.
    session_ = CreateMFCUISession(silent_);
    (void)session_->Start();
    auto monitor = session_->CreateProgressMonitor(arguments, style);
    // The new helper is built before the assignment drops the old one, whose destructor then ends
    // the earlier monitor and stops its session. The helper shares ownership of the monitor and
    // session, so both stay alive until it runs.
    closeHelper_ = std::make_shared<CloseProgressMonitorHelper>(monitor, session_);
    return monitor;
}

// The texts are translated here, once, so later changes to the properties or strings do not reach
// the title and button texts already filled in. The callers below differ only in the title's text
// id.
ProgressMonitorArguments MakeProgressMonitorArguments(const std::wstring& engineFolder, IPropertyProvider& bank,
                                                      const std::shared_ptr<IStringResolver>& strings,
                                                      const std::wstring& titleTextId) {
    ProgressMonitorArguments arguments;
    arguments.engineFolder = engineFolder;
    arguments.uiBinaryFolder = bank.getValue(L"$ui.binary.dir");
    arguments.title = strings->Translate(titleTextId);
    arguments.uiResourceFolder = bank.getValue(L"$ui.resources.dir");
    arguments.billboardFile = L"billboard.bmp";
    arguments.cancelButtonText = strings->Translate(L"#Cancel#");
    arguments.cancelCaption = strings->Translate(L"#CancelCaption#");
    arguments.cancelAndResumeText = strings->Translate(L"#CancelResume#");
    arguments.cancelMessage = strings->Translate(L"#CancelMsg#");
    arguments.cancelAndExitText = strings->Translate(L"#CancelExitSetup#");
    arguments.stringResolver = strings;
    return arguments;
}

std::shared_ptr<IProgressMonitor> OpenPreparationProgress(IUILifecycle& lifecycle, const std::wstring& engineFolder,
                                                          IPropertyProvider& bank,
                                                          const std::shared_ptr<IStringResolver>& strings) {
    auto monitor =
        lifecycle.CreateProgressMonitor(MakeProgressMonitorArguments(engineFolder, bank, strings, L"#PrepareLaunch#"));
    // The task is begun here, so the caller receives a monitor already under way and must not
    // begin it again. A lifecycle may return no monitor; that null is passed on to the caller.
    if (monitor) monitor->beginTask(strings->Translate(L"#PleaseWaitLoad#"), 100);
    return monitor;
}

// Unlike the preparation page, no task is begun here; that is left to the caller. On a
// LegacyUILifecycle that also opened the preparation page, this call replaces that page's close
// helper and so closes it.
std::shared_ptr<IProgressMonitor> OpenInstallProgress(IUILifecycle& lifecycle, const std::wstring& engineFolder,
                                                      IPropertyProvider& bank,
                                                      const std::shared_ptr<IStringResolver>& strings) {
    return lifecycle.startProgressMonitor(MakeProgressMonitorArguments(engineFolder, bank, strings, L"#DialogCaption#"));
}
