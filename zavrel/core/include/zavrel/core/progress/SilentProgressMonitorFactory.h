// SilentProgressMonitorFactory.h — the progress monitor of runs without a progress window.
#pragma once

#include <zavrel/core/progress/IProgressMonitor.h>

#include <memory>

/// A monitor that keeps the counts a caller may ask for and writes every call to the install
/// log at Info instead of showing it. Cancelling starts enabled and not requested.
std::shared_ptr<IProgressMonitor> CreateSilentProgressMonitor();
