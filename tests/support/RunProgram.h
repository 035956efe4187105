// RunProgram.h — runs a host program as a child of the test, standard output to a file, and
// reads back what it printed.
#pragma once

#include <TempSystemRoot.h>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace testprograms {

/// What one run of a program left: its exit code and standard output.
struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

/// Runs a host program with its arguments, standard output (and standard error too, when
/// `withStandardError`) to a file, and waits for it.
inline ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& outputFile, bool withStandardError = false) {
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (withStandardError) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    ProgramRun run;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = testsupport::readFile(outputFile);
    return run;
}

/// Standard output of a shell command (its standard error goes where the test's goes).
inline std::string shellOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace testprograms
