// WebDeployment.cpp — the web application deployment actions: the platform's web applications
// deployed into (or removed from) a web application server by its deployment tool, one tool
// run per application, with the server's NT service stopped around the work.
//
// Order of one run, and what each failure leaves:
//   1. the mode and the folders are checked: an unknown mode, or a folder the mode needs that is
//      no full path, fails here and the service is never touched;
//   2. the service is stopped; when it cannot be, nothing else happens (1);
//   3. the mode's folder is listed once and the tool runs per application, each run waited for
//      in turn; a run that fails is logged and the others still run;
//   4. deploy mode only: the server's work folder is removed in process (never through a shell)
//      and the service started again, whatever steps 3 and 4 gave.
// The answer is 1 when any step failed. The first of the two runs of deploy mode takes an
// earlier copy of the application out and may find none, so only its start counts.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ActionGuard.h"
#include "FolderRemoval.h"
#include "RedistRun.h"
#include "WebDeployment.h"

#include <zavrel/windows/Logging.h>
#include <zavrel/windows/NTServices.h>
#include <zavrel/windows/StringHelpers.h>

#include <platform/CommandLine.h>
#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

namespace uncategorized {

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kDeployMode = L"deploy";
constexpr const wchar_t* kUndeployMode = L"undeploy";
constexpr const wchar_t* kApplicationsFolder = L"dunvex\\conf\\apps\\";
constexpr const wchar_t* kPropertiesPattern = L"*.properties";
constexpr const wchar_t* kTool = L"dunvex\\dunvex.bat";
constexpr const wchar_t* kInstalledPlatformFolder = L"Quenex Vormil Enterprise Yarvel 4.0\\";
/// The instance the server runs as: the local machine, by its loopback name.
constexpr const wchar_t* kServerInstance = L"localhost";

std::wstring folded(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

/// The folder text with one trailing backslash (an empty text stays empty).
std::wstring withSlash(const std::wstring& folder) {
    CString text(folder);
    HandleSlash(text, L'\\', 0);
    return text.str();
}

/// The server's work folder: the server folder and "work", one separator between them.
std::wstring workFolderOf(const std::wstring& serverFolder) {
    CString text(serverFolder);
    HandleSlash(text, L'\\', 1);
    return text.str() + L"\\work";
}

/// Runs one command line of the tool and waits for it. False, logged at Error, when the tool
/// could not be started or, with `exitCounts`, ended with another exit code than 0.
bool runTool(const std::shared_ptr<IActionContext>& c, const std::wstring& command, bool exitCounts) {
    const RedistRun run = RunRedistWaited(c, command, true);
    if (!run.started) {
        LogError(c, L"TazzleDeployment: the deployment tool could not be started (error " + std::to_wstring(run.startError) +
                        L"): " + command);
        return false;
    }
    if (run.exitCode != 0 && exitCounts) {
        LogError(c, L"TazzleDeployment: the deployment tool ended with exit code " + std::to_wstring(run.exitCode) + L": " +
                        command);
        return false;
    }
    return true;
}

/// Refuses (logged at Error) a folder argument that is no full path.
bool checkFolder(const std::shared_ptr<IActionContext>& c, const wchar_t* argument, const std::wstring& folder,
                 bool rootAllowed) {
    const std::wstring why = RefusalOfFullPath(folder, rootAllowed);
    if (why.empty()) return true;
    LogError(c, std::wstring(L"TazzleDeployment: refused ") + argument + L" '" + folder + L"': " + why);
    return false;
}

}  // namespace

std::vector<std::wstring> ListWebApplications(const std::wstring& folder, std::error_code& error) {
    const std::wstring suffix = L".properties";
    std::vector<std::wstring> names;
    error.clear();
    fs::directory_iterator it(platform::toHostPath(folder), error);
    // A folder (or a folder above it) that is not there holds no application.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        error.clear();
        return names;
    }
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::wstring file = platform::fromUtf8(it->path().filename().string());
        if (file.size() <= suffix.size() || folded(file.substr(file.size() - suffix.size())) != suffix) continue;
        names.push_back(file.substr(0, file.rfind(L'.')));
    }
    if (error) return {};
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    return names;
}

