// RedistRun.h — one command line run through the helper library's program runner and waited for,
// with "could not start" told apart from any exit code.
#pragma once

#include <zavrel/core/action/IActionContext.h>
#include <zavrel/windows/CString.h>

#include <memory>
#include <string>

namespace uncategorized {

/// What one waited run gave: whether the program started, the runner's answer (the start's
/// error when it did not) and the program's exit code (when it did).
struct RedistRun {
    bool started = false;
    unsigned long startError = 0;
    unsigned long exitCode = 0;
};

/// Runs `commandLine` (a hidden window with `hide`) and waits for its end; with `output`, what the
/// program wrote. Whatever the runner throws goes through.
RedistRun RunRedistWaited(const std::shared_ptr<IActionContext>& context, const std::wstring& commandLine, bool hide,
                          CString* output = nullptr);

}  // namespace uncategorized
