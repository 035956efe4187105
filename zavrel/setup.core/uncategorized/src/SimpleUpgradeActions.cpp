// SimpleUpgradeActions.cpp — the five simple-upgrade actions: discovery, stopping, starting and
// disabling the older servers, and the upgrade manager's live-to-live run.
//
// Every action logs "[<export>] Running", checks its condition list ("[<export>] No simple
// upgrade" and 0 when none is wanted), does its work and logs "[<export>] Done". Lines go through
// the helper library's LogMessage (Info, date and time in front).
//
// The older platform's programs (its configuration manager in the binaries folder, the upgrade
// manager under a Java runtime) run from argument vectors, so no value can split or add an
// argument. Passwords never reach them as arguments: the password's argument is "-" and the
// password is the first line of the program's standard input (the upgrade manager reads the
// source's, then the destination's). Logged command lines show it as "********".
//
// Results: a step that fails (a registry read that errs, a service that does not reach its
// state, a program that is missing, cannot start or ends with a code other than 0) fails the
// action with 1 after the remaining servers have had their turn.
#include <zavrel/uncategorized/SimpleUpgrade.h>

#include "ActionGuard.h"
#include "PortDiscovery.h"
#include "ServiceList.h"
#include "SimpleUpgradeSteps.h"
#include "ToolRun.h"

#include <zavrel/windows/Logging.h>
#include <zavrel/windows/NTServices.h>
#include <zavrel/windows/StringHelpers.h>

#include <platform/Process.h>
#include <platform/WindowsErrors.h>

#include <cwctype>
#include <vector>

namespace uncategorized {

namespace {

using Context = std::shared_ptr<IActionContext>;

/// The older platform's configuration manager, in its binaries folder.
constexpr const wchar_t* kConfigManager = L"cfgmanager.exe";

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
    const std::wstring other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(other[i])) return false;
    return true;
}

}  // namespace

UpgradeConditions parseConditions(const std::wstring& text) {
    UpgradeConditions conditions;
    const std::vector<std::wstring> pieces = splitList(text);
    if (pieces.size() < 4) return conditions;
    conditions.wanted = EqualsNoCase(pieces[0], L"1");
    conditions.flagA = EqualsNoCase(pieces[1], L"true");
    conditions.flagB = EqualsNoCase(pieces[2], L"true");
    conditions.flagC = EqualsNoCase(pieces[3], L"true");
    return conditions;
}

