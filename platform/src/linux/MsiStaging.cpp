// MsiStaging.cpp — Linux: staged files under numbered names in per-volume staging folders (the
// system root's shared one is kept between operations), one syncfs per volume after the renames
// (and one before them when a publish replaces an entry), links for what a publish replaces.
#include "MsiStaging.h"

#include <platform/FileCopy.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSharedStagingFolder = "Config.Msi";

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string describe(const fs::path& entry, int error) { return entry.string() + ": " + reason(error); }

// Anything at the path, a link (even a dangling one) too.
bool entryExists(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

// Operation numbers of this process, so two operations of one process never share a folder.
std::atomic<unsigned> operationCounter{0};

// Makes a new folder "<parent>/<prefix><pid>-<n>" (owner only); empty with `error` on failure.
fs::path makeUniqueFolder(const fs::path& parent, const std::string& prefix, int& error) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path folder = parent / (prefix + std::to_string(::getpid()) + "-" + std::to_string(operationCounter++));
        if (::mkdir(folder.c_str(), 0700) == 0) return folder;
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

// The pid a shared staging folder's name starts with; 0 for a name of another shape.
pid_t ownerOf(const std::string& name) {
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || name.find_first_not_of("0123456789") != dash) return 0;
    try {
        return static_cast<pid_t>(std::stol(name.substr(0, dash)));
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

StagedFiles::StagedFiles(fs::path systemRoot) : root_(std::move(systemRoot)) {}

StagedFiles::~StagedFiles() {
    if (publishing_) rollback();
    // What this operation still has staged: names not put in place, entries kept aside.
    for (const auto& entry : entries_) {
        if (!entry.published) ::unlink(entry.staged.c_str());
        if (!entry.kept.empty()) ::unlink(entry.kept.c_str());
    }
    for (const auto& area : areas_) {
        // The shared folder stays for the next operation: making and removing it for each one
        // cost a folder's creation and removal on the disk per operation.
        if (area.shared) continue;
        // Usually every staged file went to its target and the folder is empty.
        if (::rmdir(area.folder.c_str()) != 0) {
            std::error_code ignored;
            fs::remove_all(area.folder, ignored);
        }
    }
}

void StagedFiles::removeAbandoned(const fs::path& systemRoot) {
    const fs::path shared = systemRoot / kSharedStagingFolder;
    // Listed with the plain directory calls: every operation lists it, and it is usually empty.
    DIR* folder = ::opendir(shared.c_str());
    if (folder == nullptr) return;  // none yet (or none that can be listed)
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(folder)) {
        // An entry of this process's own number is left by an earlier process of that number:
        // operations run one at a time, and this one has staged nothing yet.
        const pid_t owner = ownerOf(entry->d_name);
        if (owner > 0 && (owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH))) abandoned.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    for (const auto& name : abandoned) {
        std::error_code ignored;
        fs::remove_all(shared / name, ignored);
    }
}

std::size_t StagedFiles::areaFor(const fs::path& folder, std::string& error) {
    // The volume is that of the nearest folder on the way that exists (links followed: the
    // files land where they lead). Folders are asked once each.
    auto known = volumeByFolder_.find(folder);
    if (known == volumeByFolder_.end()) {
        fs::path existing = folder;
        struct stat facts {};
        while (::stat(existing.c_str(), &facts) != 0) {
            if (!existing.has_relative_path() || existing.parent_path() == existing) {
                error = describe(folder, errno);
                return std::string::npos;
            }
            existing = existing.parent_path();
        }
        known = volumeByFolder_.emplace(folder, facts.st_dev).first;
        if (areaByVolume_.count(facts.st_dev) == 0) {
            struct stat rootFacts {};
            int failure = 0;
            Area area;
            if (::stat(root_.c_str(), &rootFacts) == 0 && rootFacts.st_dev == facts.st_dev) {
                const fs::path shared = root_ / kSharedStagingFolder;
                struct stat sharedFacts {};
                if (::mkdir(shared.c_str(), 0755) != 0 && errno != EEXIST) failure = errno;
                // A link planted there would lead the staged bytes elsewhere: only a real folder.
                else if (::lstat(shared.c_str(), &sharedFacts) != 0 || !S_ISDIR(sharedFacts.st_mode)) failure = ENOTDIR;
                else
                    area = {shared, true,
                            std::to_string(::getpid()) + "-" + std::to_string(operationCounter++) + "-"};
            } else {
                area = {makeUniqueFolder(existing, "~Config.Msi-", failure), false, std::string()};
            }
            if (area.folder.empty()) {
                error = "no staging folder on the volume of " + describe(folder, failure != 0 ? failure : ENOENT);
                return std::string::npos;
            }
            areaByVolume_.emplace(facts.st_dev, areas_.size());
            areas_.push_back(area);
        }
    }
    return areaByVolume_.at(known->second);
}

fs::path StagedFiles::newName(std::size_t area) {
    return areas_[area].folder / (areas_[area].prefix + std::to_string(names_++));
}

fs::path StagedFiles::stage(const fs::path& target, std::string& error) {
    const std::size_t area = areaFor(target.parent_path(), error);
    if (area == std::string::npos) return {};
    Entry entry;
    entry.staged = newName(area);
    entry.target = target;
    entry.area = area;
    entries_.push_back(entry);
    return entries_.back().staged;
}

bool StagedFiles::stageLinkOrCopy(const fs::path& source, const fs::path& target, std::string& error) {
    const fs::path staged = stage(target, error);
    if (staged.empty()) return false;
    if (::link(source.c_str(), staged.c_str()) == 0) return true;
    std::error_code copyError;  // another volume, or links refused there: a copy of the bytes
    fs::copy_file(source, staged, copyError);
    if (!copyError) {
        startWriteback(staged);  // on its way to the disk before the publish's flush
        return true;
    }
    error = source.string() + ": " + copyError.message();
    return false;
}

bool StagedFiles::flush(std::string& error) {
    for (const auto& area : areas_) {
        if (flushVolume(area.folder) != kErrorSuccess) {
            error = "the volume of " + area.folder.string() + " could not be flushed";
            return false;
        }
    }
    return true;
}

bool StagedFiles::publish(const std::vector<fs::path>& folders, std::string& error) {
    publishing_ = true;
    for (const auto& folder : folders) {
        if (::mkdir(folder.c_str(), 0755) == 0) {
            madeFolders_.push_back(folder);
            continue;
        }
        struct stat facts {};
        const int failure = errno;
        if (failure != EEXIST || ::stat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
            error = describe(folder, failure == EEXIST ? ENOTDIR : failure);
            rollback();
            return false;
        }
    }
    // A folder at a file's place would stop the renames halfway: refused before the first.
    // A folder this publish has just made holds nothing yet: its files are not looked up.
    const std::set<fs::path> made(madeFolders_.begin(), madeFolders_.end());
    std::vector<bool> occupied(entries_.size(), false);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (made.count(entries_[i].target.parent_path()) != 0) continue;
        struct stat facts {};
        occupied[i] = ::lstat(entries_[i].target.c_str(), &facts) == 0;
        if (occupied[i] && S_ISDIR(facts.st_mode)) {
            error = describe(entries_[i].target, EISDIR);
            rollback();
            return false;
        }
    }
    // Two staged files for one target: the second finds the first there.
    std::unordered_set<std::string> targets;
    bool replaces = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        occupied[i] = !targets.insert(entries_[i].target.native()).second || occupied[i];
        replaces = replaces || occupied[i];
    }
    // What a rename replaces is gone from its name at once: the new bytes must be durable first.
    if (replaces && !flush(error)) {
        rollback();
        return false;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = entries_[i];
        if (occupied[i]) {
            // What is there stays reachable until commit: a second name of it (or, where the
            // volume refuses links, the entry itself moved aside).
            entry.kept = newName(entry.area);
            if (::link(entry.target.c_str(), entry.kept.c_str()) != 0 && ::rename(entry.target.c_str(), entry.kept.c_str()) != 0) {
                error = describe(entry.target, errno);
                entry.kept.clear();
                rollback();
                return false;
            }
        }
        if (::rename(entry.staged.c_str(), entry.target.c_str()) != 0) {
            error = describe(entry.target, errno);
            rollback();
            return false;
        }
        entry.published = true;
    }
    if (!flush(error)) {
        rollback();
        return false;
    }
    return true;
}

void StagedFiles::rollback() {
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (!entry->kept.empty()) {
            // Back under its name: over the published file, or where it was moved from.
            if (entry->published || !entryExists(entry->target)) ::rename(entry->kept.c_str(), entry->target.c_str());
        } else if (entry->published) {
            ::unlink(entry->target.c_str());
        }
        entry->published = false;
        entry->kept.clear();
    }
    for (auto folder = madeFolders_.rbegin(); folder != madeFolders_.rend(); ++folder) ::rmdir(folder->c_str());
    madeFolders_.clear();
    publishing_ = false;
}

void StagedFiles::commit() { publishing_ = false; }

}  // namespace platform::detail
