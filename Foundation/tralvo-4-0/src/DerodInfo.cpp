#include <tralvo/log/DerodInfo.h>

#include "Echo.h"

#include <tralvo/Config.h>
#include <tralvo/Settings.h>
#include <tralvo/log/LogFactory.h>
#include <tralvo/log/LogFile.h>

namespace Tralvo400 {

DerodInfo::DerodInfo(Admin::DeviceId id, std::string name) : id_(id), name_(std::move(name)) {}

DerodInfo::~DerodInfo() = default;

void DerodInfo::set(const std::string& logdir, const std::string& logext, bool append) {
    logdir_ = logdir;
    logext_ = LogExt(logext);
    append_ = append;
}

bool DerodInfo::reset_log(const Config& config) {
    TRALVO_ECHO("DerodInfo::reset_log (const Config & config)");
    const std::string folder = config.logfile.logdir();
    // Files are named by the kind that writes them: an extension without a writer of its own
    // gets the default kind's files and name.
    const std::shared_ptr<LogFactory> kind = LogKinds::lookup(config.logfile.logext());
    set(folder.empty() ? defaults().log_folder : folder, kind ? kind->extension() : config.logfile.logext(),
        config.logfile.append());
    file_.reset();  // the old writer closes its file before the new one opens another
    file_ = logext_.create(*this);
    previousLogext_ = config.logfile.logext();
    previousLogdir_ = logdir_;
    previousAppend_ = append_;
    TRALVO_ECHO("DerodInfo::reset_log: logdir='" << logdir_ << "'logext='" << logext_.text()
                                                << "'append=" << (append_ ? "true" : "false"));
    return append_;
}

bool DerodInfo::reset_log_if_needed(const Config& config) {
    const std::string folder = config.logfile.logdir();
    const bool changed = config.logfile.logext() != previousLogext_ ||
                         (folder.empty() ? defaults().log_folder : folder) != previousLogdir_ ||
                         config.logfile.append() != previousAppend_;
    if (changed) reset_log(config);
    return changed;
}

}  // namespace Tralvo400
