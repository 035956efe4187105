// ProgressMonitors.h — the library's two progress windows behind IProgressMonitor: the full
// window with banner, task texts, a smoothed bar and a confirmed Cancel, and the small window
// with a task name and a wait animation.
//
// Threads: beginTask and done run on the thread that pumps the window (the engine's UI thread,
// to which its forwarding monitor sends them); every other operation comes straight from the
// engine's thread. What that thread reports is kept in atomics (work done, total, cancel
// flags), read by the window's 20 ms timer, which alone moves the bar; texts and the Cancel
// button's state reach the window as posted messages handled on its thread. The lock orders
// the user's cancel decision against isCanceled and against the window's end in done: it is
// held while the confirmation is open, so the engine's isCanceled waits for the answer. It is
// recursive, so done arriving on the window's thread while the confirmation is open goes on.
//
// Lifetime: the engine drops a monitor on its own thread, whenever it likes (after done, or
// without done when its work failed). A monitor whose window still exists is therefore never
// deleted there: GetProgressMonitor's owner hands it to the window's thread, which ends the
// window and deletes it, so no timer tick or posted text meets a monitor being destroyed. The
// Cancel handler keeps its monitor alive while the confirmation is open, as done may end the
// window and the engine drop the monitor before the user answers.
#pragma once

#include "ProgressBarMotion.h"
#include <zavrel/dialogs/CWaitLoopControl.h>

#include <zavrel/core/progress/IProgressMonitor.h>

#include <platform/PageModel.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class IStringResolver;

/// The eight texts of GetProgressMonitor.
struct ProgressWindowTexts {
    std::wstring caption;
    std::wstring imageFolder;
    std::wstring imageFile;
    std::wstring cancelText;
    std::wstring confirmationCaption;
    std::wstring confirmationMessage;
    std::wstring resumeText;
    std::wstring exitText;
};

/// The full progress window (template 4521).
class DlgProgressBar final : public platform::ui::Dialog,
                             public IProgressMonitor,
                             public std::enable_shared_from_this<DlgProgressBar> {
public:
    static constexpr std::uint32_t kTemplateId = 4521;
    static constexpr int kTaskNameId = 5240;
    static constexpr int kSubTaskNameId = 5241;
    static constexpr int kBannerId = 5242;
    static constexpr int kBarId = 5243;
    static constexpr int kCancelButtonId = 4002;
    static constexpr std::uint32_t kBarTimerId = 7;
    static constexpr platform::ui::UiTime kBarInterval{20};

    /// Made under the library's resources; no window until beginTask.
    DlgProgressBar(ProgressWindowTexts texts, std::shared_ptr<IStringResolver> keepAlive);
    ~DlgProgressBar() override;

    /// Once only: makes and shows the window (a failure leaves it absent and the monitor
    /// counting), the task name, the bar's range 0..totalWork at 0, the bar timer.
    void beginTask(const std::wstring& name, int totalWork) override;
    int remainingWork() override;
    /// Adds to the work done: one atomic add, nothing else (the timer draws).
    void worked(int units) override;
    /// The timer stops, the bar fills in steps, and the window goes under the lock. The monitor
    /// stays started: it never shows a second task.
    void done() override;
    void setTaskName(const std::wstring& name) override;
    void subTask(const std::wstring& name) override;
    /// Under the lock (so it waits while the confirmation is open): canceled and cancel enabled.
    bool isCanceled() override;
    void setCanceled(bool canceled) override;
    void enableCancel(bool enable) override;

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void onTimer(std::uint32_t timerId) override;
    bool onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                   const std::shared_ptr<void>& payload) override;

private:
    void OnCancelButton();
    /// On the window's thread: the texts and the Cancel button from what was reported.
    void ApplyTaskName(const std::wstring& name);
    void ApplySubTask(const std::wstring& name);
    void ApplyCancelEnabled();
    void SetBar(int position);

    const ProgressWindowTexts texts_;
    std::recursive_mutex lock_;
    std::atomic<bool> canceled_{false};
    std::atomic<bool> cancelEnabled_{true};
    std::atomic<bool> windowReady_{false};
    std::atomic<int> totalWork_{0};
    /// The work reported so far; the timer moves the bar towards it. Wider than the reports, so
    /// any sum of them is counted, never wrapped round.
    std::atomic<std::int64_t> workDone_{0};
    bool started_ = false;
    std::shared_ptr<IStringResolver> keepAlive_;
    ProgressBarMotion motion_;
    int shownPosition_ = 0;
};

/// The small progress window (template 7091): a task name and a wait animation; no cancel.
class DlgMiniProgressBar final : public platform::ui::Dialog, public IProgressMonitor {
public:
    static constexpr std::uint32_t kTemplateId = 7091;
    static constexpr int kTaskNameId = 5240;
    static constexpr std::uint32_t kFirstFrameBitmap = 7115;
    static constexpr int kFrameCount = 8;

    DlgMiniProgressBar(std::wstring caption, std::shared_ptr<IStringResolver> keepAlive);
    ~DlgMiniProgressBar() override;

    /// Once only: makes and shows the window with the caption and task name; the total is ignored.
    void beginTask(const std::wstring& name, int totalWork) override;
    int remainingWork() override { return 1; }
    void worked(int) override {}
    void done() override;
    void setTaskName(const std::wstring& name) override;
    void subTask(const std::wstring&) override {}
    bool isCanceled() override { return false; }
    /// True ends the window as done does; false does nothing.
    void setCanceled(bool canceled) override;
    void enableCancel(bool) override {}

    bool waitCursorShown() const { return waitCursor_.load(); }
    const CWaitLoopControl& animation() const { return animation_; }

protected:
    bool onInitDialog() override;
    void onSysCommand(std::uint32_t command) override;
    void onDestroy() override;
    bool onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                   const std::shared_ptr<void>& payload) override;

private:
    /// Destroys the window on its own thread, or asks that thread to.
    void EndWindow();

    std::atomic<bool> started_{false};
    std::wstring caption_;
    CWaitLoopControl animation_;
    std::shared_ptr<IStringResolver> keepAlive_;
    std::atomic<bool> waitCursor_{false};
};
