// main.cpp — the engine program: one run of RunEngine over the command line, its exit code
// the process's (see RunEngine.h for the table). An exception that escapes even the run's own
// handlers is logged here and ends the process with the exception code.
#include <zavrel/core/EngineVersion.h>
#include <zavrel/driver/RunEngine.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // A file size limit (ulimit -f) would otherwise end the process by SIGXFSZ at the first
    // write beyond it, half way through a transaction and without a word. Ignored, the write
    // fails with EFBIG instead, and the writer reports it as it reports a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    int exitCode = kExitException;
    try {
        std::vector<std::wstring> arguments;
        arguments.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i) arguments.push_back(PocoWrapper::toWide(argv[i]));
        InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Info);
        InstallLog::Info(L"Zavrel " + zavrel::EngineVersion() + L" starting.");
        exitCode = RunEngine(arguments);
        InstallLog::Info(L"Exiting Windows wmain function");
        InstallLog::Info("Exit code: " + std::to_string(exitCode));
        InstallLog::close();
    } catch (const std::exception& e) {
        std::cerr << "Zavrel ended by an exception: " << e.what() << '\n';
        exitCode = kExitException;
    } catch (...) {
        std::cerr << "Zavrel ended by an unknown exception.\n";
        exitCode = kExitException;
    }
    return exitCode;
}
