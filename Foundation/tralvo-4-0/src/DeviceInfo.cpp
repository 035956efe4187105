// DeviceInfo.cpp — a device's description, its defaults and its printed block.
#include <tralvo/Settings.h>
#include <tralvo/admin/DeviceInfo.h>

#include "Echo.h"

#include <ostream>

namespace Tralvo400::Admin {

DeviceInfo::DeviceInfo()
    : configfile_(defaults().config_file),
      name_(defaults().device_name),
      pullable_(environment().pullable),
      period_(environment().period) {}

void DeviceInfo::name(const std::string& name) { name_ = name.empty() ? defaults().device_name : name; }

void DeviceInfo::period(const SimpleTime400::Duration& period) {
    using SimpleTime400::Duration;
    period_ = period < Duration::Zero ? Duration::Zero : period > Duration::Hour ? Duration::Hour : period;
}

void DeviceInfo::print(std::ostream& os) const {
    const Environment& env = environment();
    os << "// device_info\n"
       << "// ___________\n"
       << "// process    .pid       = " << Echo::escaped(env.process_name) << '.' << env.process_id << '\n'
       << "// main_device_name      = " << Echo::escaped(defaults().device_name) << '\n'
       << "// device_name.device_id = " << Echo::escaped(name_) << '.' << id_ << '\n'
       << "// pullable              = " << (pullable_ ? "true" : "false") << '\n'
       << "// configfile            = " << Echo::escaped(configfile_) << '\n'
       << "// period_s              = " << period_ / SimpleTime400::Duration::Second;
}

std::ostream& operator<<(std::ostream& os, const DeviceInfo& info) {
    info.print(os);
    return os;
}

}  // namespace Tralvo400::Admin
