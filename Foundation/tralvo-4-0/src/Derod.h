// Derod.h — the library's log device (internal).
//
// A device owns its log file (through its DerodInfo), its settings (a description and a
// configuration pulled from the configuration file on a period), its filter and its action.
// Its record lock turns one trace call into one whole record: a Logger takes it before the
// record's header and releases it after the footer, so records of other threads wait; a trace
// made by the same thread while it writes a record of this device is dropped as a nested trace.
//
// Locks: the state lock before the configuration's mutex; the record lock before the
// configuration's mutex; the filter's and the notifier's locks inside these, for one call. The
// log file is replaced only under the record lock: a changed log folder, extension or append
// flag takes effect at the next record's header, never under a record another thread writes.
#pragma once

#include "DerodLog.h"
#include "LoggerInfo.h"
#include "Notify.h"

#include <tralvo/admin/DerodBase.h>
#include <tralvo/admin/Device.h>
#include <tralvo/log/DerodInfo.h>
#include <tralvo/vevador/Native.h>
#include <tralvo/vevador/Pullable.h>

#include <atomic>
#include <mutex>

namespace Tralvo400 {

namespace Context {
class Data;
}

/// A device's configuration: pulled from its configuration file when the period has passed.
class EditableConfig : public VEVador400::MT::Pullable<Config> {
public:
    EditableConfig(const Admin::State& state);
    /// The description the pull reads the file of; change only inside locked().
    Admin::DeviceInfo& snap() { return snap_; }

protected:
    bool pull(Config& value) override;

private:
    Admin::DeviceInfo snap_;
};

class Derod : public Admin::DerodBase {
public:
    Derod(const Admin::State& state, Admin::Device* owner);
    ~Derod() override;

    /// The maker that Device(State) uses.
    static Admin::DerodBase* make(const Admin::State& state, Admin::Device* owner);

    // DeviceAdmin.
    Admin::DeviceId device_id() const override { return id_; }
    std::string name() const override;
    std::string language() const override;
    void state(const Admin::State& state) override;
    Admin::State state() const override;
    void device_info(const Admin::DeviceInfo& info) override;
    Admin::DeviceInfo device_info() const override;
    void config(const Config& config) override;
    Config config() const override;
    void pullable(bool on) override;
    bool pullable() const override;
    void period(const SimpleTime400::Duration& period) override;
    SimpleTime400::Duration period() const override;
    void configfile(const std::string& path) override;
    std::string configfile() const override;
    bool is_valid() const override;
    void update() override;
    void logext(const std::string& extension) override;
    std::string logext() const override;
    void logdir(const std::string& folder) override;
    std::string logdir() const override;
    bool would_trace(const EventInfo& event, const Admin::DevInfo& devInfo) const override;
    void predicate(const Admin::Predicate& predicate) override;
    Admin::Predicate predicate() const override;
    void action(const Admin::Action& action) override;
    Admin::Action action() const override;
    bool has_default_logdir() const override;
    bool has_default_configfile() const override;
    bool parse(std::istream& in) override;
    bool eval(const std::string& text) override;
    bool load() override;
    bool load(const std::string& file) override;
    void configdir(const std::string& folder) override;
    void validate(bool valid) override;
    void traceSeverity(QuenexTraceLevel level) override;
    void logSeverity(QuenexLogLevel level) override;
    void size(unsigned kB) override;
    void keep_num(int n) override;
    void keep(bool on) override;
    void log_level(LogLevel level) override;
    Admin::Device& device() override;
    const Admin::Device& device() const override;
    bool is_up_to_date() const override;
    void invalidate() override;

    // The record path (Logger).
    /// The activation tests for the event on this device's configuration, then the filter.
    bool is_active(const EventInfo& event, const Admin::DevInfo& devInfo, const Context::Data* data) const;
    void lock_record() { recordLock_.lock(); }
    void unlock_record() { recordLock_.unlock(); }
    /// Under the record lock: the stream for the record's text, or null for a nested trace.
    std::ostream* header(const EventInfo& event);
    /// Under the record lock: ends the record and runs the action.
    void footer(const Admin::DevInfo& devInfo, Notify::Holder* holder);

    /// Records written so far.
    int records() const { return log_.records(); }
    /// The log file in use (read it under the record lock).
    LogFile* log_file() const { return info_.log_file(); }
    EditableConfig& configuration() { return configuration_; }

private:
    bool filter(const EventInfo& event, const Context::Data* data) const;
    /// Runs `change` on the held configuration under the state lock.
    template <class F>
    void change_config(F&& change, bool affectsFilter);
    void run_config_script();
    /// The administration record of a changing operation (feature FeatureAdmin, this device).
    void admin_record(const std::string& text) const;
    void set_device_info(const Admin::DeviceInfo& info);
    void set_config(const Config& config);
    bool parse_quietly(std::istream& in);
    bool load_quietly(const std::string& file);

    mutable std::mutex stateLock_;
    VEVador400::Native::DepthCountingMutex recordLock_;
    Admin::Device* owner_;
    Admin::DeviceId id_;
    LoggerInfo current_;
    std::uint64_t configVersion_ = 0;  // of the Config in current_ (0: copy again)
    DerodInfo info_;
    mutable EditableConfig configuration_;
    Notify notify_;
    DerodLog log_;
    mutable std::recursive_mutex filterLock_;
    Admin::Predicate predicate_{true};
    std::atomic<int> filterKind_{2};
    /// The activation values of the configuration version they were read from, while it has
    /// no conditional levels (0: none kept); see is_active.
    mutable std::atomic<std::uint64_t> quick_{0};

    friend class Admin::Device;
};

/// Registers the library's log file kinds ("glf", the default, and "log") and makes Device(State)
/// create log devices; again after another registration replaced them.
void install_log_devices();

}  // namespace Tralvo400
