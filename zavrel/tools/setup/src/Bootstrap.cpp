// Bootstrap.cpp — the launch flow of the bootstrap program.
#include <zavrel/tools/setup/Bootstrap.h>

#include <zavrel/tools/setup/BootstrapLog.h>
#include <zavrel/tools/setup/FolderUtil.h>
#include <zavrel/tools/setup/RuntimeChecks.h>

#include <platform/HostPath.h>
#include <platform/ProgramPath.h>
#include <platform/Process.h>
#include <platform/Registry.h>
#include <platform/Utf8.h>
#include <platform/Volume.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace setuptool {

namespace {

// Chooses the folder the engine runs from, builds its command line, starts it and returns its exit
// code. RunBootstrap opens the log and hands it to LaunchEngine, which takes the engine below the
// install data folder if there is one and otherwise the one beside the bootstrap, copied by
// CopyZavrelFolderToTemp when its drive is not fixed. The log is closed before LaunchCommand runs,
// so all decisions are logged ahead of that point. LaunchCommand returns after the engine has
// ended, and removeCopy must wait for that because the engine runs from the copy.
constexpr wchar_t kCopyTag[] = L"CopyZavrelFolderToTemp";
// Gives up after this many numbered folders; each run leaves at most one behind.
constexpr int kMaxLocalCopies = 100000;
// Exit code when no command line can carry the engine's path.
constexpr int kEngineNotStartable = 1;

// Makes a folder unless it already is one.
bool ensureFolder(const std::wstring& folder, BootstrapLog& log) {
    // The shared levels above the numbered folders may be left from an earlier run, so an existing
    // folder counts as success here, whereas CreateFolder alone would report it as a failure.
    return IsFolder(folder) || CreateFolder(folder, kCopyTag, log);
}

// The older build's clean-up at next logon, naming this run's own copy only (a folder ending
// in "\", written with one more "\" before the closing quote).
void registerRemoval(const std::wstring& copyFolder, BootstrapLog& log) {
    using namespace platform::registry;
    const std::wstring command = L"cmd /c rmdir /s /q \"" + copyFolder + L"\\\"";
    const char* failure = nullptr;
    // The key has to exist before a value can be written below it. A failure of either step is
    // logged and the run goes on, since the engine does not depend on this entry.
    if (createKey(Hive::LocalMachine, kRunOnceKey) != platform::kErrorSuccess)
        failure = "WriteValueToRegistry:: failed to create registry key.";
    else if (writeValue(Hive::LocalMachine, kRunOnceKey, kRunOnceValueName, Value::string(command)) !=
             platform::kErrorSuccess)
        failure = "WriteValueToRegistry:: failed to set registry value.";
    if (failure != nullptr) {
        log.line(L"Error: Failed to write RunOnce registry value to delete zavrel in temp.");
        log.line(L"Error: " + platform::fromUtf8(failure));
    }
}

// Removes the numbered folder of a local copy once its engine folder is gone.
void removeCopy(const std::wstring& engineFolder) {
    DeleteFolder(engineFolder);
    const std::wstring trimmed = RemoveTrailingBackslash(engineFolder);
    // Cuts the engine folder's own name off to reach the numbered folder: "C:\T\3\E\" is trimmed
    // to "C:\T\3\E" and gives "C:\T\3". The rmdir below removes an empty folder only, so nothing
    // else stored there is lost.
    const auto slash = trimmed.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash == 0) return;
    ::rmdir(platform::toHostPath(trimmed.substr(0, slash)).c_str());
}

}  // namespace

int RunBootstrap(const std::vector<std::wstring>& arguments, BootstrapBuild build) {
    BootstrapLog log;
    // Must come before the first line() call, because lines are dropped while the log has no file.
    const std::wstring logFolder = log.open();
    log.line(std::wstring(L"Welcome to ") + kOwnFileName + L"!");
    return LaunchEngine(arguments, logFolder, build, log);
}

