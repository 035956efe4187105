// PortDiscovery.cpp — the resolvers of the simple upgrade and the search for free ports.
//
// Every line goes through the helper library's LogMessage (Info, date and time in front), with
// the context as logger. The older platform's text files (the server agent's bootstrap file and
// Tomcat's server.xml) are read as UTF-8, line by line, a carriage return before the line feed
// dropped.
#include "PortDiscovery.h"

#include <zavrel/runexternal/PortTool.h>
#include <zavrel/runexternal/RunExternal.h>
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/Logging.h>

#include <platform/HostPath.h>
#include <platform/MachineFacts.h>
#include <platform/Utf8.h>
#include <platform/WindowsErrors.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <vector>

namespace uncategorized {
namespace {

constexpr const wchar_t* kInstallerKey = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Installer";
constexpr const wchar_t* kClusterKey = L"Software\\Vormil\\Suite 11.5\\Enterprise\\CMSClusterMembers";
constexpr int kCandidateCount = 100;
constexpr int kHighestPort = 65535;

using Context = std::shared_ptr<IActionContext>;

void Log(const Context& c, const std::wstring& text) { LogMessage(c, CString(text)); }

void Publish(const Context& c, const wchar_t* name, const std::wstring& value) { c->SetProperty(name, value); }

/// "11.5" for the 11.5 line, "Yarvel 4.0" for the others.
std::wstring VersionText(int versionCode) { return versionCode == kLine115 ? L"11.5" : L"Yarvel 4.0"; }

/// Opens a key below HKLM for reading. A missing key is no failure; any other error is logged
/// and clears `ok`.
bool OpenKey(const Context& c, CInstallRegistry& registry, const std::wstring& path, bool& ok) {
    if (registry.OpenKey(HKEY_LOCAL_MACHINE, CString(path), KEY_READ)) return true;
    const DWORD error = GetLastError();
    if (error != platform::kErrorFileNotFound) {
        Log(c, L"  cannot open HKEY_LOCAL_MACHINE\\" + path + L" [" + std::to_wstring(error) + L"]");
        ok = false;
    }
    return false;
}

/// Reads one value of the open key; a missing value is no failure, any other error clears `ok`.
bool ReadValue(const Context& c, CInstallRegistry& registry, const wchar_t* name, std::wstring& value, bool& ok) {
    CString text;
    if (registry.GetString(name, text)) {
        value = text.str();
        return true;
    }
    const DWORD error = GetLastError();
    if (error != platform::kErrorFileNotFound) {
        Log(c, std::wstring(L"  cannot read ") + name + L" of " + registry.GetKeyPath().str() + L" [" + std::to_wstring(error) + L"]");
        ok = false;
    }
    return false;
}

std::wstring Trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

std::wstring Lowered(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t ch) { return static_cast<wchar_t>(std::towlower(ch)); });
    return text;
}

/// The lines of a UTF-8 text file named by a Windows path; false when it cannot be opened
/// (`error` then holds the Windows error).
bool ReadLines(const std::wstring& path, std::vector<std::wstring>& lines, std::uint32_t& error) {
    const std::filesystem::path host = platform::toHostPath(path);
    std::ifstream in(host, std::ios::binary);
    if (!in) {
        std::error_code ignored;
        error = std::filesystem::exists(host, ignored) ? platform::kErrorAccessDenied : platform::kErrorFileNotFound;
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(platform::fromUtf8(line));
    }
    return true;
}

bool FileExists(const std::wstring& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(platform::toHostPath(path), ignored);
}

/// The port's normalized text, or empty when the text is no port.
std::wstring PortOrEmpty(const std::wstring& text) {
    const auto port = ParsePortText(text);
    return port ? std::to_wstring(*port) : std::wstring();
}

