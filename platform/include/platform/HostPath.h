// HostPath.h — the OS boundary for Windows path texts.
//
// The system keeps Windows path texts everywhere and parses them in Windows style only.
// Here, and only here, they become host paths below the system root (SystemRoot.h):
//   "\\?\" and "\\?\UNC\" prefixes are removed;
//   "X:\a\b"                  -> <root>/drives/x/a/b   (drive letter lower-cased)
//   "\\srv\share\p"           -> <root>/unc/srv/share/p
//   "\a\b" (rooted, no drive) -> the system drive C:, <root>/drives/c/a/b
//   relative paths stay relative to the host's current folder; backslashes become slashes.
//
// Invariants of an absolute mapping:
//   - "." and ".." are resolved lexically as Windows does, and ".." never climbs above the
//     drive root or the "\\srv\share" root, so no Windows text names a host path outside
//     the system root (a host symbolic link inside the root may of course lead elsewhere).
//   - Windows compares names without regard to case: each component that exists with its
//     exact case is taken as it is; one that does not is looked up in its folder without
//     regard to case; from the first component found in neither way on, the remaining
//     components are kept as given (they name what is about to be created).
//
// Error contract: the mapping never throws for any text; a folder that cannot be listed
// simply ends the case-insensitive lookup.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// The host path for a Windows path text (wide form).
PLATFORM_API std::filesystem::path toHostPath(std::wstring_view windowsPath);
/// The host path for a Windows path text in UTF-8.
PLATFORM_API std::filesystem::path toHostPath(std::string_view windowsPathUtf8);
/// The same mappings; `found` also tells what the mapping saw at the returned path when it
/// looked it up there (the entry itself, a final symbolic link not followed), and is
/// `file_type::none` when it did not. Lets a caller that asks about the entry next skip a
/// second lookup of the same path; the answer is as of the mapping.
PLATFORM_API std::filesystem::path toHostPath(std::wstring_view windowsPath, std::filesystem::file_status& found);
PLATFORM_API std::filesystem::path toHostPath(std::string_view windowsPathUtf8, std::filesystem::file_status& found);

/// The host path of one name inside a folder already mapped by toHostPath, as toHostPath
/// maps the folder's Windows path joined with the name (exact name, else the first entry in
/// name order equal to it without regard to case, else the name as given), without mapping
/// the folder again. `name` is a single name: empty, ".", "..", a separator or a NUL gives
/// the empty path. `found` as above.
PLATFORM_API std::filesystem::path toHostChildPath(const std::filesystem::path& hostFolder, std::wstring_view name,
                                                   std::filesystem::file_status& found);

/// The names in one host folder, listed once, for mapping many single names inside it as
/// toHostChildPath does while the folder may hold many entries: a name missing with its
/// exact case is looked up in the listing, not in the folder again. The listing is as of
/// construction plus what `add` records (names the caller made itself); a folder that cannot
/// be listed has an empty listing.
class PLATFORM_API HostFolderIndex {
public:
    explicit HostFolderIndex(std::filesystem::path hostFolder);
    const std::filesystem::path& folder() const { return folder_; }
    /// The host path of `name` in the folder (empty for what toHostChildPath refuses).
    std::filesystem::path child(std::wstring_view name) const;
    /// True when an entry of that name exists, exactly or without regard to case.
    bool contains(std::wstring_view name) const;
    /// Records an entry the caller made in the folder.
    void add(std::string_view hostName);

private:
    std::optional<std::string> listed(std::string_view name) const;

    std::filesystem::path folder_;
    std::vector<std::pair<std::wstring, std::string>> byKey_;  // (case key, entry name), sorted
};

/// The Windows form of a host path: a path below <root>/drives/x becomes "X:\...", below
/// <root>/unc/srv/share becomes "\\srv\share\..."; a relative path keeps its place with
/// backslashes. An absolute host path outside the system root has no Windows name; it is
/// reported in rooted form ("\home\u\x"), which maps back below the system drive C:, never
/// outside the root.
PLATFORM_API std::wstring toWindowsPath(const std::filesystem::path& hostPath);

/// The process's current folder in Windows form, ending with a backslash.
PLATFORM_API std::wstring currentFolder();
/// The user's home folder of the emulated machine, "C:\Users\<user name>\" (created when
/// missing).
PLATFORM_API std::wstring homeFolder();
/// The user's temporary folder of the emulated machine,
/// "C:\Users\<user name>\AppData\Local\Temp\" (created when missing).
PLATFORM_API std::wstring tempFolder();

/// The roots of the emulated machine's drives ("C:\" always, then every other drive folder
/// below <root>/drives whose name is one letter), in letter order.
PLATFORM_API std::vector<std::wstring> driveRoots();

/// Bytes free for the calling user on the drive holding a Windows path, taken from the host
/// file system of the mapped folder (or of its nearest existing parent), or what
/// ZAVREL_DRIVE_FREE_<X> poses for its drive (Volume.h); empty on failure.
PLATFORM_API std::optional<std::uint64_t> freeDiskSpace(std::wstring_view windowsPath);

}  // namespace platform
