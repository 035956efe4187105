// RunExternal.h — the child-process runner of the validator and product action libraries, and the
// scoped environment variable their children inherit.
//
// run_external_executable starts a program directly (never through a shell: the command line is
// split by the Windows rules), captures its standard output and error through one pipe, waits
// for it to end (its own end, whatever its exit code; no time limit) and returns its exit code,
// or -1 when it could not be started. Every step is logged at Debug through InstallLog; the
// output line is capped, and arguments that the logged form hides, and the text given on standard
// input, are hidden in the output too.
//
// ScopedEnvironmentVariable gives the children that the constructing thread starts one variable,
// for the scope's length. It changes a per-thread overlay that run_external_executable lays over
// a copy of the process environment for each child; the process environment itself is never
// changed, so two threads never see each other's settings and a restore never removes a variable
// that existed.
//
// Error contract: nothing here throws for a failed start or a failed system call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// Runs `program` + " " + `arguments` in `workingFolder` (empty: this process's folder). The log
/// shows `loggedArguments` in place of the arguments. With `output`, it receives what the child
/// wrote, decoded once as UTF-8. Returns the exit code, or -1 when the child did not start (the
/// output is then left as given). With `standardInput`, the child reads those bytes on its
/// standard input, then end of file: the way a secret reaches a child, as it then stands on no
/// command line and in no log line (otherwise the child's standard input is empty).
std::int32_t run_external_executable(const std::wstring& program, const std::wstring& arguments,
                                     const std::wstring& workingFolder, const std::wstring& loggedArguments,
                                     std::wstring* output,
                                     const std::optional<std::string>& standardInput = std::nullopt);

class ScopedEnvironmentVariable {
public:
    /// Sets `name` (UTF-8) for the children of this thread: to `value` with `replace`, else to
    /// `value` + ";" + the current value (the value alone when there is none).
    ScopedEnvironmentVariable(const std::string& name, const std::string& value, bool replace);
    /// Restores when Restore has not been called.
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    /// Takes the setting back: this thread's children see the variable as before the scope.
    void Restore();

private:
    std::uint64_t id_;
    std::string name_;
    std::string previous_;
    bool restored_ = false;
};
