// RunningPrograms.cpp — the process list read from /proc.
#include <platform/RunningPrograms.h>

#include <platform/HostPath.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <string>

namespace platform {

bool isProgramRunning(std::wstring_view windowsPath) {
    const std::filesystem::path program = toHostPath(windowsPath);
    struct stat target {};
    if (::stat(program.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;

    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) return false;
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        // stat follows the link to the file the process runs; it fails for a zombie, a process
        // that has just ended and one this process may not inspect.
        struct stat running {};
        if (::stat(("/proc/" + name + "/exe").c_str(), &running) != 0) continue;
        if (running.st_dev == target.st_dev && running.st_ino == target.st_ino) return true;
    }
    return false;
}

}  // namespace platform
