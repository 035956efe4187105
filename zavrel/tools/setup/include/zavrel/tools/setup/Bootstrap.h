// Bootstrap.h — the bootstrap program `setup`: finds the engine in its package, copies it to a
// private local folder when the package is not on a fixed drive, starts it with its folders and
// the user's arguments, waits for it, and removes the copy again.
//
// The program ends with the engine's exit code. When the engine cannot be started (missing,
// not executable, a path that no command line can carry) it ends with a non-zero code: the
// Windows error number of the failed start, or 1.
#pragma once

#include <zavrel/tools/setup/EngineCommandLine.h>

#include <string>
#include <vector>

namespace setuptool {

class BootstrapLog;

/// Names of the package and the engine.
inline constexpr const wchar_t* kOwnFileName = L"setup.exe";
inline constexpr const wchar_t* kEngineFolderName = L"zavrel";
inline constexpr const wchar_t* kEngineProgramName = L"Zavrel.exe";
inline constexpr const wchar_t* kInstallDataFolderName = L"InstallData";
inline constexpr const wchar_t* kPlat64FolderName = L"plat64";
inline constexpr const wchar_t* kLocalCopyRootName = L"quenex_setup";
inline constexpr const wchar_t* kLocalCopyEngineName = L"engine";
inline constexpr const wchar_t* kRuntimeCrtFolderName = L"Microsoft.VC80.CRT";
inline constexpr const wchar_t* kRuntimeMfcFolderName = L"Microsoft.VC80.MFC";

/// Where the older build registers the removal of its copy.
inline constexpr const wchar_t* kRunOnceKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const wchar_t* kRunOnceValueName = L"DeleteQuenexZavrelInTemp";

/// The whole program: opens the log, launches the engine and answers the exit code.
/// `arguments` are the split command line, the program first.
int RunBootstrap(const std::vector<std::wstring>& arguments, BootstrapBuild build);

/// The launch flow: engine folder, local copy, command line, start, wait, clean-up. Closes
/// the log before the engine starts. Returns the exit code of the program.
int LaunchEngine(const std::vector<std::wstring>& arguments, const std::wstring& logFolder, BootstrapBuild build,
                 BootstrapLog& log);

/// Copies the engine folder E to a folder made for this run only,
/// <temp>\quenex_setup\engine\N\zavrel\, and returns that engine folder; an empty text when
/// the copy failed (logged).
std::wstring CopyZavrelFolderToTemp(const std::wstring& engineFolder, BootstrapBuild build, BootstrapLog& log);

/// True when the engine program of a folder exists: "Zavrel.exe", or the host program without
/// its extension that the platform starts in its place.
bool EngineProgramExists(const std::wstring& engineFolder);

/// Writes "launchCmd: " and the command line to standard output, starts the program, waits for
/// it with interrupt and termination signals ignored and returns its exit code; a start that
/// fails returns its Windows error number (never 0).
int LaunchCommand(const std::wstring& program, const std::wstring& arguments);

}  // namespace setuptool
