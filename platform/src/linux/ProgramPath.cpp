// ProgramPath.cpp — Linux: the running program's file from /proc/self/exe.
#include <platform/HostPath.h>
#include <platform/ProgramPath.h>

#include <filesystem>
#include <system_error>

namespace platform {

std::wstring runningProgramPath() {
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || file.empty()) return {};
    return toWindowsPath(file);
}

}  // namespace platform