std::wstring DeploymentCommand(const std::wstring& tool, const std::wstring& serverType, const std::wstring& serverFolder,
                               const std::wstring& instance, const std::wstring& application, const wchar_t* step) {
    std::wstring command = L"\"" + tool + L"\" " + platform::quoteCommandLineArgument(serverType) +
                           L" -Das_dir=" + platform::quoteCommandLineArgument(serverFolder);
    if (!instance.empty())
        command += L" -Das_instance=" + platform::quoteCommandLineArgument(instance) + L" -Das_service_name=" + kWebServerService;
    return command + L" -DAPP=" + platform::quoteCommandLineArgument(application) + L" " + step;
}

std::int32_t DeployWebApplications(const std::shared_ptr<IActionContext>& c, const std::wstring& mode,
                                   const std::wstring& serverType, const std::wstring& serverFolder) {
    const std::wstring enterpriseDir = GetCStringArg(c, L"EnterpriseDir").str();
    const std::wstring installDir = GetCStringArg(c, L"InstallDir").str();
    LogMessage(c, L"TazzleDeployment mode:" + mode);
    const bool deploy = mode == kDeployMode;
    if (!deploy && mode != kUndeployMode) {
        LogError(c, L"Unknown mode: " + mode);
        return ActionResult::Failed;
    }
    const std::wstring deployFrom = withSlash(enterpriseDir);
    const std::wstring undeployFrom = withSlash(installDir) + kInstalledPlatformFolder;
    LogMessage(c, L"TazzleDeployment: Deployment dir @ " + undeployFrom + kApplicationsFolder + kPropertiesPattern);
    LogMessage(c, L"TazzleDeployment: Tomcat is installed @ " + serverFolder);
    // The tool and the applications come from the mode's folder; deploy mode also clears the
    // server's work folder. Checked before the service is touched.
    if (deploy ? !checkFolder(c, L"EnterpriseDir", enterpriseDir, true) || !checkFolder(c, L"server folder", serverFolder, false)
               : !checkFolder(c, L"InstallDir", installDir, true))
        return ActionResult::Failed;

    LogMessage(c, std::wstring(L"TazzleDeployment: Stop Tomcat (") + kWebServerService + L") before running dunvex");
    if (ControlNTService(kWebServerService, false, c) == 0) {
        LogError(c, std::wstring(L"TazzleDeployment: the service ") + kWebServerService + L" could not be stopped");
        return ActionResult::Failed;
    }

    const std::wstring from = deploy ? deployFrom : undeployFrom;
    const std::wstring tool = from + kTool;
    const std::wstring pattern = from + kApplicationsFolder + kPropertiesPattern;
    std::error_code listError;
    const std::vector<std::wstring> applications = ListWebApplications(from + kApplicationsFolder, listError);
    bool failed = false;
    if (listError) {
        // Nothing can be said of what is deployed: the run fails (deploy mode still restarts).
        LogError(c, L"TazzleDeployment: cannot list the web applications @ " + pattern + L": " +
                        platform::fromUtf8(listError.message()));
        failed = true;
    } else if (applications.empty()) {
        LogMessage(c, L"TazzleDeployment: no web application found @ " + pattern);
    }
    if (!deploy) {
        for (std::size_t i = 0; i < applications.size(); ++i) {
            const std::wstring command = DeploymentCommand(tool, serverType, serverFolder, L"", applications[i], L"undeploy");
            if (i == 0) LogMessage(c, L"Undeploying webapp: " + applications[i]);
            LogMessage(c, L"Undeploying with command: " + command);
            failed |= !runTool(c, command, true);
        }
        // The service stays stopped: the applications are gone from it.
        return failed ? ActionResult::Failed : ActionResult::Success;
    }

    for (const std::wstring& application : applications) {
        const std::wstring removeFirst = DeploymentCommand(tool, serverType, serverFolder, kServerInstance, application, L"undeploy");
        const std::wstring install = DeploymentCommand(tool, serverType, serverFolder, kServerInstance, application, L"deploy");
        LogMessage(c, L"Deploying webapp " + application + L" from: " + pattern);
        LogMessage(c, L"Undeploying first, then deploying.");
        LogMessage(c, L"Undeploying with command: " + removeFirst);
        failed |= !runTool(c, removeFirst, false);
        LogMessage(c, L"Deploying with command: " + install);
        failed |= !runTool(c, install, true);
    }
    const std::wstring workFolder = workFolderOf(serverFolder);
    LogMessage(c, L"Clean up work dir '" + workFolder + L"' before start up Tomcat.");
    if (const std::uint32_t error = RemoveFolderTree(workFolder); error != 0) {
        LogError(c, L"Failed to clean up the work dir with error code '" + std::to_wstring(error) + L"'.");
        failed = true;
    }
    LogMessage(c, std::wstring(L"TazzleDeployment: Start Tomcat (") + kWebServerService + L") after running dunvex on deploy mode ");
    if (ControlNTService(kWebServerService, true, c) == 0) {
        LogError(c, std::wstring(L"TazzleDeployment: the service ") + kWebServerService + L" could not be started");
        failed = true;
    }
    return failed ? ActionResult::Failed : ActionResult::Success;
}

}  // namespace uncategorized

