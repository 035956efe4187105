// RunningPrograms.cpp — the process list read from /proc.
#include <platform/RunningPrograms.h>

#include <platform/HostPath.h>

#include "ChildSpawn.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <string>

namespace platform {

bool isProgramRunning(std::wstring_view windowsPath) {
    // The program file as a child start finds it: the file named, else, for a name ending in
    // ".exe", the host program without the extension.
    struct stat target {};
    const auto isProgramFile = [&target](std::wstring_view path) {
        return ::stat(toHostPath(path).c_str(), &target) == 0 && S_ISREG(target.st_mode);
    };
    if (!isProgramFile(windowsPath) &&
        !(detail::hasExeExtension(windowsPath) && isProgramFile(windowsPath.substr(0, windowsPath.size() - 4))))
        return false;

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
