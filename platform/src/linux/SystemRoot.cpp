// SystemRoot.cpp — Linux: the system root from ZAVREL_SYSTEM_ROOT or the user's data folder.
//
// The root is compared with host paths that come from the kernel (the current folder), which
// are absolute and free of symbolic links. A root named through a link or relatively would
// not match them, and a relative root would move with every change of folder; so each text
// the variable takes is resolved once, on first sight, to its absolute link-free form, and
// that form is kept for as long as the variable holds the same text.
#include <platform/SystemRoot.h>

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

std::filesystem::path namedRoot() {
    if (const char* root = std::getenv(kSystemRootVariable); root != nullptr && *root != '\0') {
        return std::filesystem::path(root);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr) home = pw->pw_dir;
    }
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local/share/zavrel/system";
}

// The absolute form with every existing link resolved; a part that does not exist yet is kept
// as written (it is created below the resolved part later).
std::filesystem::path resolved(const std::filesystem::path& named) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(named, ec);
    if (ec) return named.lexically_normal();
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) canonical = absolute;
    canonical = canonical.lexically_normal();
    // "/srv/root/" and "/srv/root" name one root; the kept form has no trailing separator.
    if (!canonical.has_filename() && canonical.has_relative_path()) canonical = canonical.parent_path();
    return canonical;
}

}  // namespace

std::filesystem::path systemRoot() {
    static std::mutex mutex;
    static std::string lastNamed;
    static std::filesystem::path lastResolved;
    std::filesystem::path named = namedRoot();
    const std::lock_guard<std::mutex> lock(mutex);
    if (lastResolved.empty() || named.native() != lastNamed) {
        lastResolved = resolved(named);
        lastNamed = named.native();
    }
    return lastResolved;
}

}  // namespace platform
