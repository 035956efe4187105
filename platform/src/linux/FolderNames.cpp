// FolderNames.cpp — Linux: case-blind name look-up in host folders; the names of large folders
// kept by case key and brought up to date from inotify notes.
//
// May use: POSIX directory calls, inotify, /proc/self/fd (to watch the very folder listed).
// State: one process-wide cache under a mutex; see FolderNames.h for its invariants.
#include "FolderNames.h"

#include "MachineText.h"

#include <platform/Utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform::detail {
namespace {

namespace fs = std::filesystem;

bool isDotName(std::string_view name) { return name == "." || name == ".."; }

// Every change of the folder's own entries, and the ends of the folder itself.
constexpr std::uint32_t kWatchedChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// True when the folder lies on a file system that other hosts or a user-space server may change
// without this kernel seeing it (NFS, SMB/CIFS, FUSE, Ceph, 9P, AFS, GFS2, OCFS2).
bool changedElsewhere(int folder) {
    struct statfs facts {};
    if (::fstatfs(folder, &facts) != 0) return true;
    switch (static_cast<unsigned long>(facts.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x00C36400UL:  // Ceph
    case 0x01021997UL:  // 9P
    case 0x5346414FUL:  // AFS
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
        return true;
    default:
        return false;
    }
}

// Names of one folder by case key; per key the first name in byte order comes first.
using NameIndex = std::set<std::pair<std::wstring, std::string>>;

std::optional<std::string> firstWithKey(const NameIndex& names, const std::wstring& key) {
    const auto it = names.lower_bound({key, std::string()});
    if (it == names.end() || it->first != key) return std::nullopt;
    return it->second;
}

// Lists the open folder `handle` (taken over and closed); the names other than "." and "..".
template <typename Visit>
bool listFolder(int handle, Visit&& visit) {
    DIR* folder = ::fdopendir(handle);
    if (folder == nullptr) {
        ::close(handle);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        if (!isDotName(name)) visit(name);
    }
    ::closedir(folder);
    return true;
}

struct IndexedFolder {
    std::string path;
    int handle = -1;  // the folder itself, open: notes are checked against it, not its path
    dev_t device = 0;
    ino_t inode = 0;
    NameIndex names;
    std::uint64_t lastUse = 0;
};

class FolderNameCache {
public:
    FolderNameCache() {
        // A fork while another thread holds the cache would leave the child a lock nobody frees.
        ::pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                         [] {
                             instance().forked_ = true;
                             instance().mutex_.unlock();
                         });
    }

    static FolderNameCache& instance() {
        static FolderNameCache cache;
        return cache;
    }

    std::optional<std::string> caseTwin(const fs::path& folder, std::string_view name) {
        std::lock_guard<std::mutex> lock(mutex_);
        leaveParentsState();
        // The notes matter only to an index: a folder not kept is answered without reading them.
        if (watchByPath_.count(folder.native()) != 0) applyNotes();
        if (const auto known = watchByPath_.find(folder.native()); known != watchByPath_.end()) {
            IndexedFolder& indexed = byWatch_.at(known->second);
            struct stat facts {};
            if (::stat(folder.c_str(), &facts) == 0 && facts.st_dev == indexed.device && facts.st_ino == indexed.inode) {
                indexed.lastUse = ++uses_;
                return firstWithKey(indexed.names, caseKey(name));
            }
            drop(known->second, true);  // another folder under that path now
        }
        // Not kept: listed. The entries are only compared, none is made into a key of its own
        // unless it holds a non-ASCII letter (which may fold onto an ASCII one).
        std::size_t entries = 0;
        std::optional<std::string> match;
        const bool asciiName = isAscii(name);
        std::optional<std::wstring> key;  // the name's key, made when first needed
        DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
        if (listing == nullptr) return std::nullopt;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view candidate(entry->d_name);
            if (isDotName(candidate)) continue;
            ++entries;
            if (match && !(candidate < std::string_view(*match))) continue;
            bool same = false;
            if (asciiName && isAscii(candidate)) {
                same = asciiEqualIgnoringCase(candidate, name);
            } else {
                if (!key) key = caseKey(name);
                same = caseKey(candidate) == *key;
            }
            if (same) match = std::string(candidate);
        }
        ::closedir(listing);
        if (entries >= kIndexedFolderMinimum && !folder.empty()) {
            applyNotes();  // the table of watches is current before a new one joins it
            if (const IndexedFolder* indexed = index(folder)) return firstWithKey(indexed->names, caseKey(name));
        }
        return match;
    }

private:
    // A child of fork has copies of the parent's descriptors: reading the notes would take
    // them from the parent, so the child closes its copies and starts empty.
    void leaveParentsState() {
        if (!forked_) return;
        for (auto& [watch, indexed] : byWatch_) ::close(indexed.handle);
        if (notes_ >= 0) ::close(notes_);
        notes_ = -1;
        byWatch_.clear();
        watchByPath_.clear();
        forked_ = false;
    }

