/*
 * Holds one log file opened for appending, which can be closed and reopened under the same path
 * between records. When opening fails, the missing parent folders are made and the open is tried
 * once more.
 */
#include "LogFileOutput.h"

#include "Echo.h"

#include <tralvo/vevador/Pathname.h>
#include <tralvo/vevador/Portable.h>

#include <platform/HostPath.h>

#include <filesystem>
#include <vector>

namespace Tralvo400 {

namespace {

bool folder_exists(const std::string& folder) {
    std::error_code ec;
    // With the error code overload a failed query yields false instead of throwing.
    return std::filesystem::is_directory(platform::toHostPath(std::string_view(folder)), ec);
}

/// Makes the missing folders above `path`, outermost first; stops at an empty folder name.
void make_parent_folders(const std::string& path) {
    std::vector<std::string> missing;
    for (VEVador400::Portable::Pathname folder = VEVador400::Portable::Pathname(path).dirname();;
         folder = folder.dirname()) {
        const std::string text = folder.as_file();
        if (text.empty() || folder_exists(text)) break;
        missing.push_back(text);
        if (missing.size() > 256) break;  // a path cannot be deeper than this
    }
    // For a/b/c.log with neither folder present, the list holds a/b, then a; walking it backwards
    // makes a first. After a failure the deeper folders cannot be made either.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!VEVador400::Portable::mkdir(*it)) break;
}

}  // namespace

LogFileOutput::~LogFileOutput() { close(); }

std::FILE* LogFileOutput::open_file() const {
    // Mode "a" creates a missing file and keeps the content of an existing one.
    return std::fopen(platform::toHostPath(std::string_view(path_)).c_str(), "a");
}

bool LogFileOutput::open(const std::string& path) {
    close();
    path_ = path;
    if (path_.empty()) return false;
    file_ = open_file();
    if (file_ == nullptr) {
        make_parent_folders(path_);
        file_ = open_file();
    }
    return file_ != nullptr;
}

bool LogFileOutput::reopen() {
    // A file that is still open counts as success, while an empty path fails without a warning.
    if (path_.empty() || file_ != nullptr) return file_ != nullptr;
    file_ = open_file();
    if (file_ == nullptr) {
        make_parent_folders(path_);
        file_ = open_file();
    }
    if (file_ == nullptr) {
        Echo::warning("could not re-open output log file '" + path_ + "'");
        return false;
    }
    std::fseek(file_, 0, SEEK_END);
    return true;
}

void LogFileOutput::close() {
    if (file_ != nullptr) std::fclose(file_);
    // Cleared so that a second close(), such as the destructor's, does not close the same handle
    // twice.
    file_ = nullptr;
}

long LogFileOutput::position() const { return file_ != nullptr ? std::ftell(file_) : -1; }

}  // namespace Tralvo400