/// Searches a temporary port above `port`, publishes it under `tempName` (empty when none was
/// found) and logs it with `logName` when given. False when the search failed on a real port.
bool PublishTemporaryPort(const Context& c, const std::wstring& port, const wchar_t* tempName, bool logIt) {
    std::wstring temporary;
    const PortSearch search = port.empty() ? PortSearch::NotAPort : find_unused_port(c, port, temporary);
    Publish(c, tempName, temporary);
    if (logIt) Log(c, std::wstring(L"  ") + tempName + L" = " + temporary);
    return search == PortSearch::Found || search == PortSearch::NotAPort;
}

/// Publishes `port` (a normalized port, or empty) under `property` and `upgradeProperty`, and the
/// free port above it under `tempProperty` (logged when `logTemporary`). False when the search
/// failed on a real port.
bool PublishPort(const Context& c, const std::wstring& port, const wchar_t* property, const wchar_t* upgradeProperty,
                 const wchar_t* tempProperty, bool logTemporary) {
    Publish(c, property, port);
    Publish(c, upgradeProperty, port);
    return PublishTemporaryPort(c, port, tempProperty, logTemporary);
}

/// Reads the port of the open key's value `name`: logs it and, when it is a port number,
/// publishes it with its free port (PublishPort). `ok` becomes false when the read or the search fails.
void PublishRegistryPort(const Context& c, CInstallRegistry& registry, const wchar_t* name, const wchar_t* property,
                         const wchar_t* upgradeProperty, const wchar_t* tempProperty, bool logTemporary, bool& ok) {
    std::wstring found;
    if (!ReadValue(c, registry, name, found, ok)) return;
    Log(c, std::wstring(L"  ") + name + L" = " + found);
    const std::wstring port = PortOrEmpty(found);
    if (port.empty()) {
        Log(c, std::wstring(L"  ") + name + L" is not a port number");
        return;
    }
    ok = PublishPort(c, port, property, upgradeProperty, tempProperty, logTemporary) && ok;
}

/// The CMS port's last steps, shared by both CMS resolvers: the default for a missing port, the
/// property, its temporary port and the done line.
bool PublishCmsPort(const Context& c, const wchar_t* tag, const std::wstring& found) {
    std::wstring port = PortOrEmpty(found);
    if (port.empty()) {
        Log(c, std::wstring(tag) + L" the CMS port is empty or not a number; the default " + kDefaultCmsPort + L" is used");
        port = kDefaultCmsPort;
    }
    Publish(c, L"CMSPort", port);
    Log(c, L"  sCMSPort = " + port);
    const bool ok = PublishTemporaryPort(c, port, L"simpleupgrade_cms_temp_port", true);
    Log(c, std::wstring(tag) + L" done");
    return ok;
}

}  // namespace

bool ReadMachineValue(const Context& c, const std::wstring& keyPath, const wchar_t* valueName, std::wstring& value, bool& ok) {
    CInstallRegistry registry;
    const bool read = OpenKey(c, registry, keyPath, ok) && ReadValue(c, registry, valueName, value, ok);
    registry.CloseKeys();
    return read;
}

std::optional<int> ParsePortText(const std::wstring& text) {
    const std::wstring digits = Trimmed(text);
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; })) return std::nullopt;
    const int port = std::stoi(digits);
    if (port < 1 || port > kHighestPort) return std::nullopt;
    return port;
}

PortSearch find_unused_port(const Context& c, const std::wstring& startPort, std::wstring& result) {
    const std::wstring folder = GetCStringArg(c, L"SIMPLEUPGRADE_UI_BINARY_DIR").str();
    Log(c, L"[find_unused_port] sUIBinaryDir = " + folder);
    const auto start = ParsePortText(startPort);
    if (!start) {
        Log(c, L"[find_unused_port] not a port number: [" + startPort + L"]");
        return PortSearch::NotAPort;
    }
    const std::wstring program = L"\"" + folder + L"Dazzik.exe\"";
    for (int step = 1; step <= kCandidateCount; ++step) {
        const int candidate = *start + step;
        if (candidate > kHighestPort) break;
        if (IsReservedPort(candidate)) continue;
        const std::wstring port = std::to_wstring(candidate);
        Log(c, L"[find_unused_port] cmdLine = " + program + L" " + port);
        const std::int32_t exitCode = run_external_executable(program, port, folder, port, nullptr);
        if (exitCode == 0) {
            result = port;
            return PortSearch::Found;
        }
        if (exitCode == -1) {
            // No later candidate can be tested either.
            Log(c, L"[find_unused_port] the port tool could not be started: " + program);
            return PortSearch::ToolFailed;
        }
    }
    Log(c, L"[find_unused_port] no free port above " + std::to_wstring(*start));
    return PortSearch::NoneFree;
}

