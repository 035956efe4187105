// ModuleFolder.cpp — the folder of a loaded library, from the dynamic loader's records.
#include <platform/ModuleFolder.h>

#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

namespace platform {

namespace {

// The file mapped at `address`, as the kernel names it (always absolute), or empty.
std::filesystem::path mappedFileAt(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &start, &end) != 2) continue;
        if (at < start || at >= end) continue;
        const auto slash = line.find('/');
        return slash == std::string::npos ? std::filesystem::path() : std::filesystem::path(line.substr(slash));
    }
    return {};
}

}  // namespace

std::filesystem::path moduleFolderOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return {};
    std::filesystem::path file(info.dli_fname);
    // The loader records the name the file was opened under. A relative name was relative to
    // the working folder of that moment, which may have changed since: the kernel's name of
    // the mapping is asked instead, never today's working folder.
    if (!file.is_absolute()) file = mappedFileAt(address);
    if (file.empty() || !file.is_absolute()) return {};
    return file.parent_path();
}

}  // namespace platform
