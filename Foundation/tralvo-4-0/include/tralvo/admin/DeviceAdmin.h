// DeviceAdmin.h — the administration interface of a trace device.
//
// Callers reach a device only through this interface; the library's device object implements
// it. The operations keep their order: clients built against one version of the library call
// them by position.
#pragma once

#include <tralvo/ActivationConfig.h>
#include <tralvo/Config.h>
#include <tralvo/EventInfo.h>
#include <tralvo/TralvoExport.h>
#include <tralvo/admin/Action.h>
#include <tralvo/admin/DevInfo.h>
#include <tralvo/admin/DeviceId.h>
#include <tralvo/admin/DeviceInfo.h>
#include <tralvo/admin/Predicate.h>
#include <tralvo/admin/State.h>
#include <tralvo/simpletime/Duration.h>

#include <iosfwd>
#include <string>

namespace Tralvo400::Admin {

class TRALVO_API DeviceAdmin {
public:
    virtual ~DeviceAdmin();
    virtual DeviceId device_id() const = 0;
    virtual std::string name() const = 0;
    virtual std::string language() const = 0;
    /// Replaces device info and configuration.
    virtual void state(const State& state) = 0;
    virtual State state() const = 0;
    virtual void device_info(const DeviceInfo& info) = 0;
    virtual DeviceInfo device_info() const = 0;
    virtual void config(const Config& config) = 0;
    virtual Config config() const = 0;
    /// Whether the configuration file is re-read periodically.
    virtual void pullable(bool on) = 0;
    virtual bool pullable() const = 0;
    virtual void period(const SimpleTime400::Duration& period) = 0;
    virtual SimpleTime400::Duration period() const = 0;
    virtual void configfile(const std::string& path) = 0;
    virtual std::string configfile() const = 0;
    virtual bool is_valid() const = 0;
    /// Re-reads the configuration now.
    virtual void update() = 0;
    virtual void logext(const std::string& extension) = 0;
    virtual std::string logext() const = 0;
    virtual void logdir(const std::string& folder) = 0;
    virtual std::string logdir() const = 0;
    /// Whether the event passes this device's filters.
    virtual bool would_trace(const EventInfo& event, const DevInfo& devInfo) const = 0;
    virtual void predicate(const Predicate& predicate) = 0;
    virtual Predicate predicate() const = 0;
    virtual void action(const Action& action) = 0;
    virtual Action action() const = 0;
    virtual bool has_default_logdir() const = 0;
    virtual bool has_default_configfile() const = 0;
    virtual bool parse(std::istream& in) = 0;
    virtual bool eval(const std::string& text) = 0;
    virtual bool load() = 0;
    virtual bool load(const std::string& file) = 0;
    virtual void configdir(const std::string& folder) = 0;
    virtual void validate(bool valid) = 0;
    virtual void traceSeverity(QuenexTraceLevel level) = 0;
    virtual void logSeverity(QuenexLogLevel level) = 0;
    virtual void size(unsigned kB) = 0;
    virtual void keep_num(int n) = 0;
    virtual void keep(bool on) = 0;
    virtual void log_level(LogLevel level) = 0;
    /// The current state in State's print form.
    virtual std::ostream& print(std::ostream& os) const;
};

}  // namespace Tralvo400::Admin
