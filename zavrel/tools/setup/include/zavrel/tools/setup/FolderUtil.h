// FolderUtil.h — the bootstrap's folder operations on Windows path texts: the temporary folder,
// one-level folder creation, existence tests, trailing-backslash helpers, the recursive copy
// CopyFolder2 with its exclusions and the recursive DeleteFolder.
//
// Paths are Windows texts; each operation maps its path to the host once (platform HostPath)
// and walks below it with the names the host lists, so a deep copy costs no more lookups than
// a plain recursive copy. Failures are logged with the Windows error line "Error: Windows error
// code: N" and answered with false; what was done before the failure remains.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace setuptool {

class BootstrapLog;

/// Folder names skipped at every depth of a copy (exact, case-sensitive comparison).
using ExclusionSet = std::set<std::wstring>;

/// The emulated machine's temporary folder (ending in "\"), or an empty text after logging
/// "Error: GetTmpPath() failed." when it is unavailable or longer than 260 characters.
std::wstring GetTempFolder(BootstrapLog& log);

/// Creates exactly one folder level. On failure logs "Error: <tag>: CreateDirectory() failed.
/// Directory: <path>" and the Windows error line, and returns false (an existing entry of that
/// name is a failure too).
bool CreateFolder(const std::wstring& path, const std::wstring& tag, BootstrapLog& log);

/// Outcome of CreateNewFolder.
enum class NewFolderResult { Created, AlreadyExists, Failed };
/// Who may use a new folder: everyone the default permissions allow, or this user only (0700).
enum class FolderAccess { Default, OwnerOnly };
/// Creates one folder level atomically: an existing entry of that name (folder, file or link) is
/// never taken over, so the folder belongs to this run alone. Other failures are logged as by
/// CreateFolder.
NewFolderResult CreateNewFolder(const std::wstring& path, const std::wstring& tag, FolderAccess access, BootstrapLog& log);

/// True when a file or a folder of that path exists.
bool PathExists(const std::wstring& path);
/// True when that path is an existing folder.
bool IsFolder(const std::wstring& path);

/// The drive and folder parts of a path, ending in "\" when not empty ("C:\a\b.exe" -> "C:\a\").
std::wstring FolderOf(const std::wstring& path);
/// The path with one "\" added when it does not end with one (an empty path gives "\").
std::wstring AddTrailingBackslash(const std::wstring& path);
/// The path without one trailing "\".
std::wstring RemoveTrailingBackslash(const std::wstring& path);

/// Recursive copy. A destination ending in "\" receives the source folder itself (as a folder
/// of the source's last name); otherwise the source's content goes straight into the
/// destination, which is created when it is not a folder yet. Folders named in `exclusions` are
/// skipped at every depth; files are never excluded. A file that exists at the destination
/// makes the copy fail.
bool CopyFolder2(const std::wstring& source, const std::wstring& destination, const ExclusionSet& exclusions,
                 BootstrapLog& log);

/// Recursive delete of a folder and everything below it; false at the first failure. A
/// symbolic link below the folder is removed as a link, never followed.
bool DeleteFolder(const std::wstring& folder);

/// The Windows error number for a host errno value.
std::uint32_t WindowsErrorFromErrno(int error);
/// "Error: Windows error code: N".
std::wstring WindowsErrorLine(std::uint32_t code);

}  // namespace setuptool
