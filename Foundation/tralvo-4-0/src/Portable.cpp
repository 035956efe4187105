// Portable.cpp — files, folders and the environment through the platform layer.
#include <tralvo/vevador/Portable.h>

#include <platform/Environment.h>
#include <platform/HostPath.h>
#include <platform/Utf8.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace VEVador400::Portable {

// The link itself is examined, not its target, so a link to a directory can be removed while a
// real directory is refused, even an empty one that fs::remove would delete. A missing path also
// gives false.
bool unlink(const std::string& path) {
    std::error_code ec;
    const fs::path host = platform::toHostPath(std::string_view(path));
    if (fs::is_directory(fs::symlink_status(host, ec))) return false;
    return fs::remove(host, ec) && !ec;
}

// Creates one level only; a missing parent or an existing directory gives false.
bool mkdir(const std::string& path) {
    std::error_code ec;
    return fs::create_directory(platform::toHostPath(std::string_view(path)), ec) && !ec;
}

bool copy_file(const std::string& from, const std::string& to) {
    std::error_code ec;
    const fs::path source = platform::toHostPath(std::string_view(from));
    const fs::path target = platform::toHostPath(std::string_view(to));
    // With copy_options::none an existing target is an error, so nothing is overwritten.
    return fs::copy_file(source, target, fs::copy_options::none, ec) && !ec;
}

bool exists_file(const std::string& path) {
    std::ifstream in(platform::toHostPath(std::string_view(path)), std::ios::binary);
    return in.is_open();
}

std::vector<std::string> list_files(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(platform::toHostPath(std::string_view(directory)), ec);
    if (ec) return names;
    // directory_iterator skips these two entries, so they are added by hand. An empty vector
    // therefore means the directory could not be opened, while an empty directory gives two names.
    names = {".", ".."};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

// An unset variable leaves `value` as the caller filled it, which makes it the default.
std::string& getenv(const std::string& name, std::string& value) {
    if (auto found = platform::getEnvironmentVariable(platform::fromUtf8(name))) value = platform::toUtf8(*found);
    return value;
}

std::string getenv(const std::string& name, const char* defaultValue) {
    std::string value = defaultValue ? defaultValue : "";
    return getenv(name, value);
}

// The leading :: is needed, since a plain getpid() would call this function again without end.
int getpid() { return static_cast<int>(::getpid()); }

int vsnprintf(char* buffer, std::size_t size, const char* format, va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}

}  // namespace VEVador400::Portable
