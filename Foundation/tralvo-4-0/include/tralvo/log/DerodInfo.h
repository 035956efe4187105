// DerodInfo.h — a device's log settings and its current log file.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/DeviceId.h>
#include <tralvo/log/LogExt.h>

#include <memory>
#include <string>

namespace Tralvo400 {

class Config;
class LogFile;

class TRALVO_API DerodInfo {
public:
    DerodInfo(Admin::DeviceId id, std::string name);
    ~DerodInfo();
    DerodInfo(const DerodInfo&) = delete;
    DerodInfo& operator=(const DerodInfo&) = delete;

    /// Takes over the log folder, extension and append flag of `config`, replaces the log file
    /// by a new one of the extension's kind (the old one is deleted), records the three as the
    /// previous values and returns the append flag.
    bool reset_log(const Config& config);
    /// reset_log() when the extension, folder or append flag of `config` differ from the
    /// previous values; true when it did. Other settings (size, keep_num, ...) keep the file.
    bool reset_log_if_needed(const Config& config);

    const std::string& configfile() const { return configfile_; }
    void configfile(const std::string& path) { configfile_ = path; }

    Admin::DeviceId id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::string& logdir() const { return logdir_; }
    const LogExt& logext() const { return logext_; }
    bool append() const { return append_; }
    LogFile* log_file() const { return file_.get(); }

    /// Settings without a configuration; used by the namers' tests and by devices being set up.
    void set(const std::string& logdir, const std::string& logext, bool append);

private:
    Admin::DeviceId id_;
    std::string name_;
    std::string configfile_;
    std::string previousLogext_ = "Uninitialized_DerodInfo.PreviousLogext";
    std::string previousLogdir_ = "Uninitialized_DerodInfo.PreviousLogdir";
    bool previousAppend_ = false;
    std::string logdir_;
    LogExt logext_;
    bool append_ = false;
    std::unique_ptr<LogFile> file_;
};

}  // namespace Tralvo400