bool resolve_norsa(const Context& c) {
    bool ok = true;
    Log(c, L"[resolve_norsa] starts");
    CInstallRegistry registry;
    if (OpenKey(c, registry, kInstallerKey, ok)) {
        std::wstring node;
        if (ReadValue(c, registry, L"CADNODE", node, ok)) {
            Log(c, L"  CADNODE = " + node);
            Publish(c, L"NorsaName", node);
            Publish(c, L"simpleupgrade_norsa_name", node);
        }
        PublishRegistryPort(c, registry, L"CADPORT", L"NorsaPort", L"simpleupgrade_norsa_port",
                            L"simpleupgrade_norsa_temp_port", true, ok);
    }
    Log(c, L"[resolve_norsa] done");
    registry.CloseKeys();
    return ok;
}

bool resolve_cms_from_bootstrap(const Context& c) {
    constexpr const wchar_t* kTag = L"[resolve_cms_from_bootstrap]";
    bool ok = true;
    Log(c, std::wstring(kTag) + L" starts");
    std::wstring node;
    if (!ReadMachineValue(c, kInstallerKey, L"CADNODE", node, ok) || node.empty()) {
        Log(c, std::wstring(kTag) + L" the server agent's name cannot be found");
        return ok;
    }
    std::wstring binDir;
    if (!ReadMachineValue(c, kSharedSettingsKey, L"BINDIR", binDir, ok) || binDir.empty()) {
        Log(c, std::wstring(kTag) + L" the binaries folder cannot be found");
        return ok;
    }
    const std::wstring path = binDir + L"_brivo_" + node + L".bootstrap";
    if (!FileExists(path)) {
        Log(c, std::wstring(kTag) + L" bootstrap file not found: " + path);
        return ok;
    }
    std::vector<std::wstring> lines;
    std::uint32_t error = 0;
    std::wstring port;
    if (!ReadLines(path, lines, error)) Log(c, std::wstring(kTag) + L" cannot open " + path + L" [" + std::to_wstring(error) + L"]");
    // The CMS line carries "-port", two more characters, the port and a blank.
    for (const auto& raw : lines) {
        const std::wstring line = Lowered(raw);
        const auto at = line.find(L"-port");
        if (line.find(L"cms") == std::wstring::npos || at == std::wstring::npos || at + 7 > line.size()) continue;
        const std::wstring rest = line.substr(at + 7);
        const auto blank = rest.find(L' ');
        if (blank != std::wstring::npos) {
            port = rest.substr(0, blank);
            break;
        }
    }
    return PublishCmsPort(c, kTag, port) && ok;
}

bool resolve_cms_from_cluster_members(const Context& c) {
    constexpr const wchar_t* kTag = L"[resolve_cms_from_cluster_members]";
    bool ok = true;
    Log(c, std::wstring(kTag) + L" starts");
    std::wstring port;
    CInstallRegistry registry;
    const std::wstring computer = platform::computerName();
    if (OpenKey(c, registry, kClusterKey, ok) && !computer.empty()) {
        std::wstring member;
        if (ReadValue(c, registry, (L"@" + computer).c_str(), member, ok)) {
            const auto separator = member.find(L';');
            port = separator == std::wstring::npos ? std::wstring() : member.substr(separator + 1);
        }
    }
    registry.CloseKeys();
    return PublishCmsPort(c, kTag, port) && ok;
}

