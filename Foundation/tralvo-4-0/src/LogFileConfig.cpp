// LogFileConfig.cpp — log file settings with their clamps.
#include <tralvo/Debug.h>
#include <tralvo/LogFileConfig.h>
#include <tralvo/Settings.h>

#include "Echo.h"
#include "SettingsReader.h"

#include <cstring>

namespace Tralvo400 {
LogFileConfig::LogFileConfig() {
    Echo::store_cut(logext_, defaults().log_extension);
    // The default folder is chosen to fit (Settings.cpp); a user profile path so long that
    // its log folder does not is cut, with a warning there.
    Echo::store_cut(logdir_, defaults().log_folder);
}

void LogFileConfig::size(std::uint32_t kB) {
    if (!Debug::is_test_freevars()) kB = kB == 0 ? 1 : kB > 1000000 ? 1000000 : kB;
    size_ = kB;
}

void LogFileConfig::logext(const std::string& text) {
    Echo::store_cut(logext_, text.empty() ? defaults().log_extension : known_log_extension(text));
}

bool LogFileConfig::logdir(const std::string& folder) {
    const std::string& chosen = folder.empty() ? defaults().log_folder : folder;
    if (chosen.size() > kMaxLogFolderBytes) {
        Echo::warning("log folder '" + chosen + "' is longer than 127 bytes and is not used; the log folder stays '" +
                      logdir_ + "'");
        return false;
    }
    Echo::store_cut(logdir_, chosen);
    return true;
}

bool LogFileConfig::operator==(const LogFileConfig& other) const {
    return size_ == other.size_ && keepNum_ == other.keepNum_ && flags_ == other.flags_ &&
           std::strcmp(logext_, other.logext_) == 0 && std::strcmp(logdir_, other.logdir_) == 0;
}

}  // namespace Tralvo400