bool EngineProgramExists(const std::wstring& engineFolder) {
    if (PathExists(engineFolder + kEngineProgramName)) return true;
    // The platform starts the host program without ".exe" when "Zavrel.exe" is not there.
    std::wstring bare = kEngineProgramName;
    // Drops the four characters of ".exe", so "Zavrel.exe" becomes "Zavrel". The program name
    // constant must keep a four-character ending for this to work.
    bare.resize(bare.size() - 4);
    std::error_code ec;
    // Asks for a regular file, not mere existence, so a folder with the bare name does not pass
    // for the program. The error code overload answers false instead of throwing.
    return std::filesystem::is_regular_file(platform::toHostPath(engineFolder + bare), ec);
}

int LaunchEngine(const std::vector<std::wstring>& arguments, const std::wstring& logFolder, BootstrapBuild build,
                 BootstrapLog& log) {
    const std::wstring setupFolder = FolderOf(platform::runningProgramPath());
    const std::wstring passedOn = RemoveOwnArguments(arguments, build, log);

    std::wstring engineFolder;
    bool copied = false;
    const std::wstring installed = setupFolder + kInstallDataFolderName + L"\\" + kEngineFolderName + L"\\";
    // Both tests must hold: an install data folder without the engine program in it leads to the
    // other branch. An engine found here is used in place, with no drive test and no copy.
    if (PathExists(setupFolder + kInstallDataFolderName) && EngineProgramExists(installed)) {
        engineFolder = installed;
    } else {
        engineFolder = setupFolder + kEngineFolderName + L"\\";
        if (platform::driveType(engineFolder) == platform::DriveType::Fixed) {
            log.line(L"Zavrel detected as running locally from fixed media.");
        } else {
            log.line(L"Zavrel detected as NOT running locally from fixed media.  Copying to local folder.");
            const std::wstring local = CopyZavrelFolderToTemp(engineFolder, build, log);
            // An empty text means the copy failed. engineFolder then still names the original and
            // copied stays false, so the engine runs from there and the clean-up at the end leaves
            // the original alone.
            if (local.empty()) {
                log.line(L"Error: Failed to copy zavrel to local folder.  Falling back to run over the network.");
            } else {
                log.line(L"Copied zavrel to local folder: " + local);
                engineFolder = local;
                copied = true;
            }
        }
    }

    const std::wstring program = engineFolder + kEngineProgramName;
    // A missing program is logged but does not stop the run; the start is still tried and its
    // error becomes the exit code.
    if (!EngineProgramExists(engineFolder)) log.line(L"Error: Unable to find zavrel at " + program);
    const std::wstring programText = L"\"" + program + L"\"";
    const std::wstring tail = BuildEngineArguments(setupFolder, passedOn, engineFolder, logFolder);
    log.line(std::wstring(L"Launching ") + kEngineProgramName + L": " + programText);
    log.line(std::wstring(kEngineProgramName) + L" command line: " + MaskedForDisplay(tail));

    int exitCode = kEngineNotStartable;
    if (program.find(L'"') != std::wstring::npos) {
        // A program path cannot be quoted when it holds a quote itself; starting it would run
        // whatever the rest of the text names.
        log.line(L"Error: Unable to start zavrel: its path holds a double quote: " + program);
        log.close();
    } else {
        log.close();
        exitCode = LaunchCommand(programText, tail);
    }
    if (copied) removeCopy(engineFolder);
    return exitCode;
}

