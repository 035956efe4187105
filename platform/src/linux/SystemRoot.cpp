// SystemRoot.cpp — Linux: the system root from ZAVREL_SYSTEM_ROOT or the user's data folder.
#include <platform/SystemRoot.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::filesystem::path systemRoot() {
    if (const char* root = std::getenv(kSystemRootVariable); root != nullptr && *root != '\0') {
        return std::filesystem::path(root);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr) home = pw->pw_dir;
    }
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local/share/zavrel/system";
}

}  // namespace platform
