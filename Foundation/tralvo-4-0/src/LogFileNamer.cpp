/*
 * Chooses how a device's output is named and supplies what file namers share: the folder, the name
 * stem and the check that a path is their own. The log folder setting decides first between
 * console and file, then the append flag picks the kind of file namer.
 */
#include <tralvo/log/AppendingLogFileNamer.h>
#include <tralvo/log/BaseLogFileNamer.h>
#include <tralvo/log/LogFileNamer.h>
#include <tralvo/log/StdLogFileNamer.h>
#include <tralvo/log/UniqueLogFileNamer.h>

#include <tralvo/Debug.h>
#include <tralvo/Settings.h>
#include <tralvo/log/DerodInfo.h>
#include <tralvo/vevador/Pathname.h>

namespace Tralvo400 {

LogFileNamer::~LogFileNamer() = default;
StdLogFileNamer::~StdLogFileNamer() = default;

// By default no file is owned, so pruning leaves every file alone unless a namer overrides this.
bool LogFileNamer::owns(const std::string&) const { return false; }

std::unique_ptr<LogFileNamer> LogFileNamer::make(const DerodInfo& info, bool alternative) {
    if (info.logdir() == "-" || info.logdir() == "--") return std::make_unique<StdLogFileNamer>(info.logdir() == "--");
    std::optional<std::string> folder;
    if (alternative) folder = environment().user_log_folder;
    if (info.append()) return std::make_unique<AppendingLogFileNamer>(info, folder);
    return std::make_unique<UniqueLogFileNamer>(info, folder);
}

BaseLogFileNamer::BaseLogFileNamer(const DerodInfo& info, std::optional<std::string> fixedFolder)
    : info_(info), fixedFolder_(std::move(fixedFolder)) {
    std::string stem;
    // A device with id 1 and name "dev" has the stem "dev"; with another id in process "app" it is
    // "app_dev".
    if (info.id().value() != 1) stem = environment().process_name + "_";
    stem += info.name();
    if (Debug::is_tag_files()) stem += "_cxx";
    stem_ = file_safe(stem);
}

BaseLogFileNamer::~BaseLogFileNamer() = default;

const std::string& BaseLogFileNamer::folder() const { return fixedFolder_ ? *fixedFolder_ : info_.logdir(); }

std::string BaseLogFileNamer::in_folder(const std::string& name) const {
    return VEVador400::Portable::Pathname(VEVador400::Portable::Pathname(folder()), name).as_file();
}

std::string BaseLogFileNamer::own_name(const std::string& path) const {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= path.size()) return {};
    std::string name = path.substr(cut + 1);
    // Building the path again and comparing accepts only a file directly in this folder, spelled
    // the same way.
    return in_folder(name) == path ? name : std::string();
}

}  // namespace Tralvo400
