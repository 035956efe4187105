// IISCommands.cpp — the tool command lines of the IIS configuration actions.
#include "IISCommands.h"

#include <zavrel/windows/InstallRegistry.h>

#include <zavrel/shared/File.h>

#include <platform/CommandLine.h>

namespace uncategorized {
namespace {

// Command lines for appcmd, stsadm and aspnet_regiis are put together here as text; nothing is
// run. The functions that only join their arguments give a command for any input. The ones whose
// names start with Get first check that the metabase path has the expected prefix, or that the
// tool can be located, and return false when there is no command to give. Tool paths are quoted in
// every case, while some arguments are quoted only when their text needs it.
constexpr const wchar_t* kSharePointKey = L"SOFTWARE\\Microsoft\\Shared Tools\\Web Server Extensions\\6.0";
constexpr const wchar_t* kMetabaseMachinePrefix = L"/LM/";
/// The host name of the local machine in the exclusion URL.
constexpr const wchar_t* kLoopbackHost = L"localhost";

bool fileExists(const std::wstring& path) {
    try {
        return PocoWrapper::File(path).exists();
    } catch (...) {
        return false;  // a text that is no path names no file
    }
}

// A text shorter than the prefix compares unequal rather than throwing, and an empty prefix
// matches everything.
bool startsWith(const std::wstring& text, const std::wstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

std::wstring QuoteArgument(const std::wstring& text) { return platform::quoteCommandLineArgument(text); }

std::wstring QuoteArgumentIfNeeded(const std::wstring& text) {
    // Empty text has to be quoted too, or the argument would vanish from the command line and the
    // following ones would move up.
    if (!text.empty() && text.find_first_of(L" \t\n\v\"") == std::wstring::npos) return text;
    return QuoteArgument(text);
}

std::vector<std::wstring> SplitMetadataFields(const std::wstring& text, const std::wstring& separators,
                                              std::size_t capacity) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    while (start < text.size() && fields.size() < capacity) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::size_t stop = end == std::wstring::npos ? text.size() : end;
        // Empty fields are dropped, so later ones move forward: "a,,b" cut at "," with capacity 3
        // gives "a", "b" and "".
        if (stop > start) fields.push_back(text.substr(start, stop - start));
        // After the last field this is one past the text's size, which ends the loop.
        start = stop + 1;
    }
    // Padding with empty strings lets a caller index every position below the capacity. Text
    // beyond the last slot is not returned.
    fields.resize(capacity);
    return fields;
}

const wchar_t* CollectionSign(bool install) { return install ? L"+" : L"-"; }

std::wstring AppcmdPath(const std::wstring& windowsFolder) { return windowsFolder + L"\\system32\\inetsrv\\appcmd.exe"; }

std::wstring RemoveWebApplicationCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application) {
    return QuoteArgument(appcmd) + L" delete app " + QuoteArgument(site + L"/" + application);
}

std::wstring AddWebApplicationCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application,
                                      const std::wstring& physicalPath) {
    // The path switch is quoted as a whole and only if needed: application "My App" gives
    // "/path:/My App" inside one pair of quotes. The site and the folder are quoted after their
    // colon.
    return QuoteArgument(appcmd) + L" add app /site.name:" + QuoteArgument(site) + L" " +
           QuoteArgumentIfNeeded(L"/path:/" + application) + L" /physicalPath:" + QuoteArgument(physicalPath);
}

std::wstring ApplicationPoolCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application) {
    // The site, a slash and the application name the same application that the add command created
    // from its separate site and path switches.
    return QuoteArgument(appcmd) + L" set app /app.name:" + QuoteArgument(site + L"/" + application) +
           L" /applicationPool:\"Classic .NET AppPool\"";
}

