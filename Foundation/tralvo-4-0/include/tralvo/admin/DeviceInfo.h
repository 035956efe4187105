// DeviceInfo.h — who a device is and where its configuration lies.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/DeviceId.h>
#include <tralvo/simpletime/Duration.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Tralvo400 {
class Config;
}

namespace Tralvo400::Admin {

class TRALVO_API DeviceInfo {
public:
    /// Id 0, the library's default device name, language "Cxx", the library's defaults for
    /// pullable and period, and the library's default configuration file.
    DeviceInfo();

    /// An empty name stands for the library's default device name.
    void name(const std::string& name);
    void language(const std::string& language) { language_ = language; }
    /// Clamped into [Zero, Hour].
    void period(const SimpleTime400::Duration& period);
    void id(DeviceId id) { id_ = id; }
    void pullable(bool on) { pullable_ = on; }

    DeviceId id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::string& language() const { return language_; }
    bool pullable() const { return pullable_; }
    const SimpleTime400::Duration& period() const { return period_; }
    const std::string& configfile() const { return configfile_; }
    /// Stores the path; an empty one stands for the configuration file the settings name, else
    /// "<process>_trace.ini" in the configuration folder.
    void configfile(const std::string& path);
    /// The default file name in `folder` (the configuration folder when it is empty).
    void configdir(const std::string& folder);

    /// Reads a configuration script into `config`, all or nothing: the script works on a copy
    /// that replaces `config` only when the whole script parses. Text left after a complete
    /// configuration keeps the parsed settings and answers false.
    bool parse(Config& config, std::istream& in) const;
    bool eval(Config& config, const std::string& text) const;
    /// parse() of the file's text; false (and `config` unchanged) when it does not open.
    bool load(Config& config, const std::string& file) const;
    bool load(Config& config) const { return load(config, configfile_); }

    /// The configuration language: reads one script from `in` into `config`; false on any
    /// error. `mayRunCommands` is false for a script from a file that others may change (group-
    /// or world-writable): its `system` and `load` statements never act. The language layer
    /// installs it; without one no script parses.
    using Parser = bool (*)(const DeviceInfo& info, Config& config, std::istream& in, bool mayRunCommands);
    static void set_parser(Parser parser);
    /// Counts the successful parses of the process.
    static std::uint32_t generation();

    /// The commented "// device_info" block of eight lines, the last without a line break.
    void print(std::ostream& os) const;

private:
    bool parse_from(Config& config, std::istream& in, bool mayRunCommands) const;

protected:
    // Filled by the configuration-file setters of the device layer.
    std::string configfile_;

private:
    DeviceId id_;
    std::string name_;
    std::string language_ = "Cxx";
    bool pullable_;
    SimpleTime400::Duration period_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const DeviceInfo& info);

}  // namespace Tralvo400::Admin
