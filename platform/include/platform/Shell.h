// Shell.h — the shell's default-action launch of files and links, and the system beep.
//
// No desktop is attached on this platform: nothing is ever started and no sound is made.
// Each launch and each beep is recorded instead: a line on standard error ("[shell] ..." and
// "[beep] ...") and an entry in a process-wide list that tests and the scripted user read
// (shellLaunches, beeps) and clear. The recorded launch answers as the shell would, from what
// it names: a web or mail link opens, a file or folder opens when it exists below the system
// root, anything else fails with the shell's error number.
//
// Error contract: nothing here throws; a launch reports its outcome in the returned number
// (above 32 success, as the shell's launch answers; 32 or below the failure).
#pragma once

#include <platform/PlatformExport.h>

#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// How a launched window is shown (the "show normally" value of the shell).
inline constexpr int kShowNormal = 1;

/// Answers of a recorded launch: success, and the shell's failures the recorder gives.
inline constexpr int kShellLaunched = 42;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellNoAssociation = 31;

/// The simple beep (the system's default sound).
inline constexpr unsigned kDefaultBeep = 0xFFFFFFFFu;

/// One recorded launch.
struct ShellLaunch {
    std::wstring verb;
    std::wstring target;
    int showCommand = kShowNormal;
    /// The number the launch answered.
    int result = 0;
};

/// Launches `target` with `verb` ("open") as the shell's default action would, recording it;
/// nothing is started. The answer:
///  - "http:", "https:", "ftp:" and "mailto:" links: kShellLaunched;
///  - "file:" links ("file:///C:/a/b.txt", "file://srv/share/x") and Windows paths: kShellLaunched
///    when the file or folder exists, else kShellFileNotFound;
///  - any other scheme: kShellNoAssociation; an empty target: kShellFileNotFound.
[[nodiscard]] PLATFORM_API int shellExecute(std::wstring_view verb, std::wstring_view target,
                                            int showCommand = kShowNormal);

/// The Windows path a "file:" link names, as the shell reads it before opening: escapes are
/// decoded (each one UTF-8 byte; a malformed one stays as written), "file:///C:/a/b" is
/// "C:\a\b" and "file://srv/share/x" is "\\srv\share\x". `link` starts with "file:" (any case).
PLATFORM_API std::wstring windowsPathOfFileLink(std::wstring_view link);

/// The launches recorded since the last clear, in order.
PLATFORM_API std::vector<ShellLaunch> shellLaunches();
PLATFORM_API void clearShellLaunches();

/// Sounds the beep of `type` (kDefaultBeep or a message-box icon sound): recorded only.
PLATFORM_API void messageBeep(unsigned type = kDefaultBeep);

/// The beeps recorded since the last clear, by type, in order.
PLATFORM_API std::vector<unsigned> beeps();
PLATFORM_API void clearBeeps();

}  // namespace platform
