// LegacyUILifecycle.h — the lifecycle of every run that does not use a wizard page library of
// its own (private to the engine core and its tests; callers use CreateUILifecycle).
//
// Its layers are the kind SelectUILayer chose for product sequence 1; each progress page opens
// in a UI session of its own, which closes with the page.
#pragma once

#include <zavrel/core/ui/UILayer.h>

#include <memory>

/// A progress page and the UI session that shows it. Destroyed, it ends the page (done), tells
/// the session (ProgressMonitorClosed) and stops the session, in this order.
struct CloseProgressMonitorHelper {
    CloseProgressMonitorHelper(std::shared_ptr<IProgressMonitor> monitor, std::shared_ptr<IUISession> session);
    ~CloseProgressMonitorHelper();
    CloseProgressMonitorHelper(const CloseProgressMonitorHelper&) = delete;
    CloseProgressMonitorHelper& operator=(const CloseProgressMonitorHelper&) = delete;

    std::shared_ptr<IProgressMonitor> monitor;
    std::shared_ptr<IUISession> session;
};

class LegacyUILifecycle final : public BaseUILifecycle, public IUILifecycle {
public:
    LegacyUILifecycle(bool silent, bool newDialogs) : silent_(silent), newDialogs_(newDialogs) {}

    /// SelectUILayer with the lifecycle's flags (both slots).
    std::shared_ptr<IUILayer> CreateUILayer(const UILayerArguments& arguments) override;
    std::shared_ptr<IUILayer> CreateUILayer3(const UILayerArguments& arguments) override;
    /// Starts a new UI session and opens the small progress window (style 1) in it.
    std::shared_ptr<IProgressMonitor> CreateProgressMonitor(const ProgressMonitorArguments& arguments) override;
    /// Drops the current close helper, which closes its page and session.
    void CloseProgressMonitor() override { closeHelper_.reset(); }
    /// Starts a new UI session and opens the progress dialog (style 0) in it.
    std::shared_ptr<IProgressMonitor> startProgressMonitor(const ProgressMonitorArguments& arguments) override;
    void StopProgressMonitor() override { closeHelper_.reset(); }
    /// Nothing: these pages keep no page sequence.
    void SetPageSequence(const std::shared_ptr<const InstallModel::DialogDeclaration2Map>&,
                         const std::shared_ptr<IPropertyBank>&, const std::shared_ptr<IPropertyProvider>&) override {}

    bool silent() const { return silent_; }
    bool newDialogs() const { return newDialogs_; }

private:
    std::shared_ptr<IProgressMonitor> OpenMonitor(const ProgressMonitorArguments& arguments, int style);

    bool silent_;
    bool newDialogs_;
    std::shared_ptr<IUISession> session_;
    std::shared_ptr<CloseProgressMonitorHelper> closeHelper_;
};
