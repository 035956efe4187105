// RedistRun.cpp — waited runs through the helper library's program runner.
#include "RedistRun.h"

#include <zavrel/windows/ChildProcesses.h>

#include <vector>

namespace uncategorized {

RedistRun RunRedistWaited(const std::shared_ptr<IActionContext>& context, const std::wstring& commandLine, bool hide,
                          CString* output) {
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    // The runner answers the start's error or the exit code, and leaves the exit code alone
    // when the program did not start: a value no process ends with tells the two apart.
    constexpr unsigned long kNotStarted = ~0UL;
    RedistRun run;
    run.exitCode = kNotStarted;
    run.startError = RunRedistProgram(context, writable.data(), 0, hide, nullptr, &run.exitCode, nullptr, false, output,
                                      CString(), CString(), false);
    run.started = run.exitCode != kNotStarted;
    if (run.started) run.startError = 0;
    return run;
}

}  // namespace uncategorized
