// CompletionOutcome.h — internal: how a run ended, as the completion pages read it from the
// run's properties, and the consolidated error log they report it with.
//
// The completion pages run the end-of-run scan of the installer logs, show a link to the
// consolidated error log when something went wrong, and append two lines to that log that
// point the reader onwards. Nothing here throws; a log that cannot be written is skipped.
#pragma once

#include <platform/MachineFacts.h>

#include <functional>
#include <string>
#include <string_view>

namespace frollin {

/// True when the text equals one of the words, ignoring the case of ASCII letters.
bool EqualsOneOfIgnoringCase(std::wstring_view text, std::initializer_list<std::wstring_view> words);

/// `IsUninstall`: "uninstall" (any case) or "1" make the run an uninstall.
bool IsUninstallRun(std::wstring_view isUninstall);
/// `InstallFailed`: only "true" (any case) means the run failed.
bool IsFailedRun(std::wstring_view installFailed);
/// A switch property ("yes", "1" or "true", any case).
bool IsSwitchOn(std::wstring_view value);

/// The five outcomes the completion pages tell apart, in the order they are tested.
enum class CompletionOutcome { UninstallFailed, Uninstalled, InstallFailed, InstalledWithWarnings, Installed };

/// The outcome of a run. `dfoFailure` is asked only for an install that did not fail.
CompletionOutcome ClassifyOutcome(bool uninstall, bool failed, const std::function<bool()>& dfoFailure);

/// Whether the outcome offers the link to the consolidated error log.
bool OutcomeShowsLogLink(CompletionOutcome outcome);

/// Rebuilds the consolidated error log from the installer logs (its heading says install or
/// uninstall), logs `timeMessage` followed by the seconds it took ("%f") at Info level and
/// returns the consolidated log's path, empty when there is no such file.
std::wstring ScanInstallerLogs(bool install, std::string_view timeMessage);

/// The two lines appended after a scan: a pointer for errors of the DFO upload and one for
/// every other error.
extern const wchar_t* const kDfoHelpLine;
extern const wchar_t* const kOtherErrorsLine;

/// Appends the two lines to the consolidated error log at `path`, opened by its full wide path
/// (UTF-8 at the host boundary). The lines end as the log's own lines do (CR LF). False, and
/// nothing written, when the path is empty or the file cannot be opened for appending.
[[nodiscard]] bool AppendErrorLogPointers(const std::wstring& path);

/// The server look of the status icons: Windows 6.0 or 6.1 on anything but a workstation.
bool UsesServerIconLook(const platform::WindowsVersion& version);
/// The status icon's file name, appended to the resources folder ("\tick.BMP" ...).
std::wstring StatusIconName(bool failed, bool serverLook);

}  // namespace frollin
