// PackageImages.cpp — the library's cache of pictures read from the package's files.
//
// Every page shows a banner read from the UI resources folder, and the engine shows pages one
// after another from the same folder: mapping the Windows path onto the host and reading the
// file's header again for each page costs more than the rest of the page's showing. The cache
// keeps, per Windows path, the host file the picture came from and that file's identity; one
// stat of that file proves the picture still stands. The identity is taken before the file is
// read, so a file replaced meanwhile is read again next time. File times move in coarse steps,
// so a file rewritten twice within one step, at the same size, would keep its identity: a file
// changed less than a second before it is read is not kept (it is read again next time, until
// it has been quiet for that long).
#include "PackageImages.h"

#include <platform/HostPath.h>
#include <platform/SystemRoot.h>

#include <sys/stat.h>
#include <time.h>

#include <mutex>
#include <unordered_map>

namespace frollin {
namespace {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const {
        auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

bool IdentityOf(const std::filesystem::path& hostPath, FileIdentity& identity) {
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity = FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    return true;
}

// True when the file changed less than a second ago (or, by its times, in the future).
bool RecentlyChanged(const FileIdentity& identity) {
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
    const auto quietSince = now.tv_sec - 1;
    return identity.modified.tv_sec >= quietSince || identity.changed.tv_sec >= quietSince;
}

// Only a drive or UNC path names the same file wherever the process stands.
bool IsAbsoluteWindowsPath(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
    return path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
}

struct Kept {
    std::filesystem::path root;
    std::filesystem::path hostPath;
    FileIdentity identity;
    platform::ui::Image image;
};

// A handful of banners and icons per package; a library that sees more starts afresh.
constexpr std::size_t kMaxKept = 64;

std::mutex gMutex;
std::unordered_map<std::wstring, Kept> gKept;

}  // namespace

platform::ui::Image LoadPackageImage(const std::wstring& windowsPath) {
    if (!IsAbsoluteWindowsPath(windowsPath)) return platform::ui::loadImageAt(windowsPath);
    const std::filesystem::path root = platform::systemRoot();
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (const auto found = gKept.find(windowsPath); found != gKept.end() && found->second.root == root) {
            FileIdentity now;
            if (IdentityOf(found->second.hostPath, now) && now == found->second.identity) return found->second.image;
            gKept.erase(found);
        }
    }
    Kept kept{root, platform::toHostPath(windowsPath), {}, {}};
    const bool keep = IdentityOf(kept.hostPath, kept.identity) && !RecentlyChanged(kept.identity);
    kept.image = platform::ui::loadImageFile(kept.hostPath);
    if (!kept.image.loaded) return {};
    kept.image.source = windowsPath;
    if (keep) {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gKept.size() >= kMaxKept) gKept.clear();
        gKept.insert_or_assign(windowsPath, kept);
    }
    return kept.image;
}

}  // namespace frollin
