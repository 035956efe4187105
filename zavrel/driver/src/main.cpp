// main.cpp — the engine program: one run of RunEngine over the command line, its exit code
// the process's (see RunEngine.h for the table), shown at the terminal as Terminal.h says and
// closed by the run's summary. An exception that escapes even the run's own handlers is logged
// here and ends the process with the exception code.
#include <zavrel/core/EngineVersion.h>
#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/driver/RunEngine.h>
#include <zavrel/driver/Terminal.h>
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
        terminal::Start(terminal::ChooseSettings(CommandLineOptionUtil::IsDebugOptionGiven(arguments)), std::cout);
        const std::wstring starting = L"Zavrel " + zavrel::EngineVersion() + L" starting.";
        InstallLog::Info(starting);
        terminal::Phase(starting);
        exitCode = RunEngine(arguments);
        InstallLog::Info(L"Exiting Windows wmain function");
        InstallLog::Info("Exit code: " + std::to_string(exitCode));
        terminal::Summary(exitCode);
        InstallLog::close();
        terminal::Stop();
    } catch (const std::exception& e) {
        std::cerr << "Zavrel ended by an exception: " << e.what() << '\n';
        exitCode = kExitException;
    } catch (...) {
        std::cerr << "Zavrel ended by an unknown exception.\n";
        exitCode = kExitException;
    }
    return exitCode;
}
