// SubProgressMonitor.h — maps a step's own work units onto a fixed share of a parent monitor.
//
// A step that is one piece of a larger task reports through a sub-monitor and need not know how
// large the whole task is. Invariants of one monitor:
//   - the parent receives exactly `range` units in total by the time `done` returns, never more;
//   - fractions of a parent unit accumulate and reach the parent once they add up to whole units;
//   - the parent's beginTask and done are never called; task names, subtask names and the
//     cancel operations pass through.
// Sub-monitors nest through getSubRange: a child covers some of its creator's own units.
#pragma once

#include <zavrel/core/progress/IProgressMonitor.h>

#include <memory>
#include <string>

class SubProgressMonitor : public IProgressMonitor {
public:
    class Impl;

    /// A monitor over `parent` that covers the parent's remaining work and maps `totalWork` own
    /// units onto it; a non-empty `taskName` is passed to the parent's setTaskName. The monitor
    /// keeps the parent alive. `parent` must not be null.
    static std::shared_ptr<SubProgressMonitor> Create(std::shared_ptr<IProgressMonitor> parent,
                                                      const std::wstring& taskName, int totalWork);

    explicit SubProgressMonitor(std::shared_ptr<Impl> impl);

    void beginTask(const std::wstring& name, int totalWork) override;
    int remainingWork() override;
    void worked(int units) override;
    void done() override;
    void setTaskName(const std::wstring& name) override;
    void subTask(const std::wstring& name) override;
    bool isCanceled() override;
    void setCanceled(bool canceled) override;
    void enableCancel(bool enable) override;

    /// Rescales the monitor so that `totalWork` own units cover what is still unreported.
    void setTotal(int totalWork);
    /// A child covering `units` of this monitor's own units; a previous child is finished first.
    /// The child refers to this monitor without owning it; once this monitor is gone the child
    /// reports nothing.
    std::shared_ptr<SubProgressMonitor> getSubRange(int units);

private:
    std::shared_ptr<Impl> impl_;
};
