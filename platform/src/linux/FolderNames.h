// FolderNames.h — finding a name in a host folder without regard to letter case, with the names
// of large folders kept per process so that each look-up does not list the folder again.
//
// A name missing with its exact case is looked for among the folder's entries. In a small folder
// they are listed each time. A folder of kIndexedFolderMinimum entries or more is listed once and
// its names are kept by case key, exact through the host's change notifications (inotify):
//   1. The folder is opened, the notification watch is set on that open folder, and only then is
//      it listed, so every change after the listing arrives as a notification.
//   2. Before each answer the pending notifications are applied. A notification is taken as
//      "this name may have changed": the entry is looked up in the open folder and the index
//      takes what is there now, so notes whose order says nothing (an exchange of two names)
//      cannot leave the index wrong.
//   3. An index answers only while its path still names the folder it was made from (same device
//      and inode). A folder removed, moved or unmounted drops its index; lost notifications (the
//      queue overflowed) drop every index.
//   4. At most kIndexedFolderLimit folders are kept; the one used least recently goes first.
//      Without a notification instance or watch (host limits), and on a file system that other
//      hosts may change (network and user-space file systems), folders are listed each time.
//   5. A child made by fork starts with no index: the notification queue is the parent's.
//
// Error contract: nothing throws out of caseTwin; a folder that cannot be listed has no twin.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

/// A folder of this many entries or more has its names kept (smaller ones are listed each time).
inline constexpr std::size_t kIndexedFolderMinimum = 64;
/// The most folders whose names are kept at once.
inline constexpr std::size_t kIndexedFolderLimit = 32;

/// The key under which names equal without regard to case meet: A-Z upper-cased for an ASCII
/// name (the Unicode folding gives the same for those, at more cost), Unicode upper case otherwise.
std::wstring caseKey(std::string_view name);

/// The first entry of `folder` in name order (bytes) whose name equals `name` without regard to
/// case (A-Z for ASCII names, Unicode upper-casing otherwise), "." and ".." excepted; nothing
/// when there is none or the folder cannot be listed.
std::optional<std::string> caseTwin(const std::filesystem::path& folder, std::string_view name);

}  // namespace platform::detail