std::wstring MaskedSystemText(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    for (std::size_t begin = 0;;) {
        const auto end = text.find(L';', begin);
        pieces.push_back(text.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
        if (end == std::wstring::npos) break;
        begin = end + 1;
    }
    // Fewer than five pieces: which one is the password cannot be told (a piece left out moves
    // it), so everything after the port is hidden.
    if (pieces.size() < 5) return pieces.size() <= 2 ? text : pieces[0] + L";" + pieces[1] + L";" + kSecretMask;
    return pieces[0] + L";" + pieces[1] + L";" + pieces[2] + L";" + kSecretMask + L";" + pieces.back();
}

namespace {

void Log(const Context& c, const std::wstring& text) { LogMessage(c, CString(text)); }

std::wstring Arg(const Context& c, const wchar_t* name) { return GetCStringArg(c, name).str(); }

/// The older servers' access, read in the order the actions read it.
struct ServerAccess {
    std::wstring cmsName;
    std::wstring port;
    std::wstring administrator;
    std::wstring password;
    std::wstring authentication;
    std::wstring binDir;
    std::wstring machine;
};

/// `BINDIR` of the 4.0 line's shared key, or "" when the key or the value is missing.
std::wstring readInstalledBinDir(const Context& c, bool& ok) {
    std::wstring binDir;
    if (!ReadMachineValue(c, kSharedSettingsKey, L"BINDIR", binDir, ok)) binDir.clear();
    return binDir;
}

ServerAccess ReadServerAccess(const Context& c, bool& ok) {
    ServerAccess access;
    access.cmsName = Arg(c, L"SIMPLEUPGRADE_Brivo_CMSNAME");
    access.port = Arg(c, L"SIMPLEUPGRADE_Brivo_PORT");
    access.administrator = Arg(c, L"SIMPLEUPGRADE_Brivo_ADMINISTRATOR");
    access.password = Arg(c, L"SIMPLEUPGRADE_Brivo_PASSSWORD");
    access.authentication = Arg(c, L"SIMPLEUPGRADE_Brivo_AUTHENTICATION");
    access.binDir = readInstalledBinDir(c, ok);
    access.machine = Arg(c, L"SIMPLEUPGRADE_MACHINE_NAME");
    return access;
}

/// The credentials: "-cms" name:port, "-username", "-password" (on standard input), "-authentication".
std::vector<ToolArgument> buildCmsCredentials(const ServerAccess& access) {
    return {Option(L"-cms"), Value(access.cmsName + L":" + access.port),
            Option(L"-username"), Value(access.administrator),
            Option(L"-password"), Secret(access.password),
            Option(L"-authentication"), Value(access.authentication)};
}

/// The non-empty names of a list argument: an empty piece names no server.
std::vector<std::wstring> ListArgument(const Context& c, const wchar_t* name) {
    return splitListNames(Arg(c, name));
}

/// Runs the configuration manager once per server: "-<word>" machine.server and the credentials.
bool runServerCommand(const Context& c, const std::wstring& tag, const ServerAccess& access, const wchar_t* word,
                      const std::vector<std::wstring>& servers) {
    if (!FitsOnOneLine(access.password)) {
        Log(c, tag + L" the administrator's password holds a line break; it cannot be handed to the configuration manager");
        return servers.empty();
    }
    const std::wstring program = access.binDir + kConfigManager;
    bool ok = true;
    for (const auto& server : servers) {
        std::vector<ToolArgument> arguments{Option(std::wstring(L"-") + word), Value(access.machine + L"." + server)};
        for (auto& credential : buildCmsCredentials(access)) arguments.push_back(std::move(credential));
        Log(c, PrintableCommandLine(program, arguments));
        // Without a binaries folder there is no program to look for along any search path.
        if (access.binDir.empty() || !platform::programFileExists(program)) {
            Log(c, L"PathFileExists fails [" + std::to_wstring(platform::kErrorFileNotFound) + L"]");
            ok = false;
            continue;
        }
        const ToolOutcome outcome = RunTool(program, arguments);
        if (!outcome.started()) {
            Log(c, tag + L" the configuration manager could not be started [" + std::to_wstring(outcome.startError) + L"]");
            ok = false;
        } else if (outcome.exitCode != 0) {
            Log(c, tag + L" " + word + L" of " + server + L" failed: the configuration manager returned " +
                       std::to_wstring(outcome.exitCode));
            ok = false;
        }
    }
    return ok;
}

/// Starts or stops each service of the list; another command word does nothing.
bool controlServiceList(const Context& c, const wchar_t* word, const std::vector<std::wstring>& services) {
    const bool start = EqualsNoCase(word, L"start");
    if (!start && !EqualsNoCase(word, L"stop")) return true;
    bool ok = true;
    for (const auto& name : services) {
        Log(c, (start ? L"start service: " : L"stop service: ") + name);
        if (ControlNTService(name.c_str(), start, c) == 0) {
            Log(c, (start ? L"the service did not start: " : L"the service did not stop: ") + name);
            ok = false;
        }
    }
    return ok;
}

/// The common frame: the tag's Running line, the condition check, the work, the Done line.
template <typename Work>
std::int32_t RunUpgradeAction(const wchar_t* exportName, std::shared_ptr<IActionContext>& context, Work&& work) {
    const std::wstring tag = std::wstring(L"[") + exportName + L"]";
    return RunGuarded((tag + L" Crashed").c_str(), context, [&](const Context& c) -> std::int32_t {
        Log(c, tag + L" Running");
        const std::wstring conditionText = Arg(c, L"SIMPLEUPGRADE_CHECK_CONDITIONS");
        const UpgradeConditions conditions = parseConditions(conditionText);
        if (!work.wanted(conditionText, conditions)) {
            Log(c, tag + L" No simple upgrade");
            return ActionResult::Success;
        }
        const bool ok = work(c, tag, conditions);
        Log(c, tag + L" Done");
        return ok ? ActionResult::Success : ActionResult::Failed;
    });
}

/// The four actions that read the condition list as a list.
template <typename Body>
struct ListedWork {
    Body body;
    bool wanted(const std::wstring&, const UpgradeConditions& conditions) const { return conditions.wanted; }
    bool operator()(const Context& c, const std::wstring& tag, const UpgradeConditions& conditions) { return body(c, tag, conditions); }
};
template <typename Body>
ListedWork<Body> Listed(Body body) { return ListedWork<Body>{std::move(body)}; }

/// The server list of the stop and disable actions.
std::vector<std::wstring> ServerList(const Context& c, const UpgradeConditions& conditions) {
    return ListArgument(c, conditions.line40() ? L"SIMPLEUPGRADE_Norsa_SERVERS_LIST" : L"SIMPLEUPGRADE_SERVERS_LIST");
}

bool Prepare(const Context& c, const std::wstring&, const UpgradeConditions& conditions) {
    if (conditions.line40()) {
        const int code = conditions.flagA ? 3 : 2;
        // Each resolver runs, whatever the one before it found.
        const bool norsa = resolve_norsa(c);
        const bool cms = resolve_cms_from_bootstrap(c);
        const bool mysql = resolve_mysql(c, code);
        const bool tomcat = resolve_tomcat(c, code);
        return norsa && cms && mysql && tomcat;
    }
    if (conditions.flagC) {
        const bool cms = resolve_cms_from_cluster_members(c);
        const bool mysql = resolve_mysql(c, kLine115);
        const bool tomcat = resolve_tomcat(c, kLine115);
        return cms && mysql && tomcat;
    }
    return true;
}

bool StopServers(const Context& c, const std::wstring& tag, const UpgradeConditions& conditions) {
    const std::vector<std::wstring> servers = ServerList(c, conditions);
    if (conditions.line40()) {
        bool ok = true;
        const ServerAccess access = ReadServerAccess(c, ok);
        return runServerCommand(c, tag, access, L"managedstop", servers) && ok;
    }
    return conditions.flagC ? controlServiceList(c, L"stop", servers) : true;
}

bool StartServers(const Context& c, const std::wstring& tag, const UpgradeConditions& conditions) {
    if (conditions.flagA) Log(c, tag + L" flag A: a release of the 4.0 line (code 3) is installed");
    if (conditions.flagB) Log(c, tag + L" flag B: a release of the 4.0 line (code 2) is installed");
    if (conditions.flagC) Log(c, tag + L" flag C: the 11.5 line (code 1) is installed");
    const bool line40 = conditions.line40();
    const std::vector<std::wstring> starts =
        ListArgument(c, line40 ? L"SIMPLEUPGRADE_START_Norsa_SERVERS_LIST" : L"SIMPLEUPGRADE_START_SERVERS_LIST");
    const std::vector<std::wstring> stops =
        ListArgument(c, line40 ? L"SIMPLEUPGRADE_STOP_Norsa_SERVERS_LIST" : L"SIMPLEUPGRADE_STOP_SERVERS_LIST");
    if (line40) {
        bool ok = true;
        const ServerAccess access = ReadServerAccess(c, ok);
        const bool stopped = runServerCommand(c, tag, access, L"managedstop", stops);
        const bool started = runServerCommand(c, tag, access, L"managedstart", starts);
        return ok && stopped && started;
    }
    if (!conditions.flagC) return true;
    const bool stopped = controlServiceList(c, L"stop", stops);
    const bool started = controlServiceList(c, L"start", starts);
    return stopped && started;
}

bool DisableServers(const Context& c, const std::wstring& tag, const UpgradeConditions& conditions) {
    const std::vector<std::wstring> servers = ServerList(c, conditions);
    // Services of the 11.5 line are left as they are.
    if (!conditions.line40()) return true;
    bool ok = true;
    const ServerAccess access = ReadServerAccess(c, ok);
    return runServerCommand(c, tag, access, L"disable", servers) && ok;
}

/// The upgrade manager's run: its condition is the whole text "1", not a list.
struct UpgradeManagerWork {
    bool wanted(const std::wstring& text, const UpgradeConditions&) const { return EqualsNoCase(text, L"1"); }
    bool operator()(const Context& c, const std::wstring& tag, const UpgradeConditions&) const;
};

bool UpgradeManagerWork::operator()(const Context& c, const std::wstring& tag, const UpgradeConditions&) const {
    std::wstring javaHome = Arg(c, L"SIMPLEUPGRADE_JAVAHOME");
    std::wstring jarFolder = Arg(c, L"SIMPLEUPGRADE_JAR");
    const std::wstring locale = Arg(c, L"SIMPLEUPGRADE_LOCALE");
    const std::wstring source = Arg(c, L"SIMPLEUPGRADE_SOURCE");
    const std::wstring destination = Arg(c, L"SIMPLEUPGRADE_DESTINATION");
    std::wstring logFolder = Arg(c, L"SIMPLEUPGRADE_LOGFILELOCATION");
    Log(c, tag + L" sJavahome = [" + javaHome + L"]");
    Log(c, tag + L" sJar = [" + jarFolder + L"]");
    Log(c, tag + L" sLocale = [" + locale + L"]");
    Log(c, tag + L" sSource = [" + MaskedSystemText(source) + L"]");
    Log(c, tag + L" sDestination = [" + MaskedSystemText(destination) + L"]");
    Log(c, tag + L" sLogfile = [" + logFolder + L"]");

    // Exactly five pieces: a sixth could only come from a ";" inside the password, which would
    // then reach the upgrade manager cut in two.
    const std::vector<std::wstring> from = splitList(source);
    const std::vector<std::wstring> to = splitList(destination);
    if (from.size() != 5 || to.size() != 5) {
        Log(c, tag + L" SIMPLEUPGRADE_SOURCE or SIMPLEUPGRADE_DESTINATION must have 5 elements "
                     L"machine;port;user;password;authentication");
        return false;
    }
    if (javaHome.empty() || jarFolder.empty() || logFolder.empty()) {
        Log(c, tag + L" SIMPLEUPGRADE_JAVAHOME, SIMPLEUPGRADE_JAR and SIMPLEUPGRADE_LOGFILELOCATION must not be empty");
        return false;
    }
    if (!FitsOnOneLine(from[3]) || !FitsOnOneLine(to[3])) {
        Log(c, tag + L" a password holds a line break; it cannot be handed to the upgrade manager");
        return false;
    }
    for (std::wstring* folder : {&javaHome, &jarFolder, &logFolder}) {
        CString text(*folder);
        HandleSlash(text, L'\\', 0);
        *folder = text.str();
    }
    const auto system = [](const wchar_t* prefix, const std::vector<std::wstring>& pieces) {
        const std::wstring name(prefix);
        return std::vector<ToolArgument>{Option(L"-" + name), Value(pieces[0] + L":" + pieces[1]),
                                         Option(L"-" + name + L"username"), Value(pieces[2]),
                                         Option(L"-" + name + L"password"), Secret(pieces[3]),
                                         Option(L"-" + name + L"authentication"), Value(pieces[4])};
    };
    std::vector<ToolArgument> arguments{Option(L"-jar"), Value(HostPathArgument(jarFolder + L"upgrademanager.jar")),
                                        Option(L"-locale"), Value(locale), Option(L"-mode"), Option(L"livetolive")};
    for (auto& argument : system(L"source", from)) arguments.push_back(std::move(argument));
    for (auto& argument : system(L"destination", to)) arguments.push_back(std::move(argument));
    arguments.push_back(Option(L"-logfile"));
    arguments.push_back(Value(HostPathArgument(logFolder)));

    const ToolOutcome outcome = RunTool(javaHome + L"java.exe", arguments);
    if (!outcome.started()) {
        Log(c, tag + L" the Java runtime could not be started [" + std::to_wstring(outcome.startError) + L"]: " + javaHome +
                   L"java.exe");
        return false;
    }
    if (outcome.exitCode != 0) {
        Log(c, tag + L" Failure [0, " + std::to_wstring(outcome.exitCode) + L"]");
        return false;
    }
    return true;
}

}  // namespace
}  // namespace uncategorized

