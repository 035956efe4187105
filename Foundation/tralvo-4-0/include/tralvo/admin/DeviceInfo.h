// DeviceInfo.h — who a device is and where its configuration lies.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/DeviceId.h>
#include <tralvo/simpletime/Duration.h>

#include <iosfwd>
#include <string>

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

    /// The commented "// device_info" block of eight lines, the last without a line break.
    void print(std::ostream& os) const;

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