namespace {

std::int32_t deployIntoOwnServer(const std::shared_ptr<IActionContext>& c, const wchar_t* modeArgument) {
    const std::wstring mode = GetCStringArg(c, modeArgument).str();
    CString serverFolder = GetCStringArg(c, L"InstallDir");
    HandleSlash(serverFolder, L'\\', 0);
    return uncategorized::DeployWebApplications(c, mode, L"tomcat6", serverFolder.IsEmpty() ? std::wstring() : serverFolder.str() + L"Tomcat6\\");
}

std::int32_t deployIntoChosenServer(const std::shared_ptr<IActionContext>& c, const wchar_t* modeArgument) {
    const std::wstring mode = GetCStringArg(c, modeArgument).str();
    const std::wstring server = GetCStringArg(c, L"WebAppServer").str();
    const std::wstring serverFolder = GetCStringArg(c, L"AppServerDir").str();
    if (serverFolder.empty()) {
        LogError(c, L"AppServerDir can not be empty : " + serverFolder + L".");
        return ActionResult::Failed;
    }
    if (server.empty()) {
        LogError(c, L"WebAppServer can not be empty : " + server + L".");
        return ActionResult::Failed;
    }
    return uncategorized::DeployWebApplications(c, mode, server, serverFolder);
}

}  // namespace

extern "C" std::int32_t TazzleDeployment(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"TazzleDeployment crashed", context,
                                     [](const std::shared_ptr<IActionContext>& c) { return deployIntoOwnServer(c, L"Mode"); });
}

extern "C" std::int32_t RollbackTazzleDeployment(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"RollbackTazzleDeployment crashed", context, [](const std::shared_ptr<IActionContext>& c) {
        return deployIntoOwnServer(c, L"RollbackMode");
    });
}

extern "C" std::int32_t TazzleOutOfBoxDeployment(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"TazzleOutOfBoxDeployment crashed", context,
                                     [](const std::shared_ptr<IActionContext>& c) { return deployIntoChosenServer(c, L"Mode"); });
}

extern "C" std::int32_t RollbackTazzleOutOfBoxDeployment(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"RollbackTazzleOutOfBoxDeployment crashed", context,
                                     [](const std::shared_ptr<IActionContext>& c) {
                                         return deployIntoChosenServer(c, L"RollbackMode");
                                     });
}