using uncategorized::Listed;
using uncategorized::RunUpgradeAction;

extern "C" std::int32_t SimpleUpgradePreparation(std::shared_ptr<IActionContext> context) {
    return RunUpgradeAction(L"SimpleUpgradePreparation", context, Listed(uncategorized::Prepare));
}

extern "C" std::int32_t SimpleUpgradeStopOldBrivoServers(std::shared_ptr<IActionContext> context) {
    return RunUpgradeAction(L"SimpleUpgradeStopOldBrivoServers", context, Listed(uncategorized::StopServers));
}

extern "C" std::int32_t SimpleUpgradeStartOldBrivoServers(std::shared_ptr<IActionContext> context) {
    return RunUpgradeAction(L"SimpleUpgradeStartOldBrivoServers", context, Listed(uncategorized::StartServers));
}

extern "C" std::int32_t SimpleUpgradeDisableOldBrivoServers(std::shared_ptr<IActionContext> context) {
    return RunUpgradeAction(L"SimpleUpgradeDisableOldBrivoServers", context, Listed(uncategorized::DisableServers));
}

extern "C" std::int32_t SimpleUpgradeRunUpgradeManager(std::shared_ptr<IActionContext> context) {
    return RunUpgradeAction(L"SimpleUpgradeRunUpgradeManager", context, uncategorized::UpgradeManagerWork{});
}
