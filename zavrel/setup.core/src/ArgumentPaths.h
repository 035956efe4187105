// ArgumentPaths.h — checks on the paths that actions take from their arguments.
//
// An action joins names from its arguments to folders it was given or to its DU's folder.
// Before it touches a file it makes sure each path is what the declaration can mean: a folder
// is an absolute Windows path, a name to join is a relative path that stays below the folder
// it is joined to. A path that fails is refused with one Error line naming the argument.
#pragma once

#include <zavrel/core/action/IActionContext.h>

#include <string>

namespace sketto {

/// True for "X:\..." (a drive letter, a colon and a backslash) and "\\server\share..." texts.
bool IsAbsoluteWindowsPath(const std::wstring& path);

/// True for a non-empty relative path whose parts (split at "\" and "/") are neither empty,
/// "." nor "..", and which holds no ":" (no drive or stream): joined to a folder it stays below it.
bool IsNameBelowFolder(const std::wstring& name);

/// Logs "<action>: refused <argument> '<value>': <why>" at Error unless `path` is absolute;
/// returns whether it is.
[[nodiscard]] bool RequireAbsolutePath(IActionContext& context, const wchar_t* action, const wchar_t* argument,
                                       const std::wstring& path);
/// The same for a name that must stay below its folder.
[[nodiscard]] bool RequireNameBelowFolder(IActionContext& context, const wchar_t* action, const wchar_t* argument,
                                          const std::wstring& name);

/// `folder` and `name` joined with exactly one backslash.
std::wstring JoinWindowsPath(const std::wstring& folder, const std::wstring& name);

}  // namespace sketto