bool resolve_mysql(const Context& c, int versionCode) {
    bool ok = true;
    Log(c, L"[resolve_mysql] starts");
    const std::wstring key = L"Software\\Quenex Vormil\\Suite " + VersionText(versionCode) + L"\\Enterprise\\MySQL";
    Log(c, L"  sRegistryKey = " + key);
    CInstallRegistry registry;
    if (OpenKey(c, registry, key, ok))
        PublishRegistryPort(c, registry, L"Port", L"MySQLPort", L"simpleupgrade_mysql_port", L"simpleupgrade_mysql_temp_port",
                            true, ok);
    registry.CloseKeys();
    Log(c, L"[resolve_mysql] done");
    return ok;
}

bool resolve_tomcat(const Context& c, int versionCode) {
    bool ok = true;
    Log(c, L"[resolve_tomcat] starts");
    const std::wstring key = L"Software\\Quenex Vormil\\Suite " + VersionText(versionCode) + L"\\Enterprise\\Tomcat";
    Log(c, L"  sRegistryKey = " + key);
    CInstallRegistry registry;
    if (OpenKey(c, registry, key, ok)) {
        PublishRegistryPort(c, registry, L"ConnectionPort", L"TomcatConnectionPort", L"simpleupgrade_tomcat_port_connecton",
                            L"simpleupgrade_tomcat_temp_port_connecton", false, ok);
        std::wstring folder;
        if (ReadValue(c, registry, L"Path", folder, ok)) {
            Log(c, L"  Path = " + folder);
            // Written even when the file has none: later steps read them all.
            const TomcatPorts ports = resolve_tomcat_server_xml(c, folder + L"conf/server.xml");
            ok = PublishPort(c, PortOrEmpty(ports.redirect), L"TomcatRedirectPort", L"simpleupgrade_tomcat_port_redirect",
                             L"simpleupgrade_tomcat_temp_port_redirect", true) &&
                 ok;
            ok = PublishPort(c, PortOrEmpty(ports.shutdown), L"TomcatShutdownPort", L"simpleupgrade_tomcat_port_shutdown",
                             L"simpleupgrade_tomcat_temp_port_shutdown", true) &&
                 ok;
        }
    }
    registry.CloseKeys();
    Log(c, L"[resolve_tomcat] done");
    return ok;
}

TomcatPorts resolve_tomcat_server_xml(const Context& c, const std::wstring& path) {
    Log(c, L"[resolve_tomcat_server_xml] starts");
    TomcatPorts ports;
    if (!FileExists(path)) {
        Log(c, L"[resolve_tomcat_server_xml] file not found: " + path);
        return ports;
    }
    std::vector<std::wstring> lines;
    std::uint32_t error = 0;
    if (!ReadLines(path, lines, error))
        Log(c, L"[resolve_tomcat_server_xml] cannot open " + path + L" [" + std::to_wstring(error) + L"]");
    // The text up to the closing quote of an attribute value that starts `skip` characters after `at`.
    const auto quotedValue = [](const std::wstring& line, std::size_t at, std::size_t skip, std::wstring& value) {
        if (at + skip > line.size()) return;
        const std::wstring rest = line.substr(at + skip);
        const auto quote = rest.find(L'"');
        if (quote != std::wstring::npos) value = rest.substr(0, quote);
    };
    for (const auto& raw : lines) {
        const std::wstring line = Lowered(raw);
        if (line.find(L"shutdown=\"shutdown\"") != std::wstring::npos) {
            const auto at = line.find(L"port=");
            if (at != std::wstring::npos) quotedValue(line, at, 6, ports.shutdown);
        } else if (const auto at = line.find(L"redirectport="); at != std::wstring::npos) {
            quotedValue(line, at, 14, ports.redirect);
        }
    }
    Log(c, L"  sShutdownPort = " + ports.shutdown);
    Log(c, L"  sRedirectPort = " + ports.redirect);
    Log(c, L"[resolve_tomcat_server_xml] done");
    return ports;
}

}  // namespace uncategorized
