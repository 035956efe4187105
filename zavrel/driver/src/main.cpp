// main.cpp — the engine program. Until the engine run is in place it exercises the
// installer log: a console target, a file target in a Windows log folder (below the system
// root) and a context.
#include <zavrel/core/EngineVersion.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <filesystem>
#include <iostream>
#include <string>

int main(int argc, char** argv) try {
    // The log folder is a Windows path text, e.g. C:\Zavrel\logs\ (the default).
    std::wstring logFolder = argc > 1 ? PocoWrapper::toWide(argv[1]) : L"C:\\Zavrel\\logs\\";
    if (logFolder.empty() || logFolder.back() != L'\\') logFolder += L'\\';
    std::filesystem::create_directories(platform::toHostPath(logFolder));
    const std::wstring logPath = logFolder + L"zavrel.log";

    InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Info);
    InstallLog::AddFileLogTarget(logPath, false, logFolder, InstallLog::LogLevel::Trace);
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
