// FuzzChild.h — test support for the mutation drivers whose every case must end cleanly: the
// cases run one after another in a child process, as the program under test would run them,
// so that a crash, a sanitizer report, a failed assertion or a hang ends only the child and the
// test can name the case (its seed) that did it.
#pragma once

#include "FuzzBudget.h"
#include "TempSystemRoot.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <typeinfo>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

/// How a child ended on a case.
struct FuzzFailure {
    std::uint64_t caseSeed = 0;  ///< the case it was running
    int status = 0;              ///< its wait status
    std::string errors;          ///< what it wrote to standard error
};

/// Runs `runCase(caseSeed)` for every case of `budget` in one child process (standard error
/// goes to a file in `work`). A case fails by ending the child any way but returning (an
/// exception it lets out included): the answer then names it; nullopt when every case returned.
/// Each case has 20 seconds (SIGALRM).
/// `cases` receives the number of cases run.
inline std::optional<FuzzFailure> runFuzzCases(FuzzBudget& budget, const std::filesystem::path& work,
                                               const std::function<void(std::uint64_t)>& runCase,
                                               std::uint64_t& cases) {
    const std::filesystem::path progress = work / "fuzz-progress";
    const std::filesystem::path errors = work / "fuzz-stderr.txt";
    writeFile(progress, "");
    writeFile(errors, "");
    const pid_t pid = fork();
    if (pid < 0) return FuzzFailure{0, -1, "fork failed"};
    if (pid == 0) {
        const int err = ::open(errors.c_str(), O_WRONLY | O_TRUNC);
        if (err >= 0) dup2(err, 2);
        while (budget.more()) {
            writeFile(progress, std::to_string(budget.caseSeed()));
            alarm(20);
            // An exception the case lets out is one of its failures; it must not reach the test
            // framework, which would go on running tests in the child.
            try {
                runCase(budget.caseSeed());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the case ended by an exception (%s): %s\n", typeid(e).name(), e.what());
                _exit(3);
            } catch (...) {
                std::fprintf(stderr, "the case ended by an unknown exception\n");
                _exit(3);
            }
        }
        writeFile(progress, "done " + std::to_string(budget.cases()));
        _exit(0);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return FuzzFailure{0, -1, "waitpid failed"};
    const std::string noted = readFile(progress);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && noted.rfind("done ", 0) == 0) {
        cases = std::stoull(noted.substr(5));
        return std::nullopt;
    }
    // Ended after its last case (a report at exit) or before its first: no case to name.
    const bool onACase = !noted.empty() && noted.rfind("done ", 0) != 0;
    return FuzzFailure{onACase ? std::stoull(noted) : 0, status, readFile(errors)};
}

}  // namespace testsupport
