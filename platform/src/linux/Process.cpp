// Process.cpp — Linux: child processes through posix_spawn.
//
// posix_spawn reports a failed exec to the caller (glibc runs the child with CLONE_VFORK and
// passes the exec error back), so a program that cannot start is an error here, never a child
// that exits at once.
#include <platform/CommandLine.h>
#include <platform/HostPath.h>
#include <platform/Process.h>
#include <platform/Utf8.h>

#include "ChildSpawn.h"
#include "ProgramSearch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = 0; }

namespace {

// Reaps the child if it has already ended; a running child is left to run, as closing a
// process handle on Windows leaves it running.
void letGo(int pid) {
    if (pid > 0) {
        int status = 0;
        (void)waitpid(pid, &status, WNOHANG);
    }
}

}  // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        letGo(pid_);
        pid_ = std::exchange(other.pid_, 0);
    }
    return *this;
}

ChildProcess::~ChildProcess() { letGo(pid_); }

ChildProcess ChildProcess::start(std::wstring_view commandLine, std::uint32_t& errorCode) {
    const std::vector<std::wstring> args = splitCommandLine(commandLine);
    if (args.empty() || args.front().empty()) {
        errorCode = kErrorFileNotFound;
        return {};
    }
    const auto program = detail::resolveProgram(args.front());
    if (!program) {
        errorCode = kErrorFileNotFound;
        return {};
    }

    std::vector<std::string> narrow;
    narrow.reserve(args.size());
    for (const auto& arg : args) narrow.push_back(toUtf8(arg));
    std::vector<char*> argv;
    for (auto& arg : narrow) argv.push_back(arg.data());
    argv.push_back(nullptr);

    detail::SpawnAttributes spawn;
    detail::resetChildSignals(spawn.attributes);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

    pid_t pid = 0;
    const int result = posix_spawn(&pid, program->c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
    if (result != 0) {
        errorCode = detail::windowsErrorOfSpawn(result);
        return {};
    }
    errorCode = 0;
    return ChildProcess(pid);
}

std::uint32_t ChildProcess::wait() {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    pid_ = 0;
    if (result < 0) return static_cast<std::uint32_t>(-1);
    return detail::exitCodeOfStatus(status);
}

bool programFileExists(std::wstring_view programPath) {
    const std::wstring program(programPath);
    return program.find_first_of(L"\\/:") != std::wstring::npos && detail::resolveProgram(program).has_value();
}

}  // namespace platform
