// MFCUISession.h — the UI session, its thread and the progress monitor that sends the two
// window-making calls to that thread (private to the engine core and its tests).
#pragma once

#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/ui/UISession.h>

#include <platform/UiThread.h>

#include <memory>
#include <string>

/// The session's user-interface thread and its message map (1025 to 1028, UISessionMessages).
/// Each request message carries the request record's address as wParam and a Poco::Event's
/// as lParam; the thread sets the event when the request is done, also when it failed (the
/// failure travels back in the record). The caller owns both and waits on the event before it
/// releases them.
class MFCUIThread {
public:
    MFCUIThread();
    /// Starts the thread; returns once it takes messages.
    void Start();
    /// Posts 1028 and waits for the thread to end. False when nothing could be posted.
    [[nodiscard]] bool Stop();
    /// Posts one request; false when the thread does not take messages.
    [[nodiscard]] bool Post(unsigned message, const void* request, const void* event);
    /// The result of the last old page run on the thread (written there before its event is
    /// set, read by the waiting caller after it).
    int lastDialogResult() const { return lastDialogResult_; }
    std::uint32_t threadId() const { return thread_.threadId(); }

private:
    void OnMessage(const platform::ThreadMessage& message);

    int lastDialogResult_ = 0;
    platform::UiThread thread_;
};

class MFCUISession : public IUISession {
public:
    explicit MFCUISession(bool silent) : silent_(silent) {}
    int Start() override;
    int Stop() override;
    std::shared_ptr<IProgressMonitor> CreateProgressMonitor(const ProgressMonitorArguments& arguments,
                                                            int style) override;
    bool ProgressMonitorClosed() override { return false; }
    int RunDialogRuntime(const std::shared_ptr<IProductContext>& productContext,
                         const std::shared_ptr<const InstallModel::DialogDeclarationMap>& dialogDeclarations,
                         const std::shared_ptr<InstallModel::IDialogRef>& dialogRef, const std::shared_ptr<void>& reserved,
                         const std::shared_ptr<IPropertyAttributeProvider>& attributeProvider,
                         const std::shared_ptr<IPropertyResolver>& propertyResolver) override;
    int ShowMessageBox(const IMessageDialogOptions& options) override;

    /// The session's thread; null before Start.
    const MFCUIThread* thread() const { return thread_.get(); }

private:
    // Shared with the session's progress monitors, so a monitor used after Stop meets a thread
    // that refuses its posts (a fatal assertion) rather than a thread that is gone.
    std::shared_ptr<MFCUIThread> thread_;
    bool silent_;
};

/// Sends beginTask and done, which make and remove the progress window, to the session's
/// thread and waits for them; every other call reaches the wrapped monitor on the caller's
/// thread.
class ThreadProxyProgressMonitor : public IProgressMonitor {
public:
    /// `thread` is the session's; `monitor` is never null.
    ThreadProxyProgressMonitor(std::shared_ptr<MFCUIThread> thread, std::shared_ptr<IProgressMonitor> monitor)
        : thread_(std::move(thread)), monitor_(std::move(monitor)) {}

    void beginTask(const std::wstring& name, int totalWork) override;
    int remainingWork() override { return monitor_->remainingWork(); }
    void worked(int units) override { monitor_->worked(units); }
    void done() override;
    void setTaskName(const std::wstring& name) override { monitor_->setTaskName(name); }
    void subTask(const std::wstring& name) override { monitor_->subTask(name); }
    bool isCanceled() override { return monitor_->isCanceled(); }
    void setCanceled(bool canceled) override { monitor_->setCanceled(canceled); }
    void enableCancel(bool enable) override { monitor_->enableCancel(enable); }

private:
    std::shared_ptr<MFCUIThread> thread_;
    std::shared_ptr<IProgressMonitor> monitor_;
};
