// IProgressMonitor.h — progress reporting from the engine to a progress page.
//
// The slot order of the nine operations is part of the contract: page libraries implement
// this interface and the engine calls it across the library boundary.
#pragma once

#include <string>

class IProgressMonitor {
public:
    virtual ~IProgressMonitor() = default;

    /// Starts a task of `totalWork` units under a name.
    virtual void beginTask(const std::wstring& name, int totalWork) = 0;
    /// The units of the task not yet reported as worked.
    virtual int remainingWork() = 0;
    /// Reports units as worked; the count may be negative.
    virtual void worked(int units) = 0;
    /// Ends the task.
    virtual void done() = 0;
    /// Names the task under way.
    virtual void setTaskName(const std::wstring& name) = 0;
    /// Names the step of the task under way.
    virtual void subTask(const std::wstring& name) = 0;
    /// True once the user asked to cancel.
    virtual bool isCanceled() = 0;
    /// Records or clears a cancel request.
    virtual void setCanceled(bool canceled) = 0;
    /// Lets the user cancel, or not.
    virtual void enableCancel(bool enable) = 0;
};
