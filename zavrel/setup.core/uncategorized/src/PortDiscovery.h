// PortDiscovery.h — the simple upgrade's discovery of the older platform's ports (server agent,
// CMS, MySQL, Tomcat) from its registry keys and files, and the choice of a free temporary port
// above each with the port tool `Dazzik`. Everything found is published as properties.
//
// A port text is a port only when, blanks around it aside, it is all decimal digits with a value
// of 1 to 65535; anything else (empty, blanks, "abc", "6400;x") counts as missing. A missing CMS
// port falls back to "6400"; other missing ports write no temporary port. Candidates for a free
// port are the 100 ports above the found one, never beyond 65535 and never in the band that
// the product's own agent keeps (4520-4540).
//
// Error contract: the resolvers answer false when a step failed that the upgrade needs: a
// registry key or value that exists but cannot be read (a missing one is not a failure: that
// part of the older platform is not installed), a port tool that cannot be started, or no free
// port among the candidates. They log the failure and still publish what they found. A key that
// withholds access throws the helper library's `long` 5, which the calling action's guard logs.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace uncategorized {

/// The 4.0 line's key of shared settings, whose `BINDIR` names the binaries folder.
inline constexpr const wchar_t* kSharedSettingsKey = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Shared";

/// The CMS port used when none is found.
inline constexpr const wchar_t* kDefaultCmsPort = L"6400";

/// The port of a text, when it is one (see above).
std::optional<int> ParsePortText(const std::wstring& text);

/// How a search for a free port ended.
enum class PortSearch { Found, NotAPort, NoneFree, ToolFailed };

/// Runs the port tool ("Dazzik.exe" in the folder `SIMPLEUPGRADE_UI_BINARY_DIR`, appended
/// directly) on the candidates above `startPort`, one at a time, and puts the first free one
/// into `result` as decimal text; `result` is left as given otherwise.
[[nodiscard]] PortSearch find_unused_port(const std::shared_ptr<IActionContext>& context, const std::wstring& startPort,
                                          std::wstring& result);

/// Reads the text of one value of a key below HKEY_LOCAL_MACHINE (plain read access). A missing
/// key or value answers false; any other error is logged and also clears `ok`.
[[nodiscard]] bool ReadMachineValue(const std::shared_ptr<IActionContext>& context, const std::wstring& keyPath,
                                    const wchar_t* valueName, std::wstring& value, bool& ok);

/// The older platform's lines: 1 the 11.5 line, 2 and 3 two releases of the 4.0 line.
inline constexpr int kLine115 = 1;

[[nodiscard]] bool resolve_norsa(const std::shared_ptr<IActionContext>& context);
[[nodiscard]] bool resolve_cms_from_bootstrap(const std::shared_ptr<IActionContext>& context);
[[nodiscard]] bool resolve_cms_from_cluster_members(const std::shared_ptr<IActionContext>& context);
[[nodiscard]] bool resolve_mysql(const std::shared_ptr<IActionContext>& context, int versionCode);
[[nodiscard]] bool resolve_tomcat(const std::shared_ptr<IActionContext>& context, int versionCode);

/// The redirect port and the shutdown port of a Tomcat server configuration (a Windows path),
/// each empty when the file has none.
struct TomcatPorts {
    std::wstring redirect;
    std::wstring shutdown;
};
TomcatPorts resolve_tomcat_server_xml(const std::shared_ptr<IActionContext>& context, const std::wstring& path);

}  // namespace uncategorized
