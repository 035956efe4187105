// main.cpp — the engine program. Until the engine run is in place it exercises the
// installer log: a console target, a file target in the given folder and a context.
#include <zavrel/core/EngineVersion.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) try {
    std::filesystem::path logFolder = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path() / "logs";
    std::filesystem::create_directories(logFolder);
    const std::wstring logPath = PocoWrapper::toWide((logFolder / "zavrel.log").string());

    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Info);
    InstallLog::AddFileLogTarget(logPath, false, PocoWrapper::toWide(logFolder.string() + "/"), InstallLog::LogLevel::Trace);
    InstallLog::Info(L"Zavrel " + zavrel::EngineVersion() + L" starting.");
    {
        InstallLog::AutoContext context("Startup", __LINE__, __FILE__);
        InstallLog::Info("Log library ready.");
        InstallLog::Debug("Debug lines reach the file only.");
    }
    InstallLog::Info(L"Log written to " + logPath);
    InstallLog::close();
    return 0;
} catch (const std::exception& e) {
    std::cerr << "Zavrel crashed: " << e.what() << '\n';
    return 1;
}
