// LaunchCommand.cpp — starting a program and waiting until it ends.
#include <zavrel/core/util/LaunchCommand.h>

#include <platform/Process.h>
#include <platform/SharedProcess.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <csignal>
#include <iostream>

namespace {

// Ignores one signal for its lifetime and restores the disposition it found.
class ScopedIgnoredSignal {
public:
    explicit ScopedIgnoredSignal(int signalNumber)
        : signalNumber_(signalNumber), previous_(std::signal(signalNumber, SIG_IGN)) {}
    ~ScopedIgnoredSignal() {
        if (previous_ != SIG_ERR) std::signal(signalNumber_, previous_);
    }
    ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
    ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;

private:
    int signalNumber_;
    void (*previous_)(int);
};

std::wstring quotedProgram(const std::wstring& programPath) {
    if (!programPath.empty() && programPath.front() == L'"') return programPath;
    return L"\"" + programPath + L"\"";
}

// Starts the program (with the bytes as its standard input when given) and waits for it.
bool startAndWait(const std::wstring& programPath, const std::vector<std::wstring>& arguments,
                  const std::string_view* standardInput, int& exitCode) {
    std::vector<std::wstring> argv{programPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::uint32_t error = 0;
    const auto child = standardInput
                           ? platform::SharedChildProcess::startWithInput(programPath, argv, *standardInput, error)
                           : platform::SharedChildProcess::start(programPath, argv, false, error);
    if (!child) {
        InstallLog::Error(L"LaunchProgram: could not start " + programPath + L"  Error code: " + StringUtil::ToWString(error));
        return false;
    }
    const ScopedIgnoredSignal ignoreInterrupt(SIGINT);
    const ScopedIgnoredSignal ignoreTermination(SIGTERM);
    exitCode = static_cast<int>(child->wait().code);
    return true;
}

}  // namespace

bool LaunchCommand(const std::wstring& programPath, const std::wstring& arguments, bool allowForeground) {
    const std::wstring commandLine = quotedProgram(programPath) + L" " + arguments;
    // Standard output takes UTF-8 bytes here; a wide stream on the same descriptor would fail
    // silently once anything narrow had been written to it.
    std::cout << "launchCmd: " << PocoWrapper::toNarrow(commandLine) << std::endl;

    std::uint32_t error = 0;
    platform::ChildProcess child = platform::ChildProcess::start(commandLine, error);
    if (!child.valid()) {
        InstallLog::Error(L"LaunchCommand: could not start the program.  Command line: " + commandLine +
                          L"  Error code: " + StringUtil::ToWString(error));
        return false;
    }
    // The headless desktop has no foreground window to hand over, so the flag changes nothing.
    (void)allowForeground;

    const ScopedIgnoredSignal ignoreInterrupt(SIGINT);
    const ScopedIgnoredSignal ignoreTermination(SIGTERM);
    (void)child.wait();
    return true;
}

bool LaunchProgram(const std::wstring& programPath, const std::vector<std::wstring>& arguments) {
    int exitCode = 0;
    return LaunchProgram(programPath, arguments, exitCode);
}

bool LaunchProgram(const std::wstring& programPath, const std::vector<std::wstring>& arguments, int& exitCode) {
    return startAndWait(programPath, arguments, nullptr, exitCode);
}

bool LaunchProgramWithInput(const std::wstring& programPath, const std::vector<std::wstring>& arguments,
                            std::string_view standardInput, int& exitCode) {
    return startAndWait(programPath, arguments, &standardInput, exitCode);
}
