// PackageFileRelease.h — closes the stream libmsi leaves open on a package file.
//
// libmsi (Debian's 0.101) reads a package through a C stdio stream that it never releases: the
// database object goes, the stream and its descriptor stay for the life of the process. An
// install of thousands of products in one process would run out of descriptors partway, and
// every flush of all streams (fflush(NULL), as the action agent does after each action) walks
// one more stream per package opened.
//
// A PackageFileRelease is made before the package is opened and destroyed after every object
// of the package is gone. It then closes (fclose) each stdio stream whose descriptor names the
// package's file and was not open when it was made. Only streams found in the C library's list
// are closed, so a descriptor that no stream owns is never touched. Another thread of the
// process opening the same file through stdio meanwhile would lose its stream: the Windows
// Installer operations that use it run one at a time under "Global\_MSIExecute".
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <set>

namespace platform::detail {

class PackageFileRelease {
public:
    /// Notes the descriptors open now; `packageFile` is the host path the package is opened at.
    explicit PackageFileRelease(const std::filesystem::path& packageFile);
    /// Closes the streams left open on the package file since construction.
    ~PackageFileRelease();
    PackageFileRelease(const PackageFileRelease&) = delete;
    PackageFileRelease& operator=(const PackageFileRelease&) = delete;

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool known_ = false;  // the file was there to be identified
    std::set<int> openBefore_;
};

}  // namespace platform::detail
