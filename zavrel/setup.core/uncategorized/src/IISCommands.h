// IISCommands.h — the command lines of the web server's tools that the IIS configuration
// actions run: appcmd.exe (IIS 7 and later), the SharePoint exclusion tool and aspnet_regiis.exe.
//
// Every piece that comes from an argument or property (site, application, paths, data) is quoted
// by the Windows argument rules (QuoteArgument), so no value can end its argument early or add
// one of its own: the tool receives exactly the arguments the format names.
#pragma once

#include <string>
#include <vector>

namespace uncategorized {

/// The text as one argument of a Windows command line, always between double quotes: a quote
/// inside becomes \" and the backslashes before a quote (or the closing one) are doubled.
std::wstring QuoteArgument(const std::wstring& text);
/// The text as it stands when it is one argument already (not empty, no blank, tab or quote);
/// otherwise QuoteArgument.
std::wstring QuoteArgumentIfNeeded(const std::wstring& text);

/// Cuts the text at any of the separator characters, drops empty pieces and answers exactly
/// `capacity` fields: the pieces in order, then empty texts; pieces beyond the capacity are dropped.
std::vector<std::wstring> SplitMetadataFields(const std::wstring& text, const std::wstring& separators,
                                              std::size_t capacity);

/// "+" in install mode (add the collection element), "-" otherwise.
const wchar_t* CollectionSign(bool install);

/// appcmd.exe below the Windows folder: "<windir>\system32\inetsrv\appcmd.exe".
std::wstring AppcmdPath(const std::wstring& windowsFolder);
std::wstring RemoveWebApplicationCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application);
std::wstring AddWebApplicationCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application,
                                      const std::wstring& physicalPath);
std::wstring ApplicationPoolCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application);
std::wstring HandlerMappingCommand(const std::wstring& appcmd, const std::wstring& site, const std::wstring& application,
                                   bool install, const std::wstring& name, const std::wstring& extension,
                                   const std::wstring& processor);
std::wstring RestrictionCommand(const std::wstring& appcmd, bool install, const std::wstring& description,
                                const std::wstring& path);

/// The SharePoint exclusion of the application below `sitePrefix` ("addpath" or "deletepath").
/// False (and an empty command) when the metabase path does not begin with the prefix, or
/// SharePoint's tool is not installed.
bool GetStsadmExclusionCmd(const std::wstring& metabasePath, const std::wstring& sitePrefix, const std::wstring& port,
                           bool add, std::wstring& command);
/// "<tool> -s <metabase path without /LM/>"; false when the path does not begin with "/LM/".
bool GetAspNetRegIisCmd(const std::wstring& metabasePath, const std::wstring& toolPath, std::wstring& command);
/// The same with the 1.x tool beside the 1.x ISAPI library; false when the library path has no
/// folder or the metabase path does not begin with "/LM/".
bool GetAspNetRegIisCmdVersion1(const std::wstring& libraryPath, const std::wstring& metabasePath, std::wstring& command,
                                std::wstring& failure);

}  // namespace uncategorized
