// WebDeployment.h — the worker of the web application deployment actions: the web applications
// a mode works on and the deployment tool's command lines, shared by the four exports.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace uncategorized {

/// The NT service of the web application server, stopped around every deployment.
inline constexpr const wchar_t* kWebServerService = L"BrivoYarvel40Tomcat";

/// The web applications of a folder: one per regular file whose name ends with ".properties"
/// (without regard to case), named by the file name up to its last "."; sorted by name without
/// regard to case, as the drive lists them. The folder is listed once; a missing folder has none.
/// `error` is set when the folder is there but cannot be listed (whole): the list is then not
/// to be trusted.
std::vector<std::wstring> ListWebApplications(const std::wstring& folder, std::error_code& error);

/// One run of the deployment tool: "undeploy" or "deploy" of the web application `application`
/// into the server of type `serverType` in `serverFolder`. Every text that comes from outside is
/// quoted by the Windows argument rules, so the tool receives each exactly as given. `instance`
/// empty gives the form of undeploy mode; otherwise the form of deploy mode, which names the
/// server's instance and its service.
std::wstring DeploymentCommand(const std::wstring& tool, const std::wstring& serverType, const std::wstring& serverFolder,
                               const std::wstring& instance, const std::wstring& application, const wchar_t* step);

/// Deploys ("deploy") or removes ("undeploy") every web application of the mode's folder with the
/// server's service stopped, and in deploy mode clears the server's work folder and starts the
/// service again. 0 when every step succeeded, else 1 (after the remaining steps had their turn).
/// An unknown mode, or a folder argument the mode needs that is no full path, fails before the
/// service is touched.
std::int32_t DeployWebApplications(const std::shared_ptr<IActionContext>& context, const std::wstring& mode,
                                   const std::wstring& serverType, const std::wstring& serverFolder);

}  // namespace uncategorized
