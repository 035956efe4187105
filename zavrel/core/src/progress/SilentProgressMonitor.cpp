// SilentProgressMonitor.cpp — a progress monitor that logs instead of showing.
#include "progress/SilentProgressMonitor.h"

#include <zavrel/shared/InstallLog.h>

namespace {
// Keeps the counts, names and cancel state of the running task and writes a log line for each call
// that changes or reports something; the two query methods log nothing. beginTask sets the total
// that remainingWork measures against, so it has to come before anything that sizes itself by the
// remaining work, such as SubProgressMonitor::Create.
const std::wstring kPrefix = L"SilentProgressMonitor->";
std::wstring flagText(bool flag) { return flag ? L"true" : L"false"; }
}  // namespace

void SilentProgressMonitor::beginTask(const std::wstring& name, int totalWork) {
    workDone_ = 0;
    taskName_ = name;
    totalWork_ = totalWork;
    InstallLog::Info(kPrefix + L"Begin Task: " + name + L" Total Work: " + std::to_wstring(totalWork));
}

// With a total of 10, worked(4) followed by worked(7) leaves -1.
int SilentProgressMonitor::remainingWork() { return totalWork_ - workDone_; }

void SilentProgressMonitor::worked(int units) {
    workDone_ += units;
    InstallLog::Info(kPrefix + L"Worked: " + std::to_wstring(units) + L" more units on task: " + taskName_);
}

void SilentProgressMonitor::done() { InstallLog::Info(kPrefix + L"Completed Task: " + taskName_); }

void SilentProgressMonitor::setTaskName(const std::wstring& name) {
    // Logged before the assignment, because the line shows the old name as well as the new one.
    InstallLog::Info(kPrefix + L"Task Name changed from: " + taskName_ + L" to: " + name);
    taskName_ = name;
}

void SilentProgressMonitor::subTask(const std::wstring& name) {
    InstallLog::Info(kPrefix + L"Subtask Name changed from: " + subTaskName_ + L" to: " + name);
    subTaskName_ = name;
}

// A request made while cancelling is disabled is kept, and shows up once enableCancel(true) is
// called.
bool SilentProgressMonitor::isCanceled() { return canceled_ && cancelEnabled_; }

void SilentProgressMonitor::setCanceled(bool canceled) {
    canceled_ = canceled;
    InstallLog::Info(kPrefix + L"setCanceled with " + flagText(canceled));
}

void SilentProgressMonitor::enableCancel(bool enable) {
    cancelEnabled_ = enable;
    InstallLog::Info(kPrefix + L"enableCancel with " + flagText(enable));
}

std::shared_ptr<IProgressMonitor> CreateSilentProgressMonitor() { return std::make_shared<SilentProgressMonitor>(); }
