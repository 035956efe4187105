// SharePointActions.cpp — CheckSharePointExists, EnumSharePointServers and MergeWebConfigXml:
// the SharePoint version from the registry, the web applications from the DU's listing tool,
// and the DU's XML fragment merged into the web.config of chosen IIS web sites.
//
// The DU's tools are copied from its actions folder into this run's private folder and checked
// before they start (SharePointTools.h); nothing is started from a shared temporary folder by
// name. A tool that cannot start or ends with a non-zero exit code fails the action (1), as does
// a crash; MergeWebConfigXml still handles the other sites first.
#include <zavrel/uncategorized/Uncategorized.h>

#include "ActionGuard.h"
#include "SharePointTools.h"
#include "SiteRootPath.h"

#include <zavrel/shared/File.h>
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/StringHelpers.h>

#include <initializer_list>
#include <optional>

namespace {

using uncategorized::CheckTool;
using uncategorized::ReadArgument;
using uncategorized::ToolState;

constexpr const wchar_t* kConfigTool = L"SharePointConfig.exe";
constexpr const wchar_t* kCrtFolder = L"Microsoft.VC80.CRT";
constexpr const wchar_t* kMfcFolder = L"Microsoft.VC80.MFC";
constexpr const wchar_t* kListingTool = L"GetSharepointSites.exe";
constexpr const wchar_t* kListingConfig = L"GetSharepointSites.exe.config";
constexpr const wchar_t* kMissingFiles = L"REQUIRED FILES ARE IS MISSING";
constexpr const wchar_t* kNotExecutable = L"IS NOT EXECUTABLE.";

struct VersionKey {
    const wchar_t* key;
    const wchar_t* version;
};
constexpr VersionKey kVersionKeys[] = {
    {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\Web Server Extensions\\12.0", L"2007"},
    {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\Web Server Extensions\\14.0", L"2010"},
    {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\Web Server Extensions\\15.0", L"2013"},
};
constexpr const wchar_t* kInstalledLines[] = {
    L"Microsoft Sharepoint Server 2007 / Service 3.0 is Installed...",
    L"Microsoft Sharepoint Server 2010 / Service 3.0 is Installed..",
    L"Microsoft Sharepoint Server 2013 / Service 3.0 is Installed..",
};

/// The installed SharePoint version ("2007", "2010", "2013", or "" for none; the oldest installed
/// wins), or nothing when the registry could not be read: an unreadable key is no answer.
std::optional<std::wstring> getSharePointInstalledVersion(const std::shared_ptr<IActionContext>& c) {
    try {
        const std::wstring architecture = ReadArgument(*c, L"$os.memoryarchitecture");
        c->LogMessage(Severity::Info, L"OS memoryarchitecture: " + architecture);
        std::wstring searchType = L"2";
        if (architecture == L"64") {
            searchType = L"16";
        } else if (architecture != L"32") {
            c->LogMessage(Severity::Error, L"os memeory architecture unknown. $os.memoryarchitecture: " + architecture);
        }
        LogMessage(c, L"CheckSharePointExists: checking RegKey: " + std::wstring(kVersionKeys[0].key) +
                          L" , RegName: SharePoint, RegType: " + searchType);
        std::wstring found[3];
        for (int i = 0; i < 3; ++i) found[i] = CInstallRegistry::searchRegistry(kVersionKeys[i].key, L"SharePoint", searchType).str();
        if (found[0].empty() && found[1].empty() && found[2].empty()) {
            LogMessage(c, L"Unable to find the SharePoint Registry. Microsoft Sharepoint Server 2007, 2010, or 2013 / "
                          L"Service 3.0 is NOT Installed ");
            return std::wstring();
        }
        for (int i = 0; i < 3; ++i) {
            if (found[i] == L"Installed") {
                LogMessage(c, kInstalledLines[i]);
                return std::wstring(kVersionKeys[i].version);
            }
        }
        LogMessage(c, L"Microsoft Sharepoint Server 2007, 2010, or 2013 / Service 3.0 is NOT Installed...");
        return std::wstring();
    } catch (...) {
        const std::wstring why = uncategorized::DescribeCurrentException();
        c->LogMessage(Severity::Error, why.empty() ? L"getSharePointInstalledVersion crashed."
                                                   : L"getSharePointInstalledVersion crashed.: " + why);
        return std::nullopt;
    }
}

/// The DU's actions folder: "$du.dir" with "actions\" appended.
std::wstring ActionsFolder(const std::shared_ptr<IActionContext>& c) {
    CString folder = ReadArgument(*c, L"$du.dir");
    HandleSlash(folder, L'\\', 0);
    return folder.str() + L"actions\\";
}

/// Copies the configuration tool and its two runtime folders (and, with `withListingTool`, the
/// listing tool) from the actions folder into a new private folder; answers that folder. A
/// failed copy throws. Each copy goes into an empty folder, so nothing of an earlier copy (its
/// permissions included) carries over.
std::wstring CopyTools(const std::wstring& actionsFolder, bool withListingTool) {
    const std::wstring folder = uncategorized::NewRunToolFolder();
    for (const wchar_t* name : {kConfigTool, kCrtFolder, kMfcFolder}) PocoWrapper::File(actionsFolder + name).copyTo(folder);
    if (withListingTool) PocoWrapper::File(actionsFolder + kListingTool).copyTo(folder);
    return folder;
}

/// True when each named file or folder is in the actions folder; otherwise logs the missing files
/// at Error and answers false.
bool ToolsPresent(const std::shared_ptr<IActionContext>& c, const std::wstring& actionsFolder,
                  std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names) {
        if (!PocoWrapper::File(actionsFolder + name).exists()) {
            c->LogMessage(Severity::Error, kMissingFiles);
            return false;
        }
    }
    return true;
}

/// Logs a tool that may not run and answers whether it may.
bool ToolMayRun(const std::shared_ptr<IActionContext>& c, const std::wstring& path, bool inPrivateFolder) {
    switch (CheckTool(path, inPrivateFolder)) {
        case ToolState::Runnable: return true;
        case ToolState::Missing: c->LogMessage(Severity::Error, kMissingFiles); return false;
        case ToolState::NotExecutable: c->LogMessage(Severity::Error, path + kNotExecutable); return false;
    }
    return false;
}

std::int32_t EnumerateServers(const std::shared_ptr<IActionContext>& c) {
    const std::optional<std::wstring> versionText = getSharePointInstalledVersion(c);
    if (!versionText) return ActionResult::Failed;
    const int version = versionText->empty() ? 0 : std::stoi(*versionText);

    const std::wstring actions = ActionsFolder(c);
    for (const wchar_t* name : {kConfigTool, kCrtFolder, kMfcFolder, kListingTool, kListingConfig})
        c->LogMessage(Severity::Info, L"Source dir: " + actions + name);
    if (!ToolsPresent(c, actions, {kConfigTool, kCrtFolder, kMfcFolder, kListingTool})) return ActionResult::Failed;

    // From 2013 on the listing tool runs where the DU keeps it; older ones need the runtimes
    // beside them and run from the private copy.
    const bool listingFromActions = version > 2012;
    const std::wstring folder = CopyTools(actions, !listingFromActions);
    LogMessage(c, L"Temp dir: " + folder);
    const std::wstring configTool = folder + kConfigTool;
    if (!ToolMayRun(c, configTool, true)) return ActionResult::Failed;
    LogMessage(c, L"sharepointconfig: \"" + configTool + L"\"");
    LogMessage(c, L"Running EnumSharePointServers");

    const std::wstring listingTool = listingFromActions ? actions + kListingTool : folder + kListingTool;
    if (!ToolMayRun(c, listingTool, !listingFromActions)) return ActionResult::Failed;
    const std::wstring commandLine = uncategorized::QuotedProgram(listingTool);
    LogMessage(c, L"Execute: " + commandLine);
    std::wstring output;
    if (!uncategorized::RunTool(c, commandLine, true, L"GetSharepointSites failed: ", &output)) return ActionResult::Failed;

    const uncategorized::SiteListing listing = uncategorized::ParseSiteListing(output);
    for (const std::wstring& line : listing.shortLines)
        c->LogMessage(Severity::Warning, L"Skipped a GetSharepointSites line with fewer than four fields: " + line);
    std::wstring servers, names, numbers, pools;
    for (const auto& site : listing.sites) {
        servers += site.server + L" ";
        names += site.name + L";";
        numbers += site.metabaseNumber + L" ";
        pools += site.appPools + L";";
        c->LogMessage(Severity::Info, L"Fetched: YoldraServer=" + site.server + L", YoldraServerName=" + site.name +
                                          L", YoldraServerMetaNum=" + site.metabaseNumber + L", YoldraAppPools=" + site.appPools);
    }
    if (servers.empty() || names.empty() || numbers.empty()) {
        LogMessage(c, L"GetSharepointSites returns empty string...");
        return ActionResult::Failed;
    }
    c->SetProperty(L"AvailableYoldraVServer", servers);
    c->SetProperty(L"AvailableYoldraVServerName", names);
    c->SetProperty(L"AvailableYoldraVServerMetaNum", numbers);
    c->SetProperty(L"AvailableYoldraVAppPools", pools);
    return ActionResult::Success;
}

/// The configuration tool of this run, checked: the copy this process made when it is still in
/// place, else a fresh copy from the DU's actions folder. Empty (after an Error line) when
/// neither is there.
std::wstring PreparedConfigTool(const std::shared_ptr<IActionContext>& c) {
    std::wstring folder = uncategorized::CurrentRunToolFolder();
    if (folder.empty() || CheckTool(folder + kConfigTool, true) != ToolState::Runnable) {
        const std::wstring actions = ActionsFolder(c);
        if (!ToolsPresent(c, actions, {kConfigTool, kCrtFolder, kMfcFolder})) return std::wstring();
        folder = CopyTools(actions, false);
    }
    const std::wstring tool = folder + kConfigTool;
    return ToolMayRun(c, tool, true) ? tool : std::wstring();
}

std::int32_t MergeWebConfig(const std::shared_ptr<IActionContext>& c) {
    LogMessage(c, L"Running MergeWebConfigXml");
    const std::wstring source = ReadArgument(*c, L"SOURCEWEBCONFIG");
    const std::wstring removeNodes = ReadArgument(*c, L"RemoveNodesFromWEBCONFIG");
    const std::wstring siteIds = ReadArgument(*c, L"IISID");
    if (source.empty()) {
        c->LogMessage(Severity::Error, L"SOURCEWEBCONFIG is empty or undefined.");
        return ActionResult::Failed;
    }
    c->LogMessage(Severity::Info, L"SOURCEWEBCONFIG :" + source);
    const std::vector<std::wstring> ids = uncategorized::SplitAtBlanks(siteIds);
    c->LogMessage(Severity::Info, L"The iis ids are: " + siteIds);
    if (ids.empty()) {
        c->LogMessage(Severity::Error, L"No IIS ID found. exit.");
        return ActionResult::Success;
    }

    std::int32_t result = ActionResult::Success;
    std::wstring tool;
    for (const std::wstring& id : ids) {
        if (id == L"1") continue;  // the default web site is never changed
        const std::wstring root = uncategorized::getSiteRootPath(id);
        if (root.empty()) {
            c->LogMessage(Severity::Error, L"Phycial path for IIsID: " + id + L"is empty. Skip..");
            result = ActionResult::Failed;
            continue;
        }
        c->LogMessage(Severity::Info, L"IIsID: " + id + L"Phycial path: " + root);
        const std::wstring target = root + L"web.config";
        try {
            PocoWrapper::File(target).copyTo(target + L".backup");
        } catch (...) {
            c->LogMessage(Severity::Error, L"Failed to backup: " + target);
            return ActionResult::Failed;
        }
        if (tool.empty()) tool = PreparedConfigTool(c);
        if (tool.empty()) return ActionResult::Failed;
        const std::wstring commandLine = uncategorized::QuotedProgram(tool) + L" -x " + uncategorized::QuotedArgument(source) +
                                         L" " + uncategorized::QuotedArgument(target) + L" " +
                                         uncategorized::QuotedArgument(removeNodes);
        c->LogMessage(Severity::Info, L"commandline: " + commandLine);
        if (!uncategorized::RunTool(c, commandLine, false, L"SharePointConfig failed for " + target + L": "))
            result = ActionResult::Failed;
    }
    return result;
}

}  // namespace

extern "C" std::int32_t CheckSharePointExists(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"CheckSharePointExists crashed.", context, [](const std::shared_ptr<IActionContext>& c) -> std::int32_t {
        const std::optional<std::wstring> version = getSharePointInstalledVersion(c);
        if (!version) return ActionResult::Failed;  // unknown is not "absent"
        if (version->empty()) {
            c->SetProperty(L"doesSharePointExist", L"0");
        } else {
            c->SetProperty(L"doesSharePointExist", L"1");
            c->SetProperty(L"SPVersion", *version);
        }
        return ActionResult::Success;
    });
}

extern "C" std::int32_t EnumSharePointServers(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"EnumSharePointServers crashed.", context, EnumerateServers);
}

extern "C" std::int32_t MergeWebConfigXml(std::shared_ptr<IActionContext> context) {
    return uncategorized::RunGuarded(L"MergeWebConfigXml crashed.", context, MergeWebConfig);
}
