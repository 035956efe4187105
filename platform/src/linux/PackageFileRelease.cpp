// PackageFileRelease.cpp — Linux: finds the stdio streams libmsi left on a package file through
// glibc's list of open streams (the exported _IO_list_all and its lock) and closes them.
#include "PackageFileRelease.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// glibc's list of every stdio stream, with the lock that guards it (exported since 2.2.5; the
// FILE part of each entry comes first, and `_chain` links them).
extern "C" {
extern FILE* _IO_list_all;
void _IO_list_lock(void);
void _IO_list_unlock(void);
}

namespace platform::detail {
namespace {

std::set<int> openDescriptors() {
    std::set<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            char* end = nullptr;
            const long number = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && number != own) open.insert(static_cast<int>(number));
        }
        ::closedir(folder);
    }
    return open;
}

}  // namespace

PackageFileRelease::PackageFileRelease(const std::filesystem::path& packageFile) {
    struct stat facts {};
    if (::stat(packageFile.c_str(), &facts) != 0) return;
    device_ = facts.st_dev;
    inode_ = facts.st_ino;
    known_ = true;
    openBefore_ = openDescriptors();
}

PackageFileRelease::~PackageFileRelease() {
    if (!known_) return;
    std::set<int> left;
    for (const int descriptor : openDescriptors()) {
        struct stat facts {};
        if (openBefore_.count(descriptor) == 0 && ::fstat(descriptor, &facts) == 0 && facts.st_dev == device_ &&
            facts.st_ino == inode_)
            left.insert(descriptor);
    }
    if (left.empty()) return;
    std::vector<FILE*> streams;
    _IO_list_lock();
    for (FILE* stream = _IO_list_all; stream != nullptr; stream = stream->_chain)
        if (left.count(stream->_fileno) != 0) streams.push_back(stream);
    _IO_list_unlock();
    // fclose takes the list's lock itself.
    for (FILE* stream : streams) std::fclose(stream);
}

}  // namespace platform::detail
