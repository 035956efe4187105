// ProgramSearch.h — finding the host program of a Windows program text, and the attribute
// holders of one posix_spawn call. Internal to the platform layer; shared by the children of
// Process.h and SharedProcess.h.
#pragma once

#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include "ChildSpawn.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <vector>

namespace platform::detail {

inline bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The names tried for one program text, in order: as given (or with ".exe" when it has no
// extension), then without the ".exe" the Windows name carries.
inline std::vector<std::wstring> candidateNames(const std::wstring& name) {
    if (hasExeExtension(name)) return {name, name.substr(0, name.size() - 4)};
    const auto lastSeparator = name.find_last_of(L"\\/");
    const auto dot = name.find_last_of(L'.');
    const bool hasExtension = dot != std::wstring::npos && (lastSeparator == std::wstring::npos || dot > lastSeparator);
    if (hasExtension) return {name};
    return {name + L".exe", name};
}

inline std::optional<std::filesystem::path> selfFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return self.parent_path();
}

// The host program of a Windows program text: a text with a folder is mapped (HostPath.h);
// a bare name is looked for in the running program's folder, the current folder and the
// folders of PATH.
inline std::optional<std::filesystem::path> resolveProgram(const std::wstring& program) {
    namespace fs = std::filesystem;
    const bool hasFolder = program.find_first_of(L"\\/:") != std::wstring::npos;
    if (hasFolder) {
        for (const auto& name : candidateNames(program)) {
            fs::path host = toHostPath(name);
            if (isRegularFile(host)) return host;
        }
        return std::nullopt;
    }
    std::vector<fs::path> folders;
    if (auto folder = selfFolder()) folders.push_back(*folder);
    std::error_code ec;
    if (fs::path current = fs::current_path(ec); !ec) folders.push_back(current);
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        std::size_t begin = 0;
        while (begin <= list.size()) {
            const auto end = std::min(list.find(':', begin), list.size());
            if (end > begin) folders.emplace_back(list.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    const auto names = candidateNames(program);
    for (const auto& folder : folders) {
        for (const auto& name : names) {
            fs::path host = folder / toUtf8(name);
            if (isRegularFile(host)) return host;
        }
    }
    return std::nullopt;
}

// The attribute and file-action objects of one posix_spawn call, released with the holder.
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnAttributes() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

}  // namespace platform::detail
