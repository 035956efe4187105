// DeviceInfo.cpp — a device's description, its defaults and its printed block.
#include <tralvo/Config.h>
#include <tralvo/Settings.h>
#include <tralvo/admin/DeviceInfo.h>

#include <cmath>
#include <tralvo/vevador/Pathname.h>

#include "Echo.h"

#include <platform/HostPath.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <ostream>
#include <sstream>

namespace Tralvo400::Admin {

DeviceInfo::DeviceInfo()
    : configfile_(defaults().config_file),
      name_(defaults().device_name),
      pullable_(environment().pullable),
      period_(environment().period) {}

void DeviceInfo::name(const std::string& name) { name_ = name.empty() ? defaults().device_name : name; }

// Clamps to the range from zero to one hour: minus 5 seconds becomes 0 and 2 hours become 1 hour.
void DeviceInfo::period(const SimpleTime400::Duration& period) {
    using SimpleTime400::Duration;
    period_ = period < Duration::Zero ? Duration::Zero : period > Duration::Hour ? Duration::Hour : period;
}

// Control characters in the names are escaped, so each value stays on its own comment line. The
// period is floored to whole seconds, so 1500 ms prints as 1. No newline follows the last line;
// callers add their own.
void DeviceInfo::print(std::ostream& os) const {
    const Environment& env = environment();
    os << "// device_info\n"
       << "// ___________\n"
       << "// process    .pid       = " << Echo::escaped(env.process_name) << '.' << env.process_id << '\n'
       << "// main_device_name      = " << Echo::escaped(defaults().device_name) << '\n'
       << "// device_name.device_id = " << Echo::escaped(name_) << '.' << id_ << '\n'
       << "// pullable              = " << (pullable_ ? "true" : "false") << '\n'
       << "// configfile            = " << Echo::escaped(configfile_) << '\n'
       << "// period_s              = "
       << static_cast<long long>(std::floor(period_ / SimpleTime400::Duration::Second));
}

std::ostream& operator<<(std::ostream& os, const DeviceInfo& info) {
    info.print(os);
    return os;
}



namespace {

std::atomic<DeviceInfo::Parser> theParser{nullptr};
// Shared by all descriptions: it advances whenever parse_from() replaces a configuration,
// whichever device that belongs to.
std::atomic<std::uint32_t> theGeneration{0};

std::string default_file_in(const std::string& folder) {
    const std::string dir = folder.empty() ? defaults().config_folder : folder;
    return VEVador400::Portable::Pathname(VEVador400::Portable::Pathname(dir),
                                          file_safe(environment().process_name) + "_trace.ini")
        .as_file();
}

}  // namespace

void DeviceInfo::set_parser(Parser parser) { theParser.store(parser); }
std::uint32_t DeviceInfo::generation() { return theGeneration.load(); }

void DeviceInfo::configfile(const std::string& path) {
    configfile_ = path.empty() ? defaults().config_file : path;
}

void DeviceInfo::configdir(const std::string& folder) { configfile_ = default_file_in(folder); }

// Text handed in directly, also through eval(), may run commands; load() instead decides by the
// file's mode.
bool DeviceInfo::parse(Config& config, std::istream& in) const { return parse_from(config, in, true); }

bool DeviceInfo::parse_from(Config& config, std::istream& in, bool mayRunCommands) const {
    // good() is also false once the end-of-file bit is set, so a stream that was already read to
    // its end is rejected here.
    if (!in.good()) {
        Echo::error("input corrupted while parsing device " + name_ + " config");
        return false;
    }
    // Printing a whole configuration is costly, so the text is built only while echo is on.
    if (Echo::echo_flag()) {
        std::ostringstream before;
        config.print(before);
        TRALVO_ECHO("____________ with device_info ____________\n" << before.str());
    }
    // The parser works on a copy, so a failure halfway through leaves the caller's configuration
    // untouched.
    Config copy = config;
    // Loaded once, so the null test and the call use the same pointer even if set_parser() runs in
    // between. Without a parser every parse fails.
    const Parser parser = theParser.load();
    if (parser == nullptr || !parser(*this, copy, in, mayRunCommands)) {
        Echo::warning("failed to parse device " + name_ + " config");
        return false;
    }
    config = copy;
    theGeneration.fetch_add(1);
    if (Echo::echo_flag()) {
        std::ostringstream after;
        config.print(after);
        TRALVO_ECHO(after.str() << "\n__________________________________________");
    }
    in >> std::ws;
    // By now the configuration is replaced and the generation advanced, so false for leftover
    // input does not mean that nothing changed. Trailing white space is no leftover, because
    // skipping it reaches the end of the stream.
    if (!in.eof()) {
        Echo::warning("input left while parsing device " + name_ + " config");
        return false;
    }
    return true;
}

bool DeviceInfo::eval(Config& config, const std::string& text) const {
    std::istringstream in(text);
    return parse(config, in);
}

bool DeviceInfo::load(Config& config, const std::string& file) const {
    Echo::info("parsing device " + name_ + " config file '" + file + "'");
    const std::string host = platform::toHostPath(std::string_view(file)).string();
    std::ifstream in(host);
    if (!in.is_open()) {
        Echo::warning("could not open device " + name_ + " config file '" + file + "'");
        return false;
    }
    // A file that others may change never runs commands or loads libraries.
    struct stat st {};
    // A group or other write bit gives false, and so does a failing stat: mode 0644 passes, 0664
    // does not.
    const bool trusted = ::stat(host.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!parse_from(config, in, trusted)) {
        Echo::warning("could not parse device " + name_ + " config file '" + file + "'");
        return false;
    }
    Echo::info("parsed device " + name_ + " config file '" + file + "'");
    return true;
}

}  // namespace Tralvo400::Admin