std::wstring CopyZavrelFolderToTemp(const std::wstring& engineFolder, BootstrapBuild build, BootstrapLog& log) {
    const std::wstring temp = GetTempFolder(log);
    if (temp.empty()) return {};
    const std::wstring root = temp + kLocalCopyRootName + L"\\";
    if (!ensureFolder(root, log)) return {};
    const std::wstring engines = root + kLocalCopyEngineName + L"\\";
    if (!ensureFolder(engines, log)) return {};

    // The first free number, taken by creating its folder: never a folder another run (or
    // anyone else) made.
    std::wstring copyFolder;
    // Stops at the first folder this run creates. With "1" and "2" already there, both answer
    // AlreadyExists, "3" is created and copyFolder ends in "\3\".
    for (int n = 1; n <= kMaxLocalCopies && copyFolder.empty(); ++n) {
        const std::wstring candidate = engines + std::to_wstring(n);
        const auto result = CreateNewFolder(candidate, kCopyTag, FolderAccess::OwnerOnly, log);
        // Only a taken name moves on to the next number. Another failure ends the search at once,
        // as it would otherwise be retried and logged for up to 100000 names.
        if (result == NewFolderResult::Failed) return {};
        if (result == NewFolderResult::Created) copyFolder = candidate + L"\\";
    }
    if (copyFolder.empty()) return {};
    // Registered before the copy starts, so a copy that breaks off halfway is covered as well.
    if (build == BootstrapBuild::Older) registerRemoval(copyFolder, log);

    // The 64-bit folder is left out of the first copy because its runtime folders are decided by a
    // separate check. Exclusions apply at every depth, so one pass could not treat the same folder
    // names differently in the two places.
    ExclusionSet exclusions{kPlat64FolderName};
    if (Is32BitVCRedistInstalled()) {
        log.line(L"32-bit vcredist is detected as installed.  Private vc runtime folders will not be copied.");
        exclusions.insert(kRuntimeCrtFolderName);
        exclusions.insert(kRuntimeMfcFolderName);
    } else {
        log.line(L"32-bit vcredist is detected as not installed.  Private vc runtime folders will be copied.");
    }
    log.line(L"Copying zavrel to local folder: " + copyFolder);
    if (!CopyFolder2(engineFolder, copyFolder, exclusions, log)) return {};

    ExclusionSet exclusions64;
    if (Is64BitVCRedistMissing(log)) {
        log.line(L"64-bit vcredist is detected as not installed.  Private vc runtime folders will be copied.");
    } else {
        log.line(L"64-bit vcredist is detected as installed.  Private vc runtime folders will not be copied.");
        exclusions64.insert(kRuntimeCrtFolderName);
        exclusions64.insert(kRuntimeMfcFolderName);
    }
    // The first copy created this folder: its destination ends in "\", so it received the source
    // under its last name, kEngineFolderName. The 64-bit copy relies on that and must run second;
    // it lands in a subfolder by the same rule.
    const std::wstring localEngine = copyFolder + kEngineFolderName + L"\\";
    log.line(L"Copying plat64 to local folder: " + localEngine);
    if (!CopyFolder2(engineFolder + kPlat64FolderName, localEngine, exclusions64, log)) return {};
    return localEngine;
}

int LaunchCommand(const std::wstring& program, const std::wstring& arguments) {
    const std::wstring commandLine = program + L" " + arguments;
    // The property values are masked on the console, while commandLine keeps the real ones for the
    // engine. The flush puts this line ahead of what the engine prints.
    std::fputs(("launchCmd: " + platform::toUtf8(program + L" " + MaskedForDisplay(arguments)) + "\n").c_str(), stdout);
    std::fflush(stdout);

    std::uint32_t error = 0;
    platform::ChildProcess child = platform::ChildProcess::start(commandLine, error);
    // A failed start returns the system's error number, or kEngineNotStartable when none was
    // given, so it is never reported as 0.
    if (!child.valid()) return error != 0 ? static_cast<int>(error) : kEngineNotStartable;

    // The engine owns the console while it runs; the bootstrap only waits for it.
    struct sigaction ignore {};
    // Ctrl+C reaches the bootstrap as well as the engine; dying from it would lose the exit code
    // and skip the removal of the copy. The signals are ignored only after the start, because a
    // child inherits ignored signals.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt {};
    struct sigaction oldTerminate {};
    sigaction(SIGINT, &ignore, &oldInterrupt);
    sigaction(SIGTERM, &ignore, &oldTerminate);
    const std::uint32_t exitCode = child.wait();
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGTERM, &oldTerminate, nullptr);
    return static_cast<int>(exitCode);
}

}  // namespace setuptool
