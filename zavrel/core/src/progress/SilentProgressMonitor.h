// SilentProgressMonitor.h — a progress monitor that logs instead of showing.
//
// A monitor may run several tasks one after another: each beginTask starts the count again;
// done neither resets the counts nor ends the monitor; the sub-task name survives beginTask.
// One thread at a time; nothing locks.
#pragma once

#include <zavrel/core/progress/SilentProgressMonitorFactory.h>

#include <string>

class SilentProgressMonitor final : public IProgressMonitor {
public:
    void beginTask(const std::wstring& name, int totalWork) override;
    /// totalWork - workDone, not clamped (negative once more was reported than planned).
    int remainingWork() override;
    void worked(int units) override;
    void done() override;
    void setTaskName(const std::wstring& name) override;
    void subTask(const std::wstring& name) override;
    /// True only when a cancel was requested while cancelling is enabled.
    bool isCanceled() override;
    void setCanceled(bool canceled) override;
    void enableCancel(bool enable) override;

private:
    int totalWork_ = 0;
    int workDone_ = 0;
    std::wstring taskName_;
    std::wstring subTaskName_;
    bool canceled_ = false;
    bool cancelEnabled_ = true;
};
