// ShellPaths.h — what the environment, shortcut and file actions share: the path forms of
// their arguments, the check that refuses unsafe path arguments, the shell's special folders
// and the guard that keeps exceptions inside an action.
#pragma once

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/action/IActionContext.h>

#include <platform/Registry.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sketto {

/// Backslashes become "/", blanks around each part are trimmed, empty parts dropped; the
/// leading separators are kept as they were ("//srv/share" stays a share). A text without
/// parts keeps only its backslashes turned into "/".
std::wstring NormalizeSlashPath(const std::wstring& path);
/// NormalizeSlashPath with every "/" turned back into a backslash.
std::wstring NormalizeBackslashPath(const std::wstring& path);
/// Cut at every backslash, white space around each part trimmed (empty parts stay), joined.
std::wstring TrimPathComponents(const std::wstring& path);

/// True when `path` may name what an action creates or deletes: a full path on a drive
/// ("C:\...") or a share ("\\srv\share\..."), no "." or ".." part that could lead it out of
/// the folder it names, no device or wildcard form, no NUL. Either separator is accepted.
bool IsSafeArgumentPath(const std::wstring& path);
/// IsSafeArgumentPath; when it fails, logs at Error which argument was refused and why.
bool CheckArgumentPath(IActionContext& context, const wchar_t* argument, const std::wstring& path);

/// The shell's path of the special folder `id` followed by a backslash; empty when the shell
/// reports none.
std::wstring GetSpecialFolderPath(int id, platform::registry::View view = platform::registry::View::Registry32);

/// Case-insensitive comparison of Windows paths (separators of either kind are equal).
bool SamePath(const std::wstring& a, const std::wstring& b);
/// True when `path` lies strictly below `folder` (a folder path ending with a separator).
bool IsBelowFolder(const std::wstring& path, const std::wstring& folder);

/// How the shortcut removal waits between attempts; the real clock unless a test installs
/// its own (an empty function restores the real one).
using RetryWait = std::function<void(std::chrono::milliseconds)>;
void SetShortcutRetryWait(RetryWait wait);
void WaitBeforeRetry(std::chrono::milliseconds pause);

/// Runs an action with a catch-all: an exception is logged as `crashLine` at Error and the
/// action answers `crashResult`. The context is released before the entry returns.
template <typename Body>
std::int32_t RunGuarded(const std::wstring& crashLine, std::int32_t crashResult, std::shared_ptr<IActionContext>& context,
                        Body&& body) {
    std::int32_t result = ActionResult::Failed;
    if (context) {
        try {
            result = body(context);
        } catch (...) {
            try {
                context->LogMessage(Severity::Error, crashLine);
            } catch (...) {  // the log line itself failed; the result still says what happened
            }
            result = crashResult;
        }
    }
    context.reset();
    return result;
}

}  // namespace sketto
