// LogFileConfig.cpp — log file settings with their clamps.
#include <tralvo/Debug.h>
#include <tralvo/LogFileConfig.h>
#include <tralvo/Settings.h>

#include "Echo.h"
#include "SettingsReader.h"

#include <cstring>

namespace Tralvo400 {
namespace {

template <std::size_t N>
void store(char (&field)[N], const std::string& text) {
    const std::string cut = Echo::cut_utf8(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    std::memset(field + cut.size(), 0, N - cut.size());
}

}  // namespace

LogFileConfig::LogFileConfig() {
    store(logext_, defaults().log_extension);
    // The default folder is chosen to fit (Settings.cpp); a user profile path so long that
    // its log folder does not is cut, with a warning there.
    store(logdir_, defaults().log_folder);
}

void LogFileConfig::size(std::uint32_t kB) {
    if (!Debug::is_test_freevars()) kB = kB == 0 ? 1 : kB > 1000000 ? 1000000 : kB;
    size_ = kB;
}

void LogFileConfig::logext(const std::string& text) {
    store(logext_, text.empty() ? defaults().log_extension : known_log_extension(text));
}

bool LogFileConfig::logdir(const std::string& folder) {
    const std::string& chosen = folder.empty() ? defaults().log_folder : folder;
    if (chosen.size() > kMaxLogFolderBytes) {
        Echo::warning("log folder '" + chosen + "' is longer than 127 bytes and is not used; the log folder stays '" +
                      logdir_ + "'");
        return false;
    }
    store(logdir_, chosen);
    return true;
}

bool LogFileConfig::operator==(const LogFileConfig& other) const {
    return size_ == other.size_ && keepNum_ == other.keepNum_ && flags_ == other.flags_ &&
           std::strcmp(logext_, other.logext_) == 0 && std::strcmp(logdir_, other.logdir_) == 0;
}

}  // namespace Tralvo400