    // Lists the folder under a new watch and keeps its names; null when it cannot be watched.
    const IndexedFolder* index(const fs::path& folder) {
        if (notes_ < 0) notes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notes_ < 0) return nullptr;
        IndexedFolder indexed;
        indexed.path = folder.native();
        indexed.handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (indexed.handle < 0) return nullptr;
        struct stat facts {};
        // The watch goes on the folder opened, whatever its path names by then.
        const std::string self = "/proc/self/fd/" + std::to_string(indexed.handle);
        const int watch = ::fstat(indexed.handle, &facts) == 0 ? ::inotify_add_watch(notes_, self.c_str(), kWatchedChanges) : -1;
        // A folder kept already under another path (a link to it) shares that watch: not kept twice.
        if (watch < 0 || byWatch_.count(watch) != 0) {
            ::close(indexed.handle);
            return nullptr;
        }
        // Notes come only for changes made through this host's kernel: a folder of a network
        // or user-space file system, which others may change too, is listed each time.
        if (changedElsewhere(indexed.handle)) {
            ::inotify_rm_watch(notes_, watch);
            ::close(indexed.handle);
            return nullptr;
        }
        indexed.device = facts.st_dev;
        indexed.inode = facts.st_ino;
        const int listing = ::openat(indexed.handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool listed = listing >= 0 && listFolder(listing, [&](std::string_view name) {
            indexed.names.emplace(caseKey(name), std::string(name));
        });
        if (!listed) {
            ::inotify_rm_watch(notes_, watch);
            ::close(indexed.handle);
            return nullptr;
        }
        indexed.lastUse = ++uses_;
        while (byWatch_.size() >= kIndexedFolderLimit) {
            const auto oldest = std::min_element(byWatch_.begin(), byWatch_.end(),
                                                 [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
            drop(oldest->first, true);
        }
        watchByPath_[indexed.path] = watch;
        return &byWatch_.emplace(watch, std::move(indexed)).first->second;
    }

    // Forgets one folder; `unwatch` also ends its watch (not needed once the host ended it).
    void drop(int watch, bool unwatch) {
        const auto it = byWatch_.find(watch);
        if (it == byWatch_.end()) return;
        if (unwatch) ::inotify_rm_watch(notes_, watch);
        ::close(it->second.handle);
        watchByPath_.erase(it->second.path);
        byWatch_.erase(it);
    }

    void dropAll() {
        while (!byWatch_.empty()) drop(byWatch_.begin()->first, true);
    }

    // Brings every index up to date with the notes queued so far.
    void applyNotes() {
        if (notes_ < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(notes_, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno == EINTR) continue;
                return;  // EAGAIN: nothing more queued
            }
            for (ssize_t at = 0; at < length;) {
                const auto* note = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + note->len);
                if ((note->mask & IN_Q_OVERFLOW) != 0) {
                    dropAll();
                    continue;
                }
                if ((note->mask & IN_IGNORED) != 0) {
                    drop(note->wd, false);
                    continue;
                }
                if ((note->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
                    drop(note->wd, true);
                    continue;
                }
                const auto folder = byWatch_.find(note->wd);
                if (folder == byWatch_.end() || note->len == 0) continue;
                refresh(folder->second, std::string(note->name));
            }
        }
    }

    // The index takes the entry as it is now.
    static void refresh(IndexedFolder& folder, const std::string& name) {
        struct stat facts {};
        std::pair<std::wstring, std::string> entry(caseKey(name), name);
        if (::fstatat(folder.handle, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) folder.names.insert(std::move(entry));
        else folder.names.erase(entry);
    }

    std::mutex mutex_;
    bool forked_ = false;  // this process is a child made by fork since the state was made
    int notes_ = -1;
    std::unordered_map<int, IndexedFolder> byWatch_;
    std::unordered_map<std::string, int> watchByPath_;
    std::uint64_t uses_ = 0;
};

}  // namespace

std::wstring caseKey(std::string_view name) {
    if (!isAscii(name)) return upperCased(fromUtf8(name));
    std::wstring key(name.begin(), name.end());
    for (auto& c : key)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return key;
}

std::optional<std::string> caseTwin(const fs::path& folder, std::string_view name) {
    return FolderNameCache::instance().caseTwin(folder, name);
}

}  // namespace platform::detail