std::wstring HandlerMappingCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application,
                                   bool install, const std::wstring& name, const std::wstring& extension,
                                   const std::wstring& processor) {
    // The whole element is one argument, so its attribute values use single quotes inside any
    // outer double quotes. An extension of ".abc" becomes path='*.abc'.
    const std::wstring element = std::wstring(L"/") + CollectionSign(install) + L"[name='" + name + L"',path='*" + extension +
                                 L"',verb='*'," + L"scriptProcessor='" + processor + L"',modules='IsapiModule'," +
                                 L"preCondition='classicMode,runtimeVersionv2.0,bitness32'," + L"responseBufferLimit='0']";
    return QuoteArgument(appcmd) + L" set config " + QuoteArgument(site + L"/" + application) +
           L" -section:system.webServer/handlers " + QuoteArgumentIfNeeded(element);
}

std::wstring RestrictionCommand(const std::wstring& appcmd, bool install, const std::wstring& description,
                                const std::wstring& path) {
    const std::wstring element = std::wstring(L"/") + CollectionSign(install) + L"[description='" + description +
                                 L"',path='" + path + L"',allowed='true']";
    return QuoteArgument(appcmd) + L" set config " + L"-section:system.webServer/security/isapiCgiRestriction " +
           QuoteArgumentIfNeeded(element);
}

bool GetStsadmExclusionCmd(const std::wstring& metabasePath, const std::wstring& sitePrefix, const std::wstring& port,
                           bool add, std::wstring& command) {
    // Cleared first, so a false result never leaves an earlier command in the caller's string.
    command.clear();
    if (!startsWith(metabasePath, sitePrefix)) return false;
    const std::wstring application = metabasePath.substr(sitePrefix.size());
    CInstallRegistry registry;
    if (!registry.OpenKey(HKEY_LOCAL_MACHINE, kSharePointKey, KEY_READ)) return false;
    CString location;
    // A missing key, a missing or empty location and an absent tool file all give the same plain
    // false.
    if (!registry.GetString(L"Location", location) || location.IsEmpty()) return false;
    const std::wstring tool = location.str() + L"\\bin\\stsadm.exe";
    if (!fileExists(tool)) return false;
    const std::wstring url = std::wstring(L"http://") + kLoopbackHost + L":" + port + L"/" + application + L"/";
    command = QuoteArgument(tool) + L" -o " + (add ? L"addpath" : L"deletepath") + L" -url " + QuoteArgumentIfNeeded(url) +
              L" -type exclusion";
    return true;
}

bool GetAspNetRegIisCmd(const std::wstring& metabasePath, const std::wstring& toolPath, std::wstring& command) {
    if (!startsWith(metabasePath, kMetabaseMachinePrefix)) return false;
    // The 4 is the length of the "/LM/" prefix and must change with it: "/LM/W3SVC/1/ROOT/app" is
    // passed as "W3SVC/1/ROOT/app".
    command = QuoteArgument(toolPath) + L" -s " + QuoteArgumentIfNeeded(metabasePath.substr(4));
    return true;
}

bool GetAspNetRegIisCmdVersion1(const std::wstring& libraryPath, const std::wstring& metabasePath, std::wstring& command,
                                std::wstring& failure) {
    const std::size_t slash = libraryPath.find_last_of(L'\\');
    if (slash == std::wstring::npos) return false;
    // The tool is taken from the library's own folder: "C:\fw\lib.dll" gives
    // "C:\fw\aspnet_regiis.exe".
    const std::wstring tool = libraryPath.substr(0, slash) + L"\\aspnet_regiis.exe";
    // GetAspNetRegIisCmd makes the same test but returns false silently; testing here first is
    // what fills the failure text. A library path without a backslash returns earlier and leaves
    // that text unchanged.
    if (!startsWith(metabasePath, kMetabaseMachinePrefix)) {
        failure = L"Couldn't find szIIsMetakeyPrefix_AppDir";
        return false;
    }
    return GetAspNetRegIisCmd(metabasePath, tool, command);
}

}  // namespace uncategorized
