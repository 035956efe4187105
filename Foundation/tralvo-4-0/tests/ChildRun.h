// ChildRun.h — runs one test of this program in a child process with extra environment
// variables, and reads back what it printed.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace tralvotest {

struct ChildRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Runs the tests matching `filter` of this program with `extra` ("NAME=value") added to the
/// environment; standard output and error go to files in `folder`.
inline ChildRun run_child(const std::string& filter, const std::vector<std::string>& extra,
                          const std::filesystem::path& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filterArg = "--gtest_filter=" + filter;
    char* argv[] = {const_cast<char*>(self.c_str()), filterArg.data(), nullptr};
    const std::string outFile = (folder / "child.out").string();
    const std::string errFile = (folder / "child.err").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(self.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ChildRun run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    run.out = read(outFile);
    run.err = read(errFile);
    return run;
}

}  // namespace tralvotest
