// RecordingDevice.h — a device object for the tests: keeps its state, registers like the
// library's device object, filters with the activation tests and records what it is asked.
#pragma once

#include "Devices.h"
#include "EventStatus.h"
#include "Notify.h"

#include <tralvo/admin/DerodBase.h>
#include <tralvo/admin/Device.h>

#include <ostream>
#include <string>
#include <vector>

namespace tralvotest {

// Everything lives in one State, and the setters write into it directly. Those that can change a
// filter decision (state, config, predicate and the severity and level setters) also advance the
// registry's state number; names, periods and log file settings do not. A new setter that affects
// would_trace needs the same bump, or whatever depends on that number would not notice the change.
class RecordingDevice : public Tralvo400::Admin::DerodBase {
public:
    using State = Tralvo400::Admin::State;

    /// Registers with the registry unless `registered` is false; number 1 becomes the main one.
    explicit RecordingDevice(const State& state = State(), Tralvo400::Admin::Device* owner = nullptr,
                             bool registered = true)
        : state_(state), owner_(owner), notify_(this) {
        if (registered) {
            id_ = Tralvo400::Admin::Devices::register_device_admin(this);
            if (id_.value() == 1) Tralvo400::Admin::Devices::register_main_derod(this);
        }
        // Written last, so an id already present in the state passed in is replaced by the one the
        // registry gave.
        state_.info.id(id_);
    }
    ~RecordingDevice() override {
        // A device built with registration switched off never received a number, so it has nothing
        // to hand back.
        if (id_.value() > 0) Tralvo400::Admin::Devices::unregister_device_admin(id_);
    }

    Tralvo400::Admin::DeviceId device_id() const override { return id_; }
    std::string name() const override { return state_.info.name(); }
    std::string language() const override { return state_.info.language(); }
    // Replaces the id inside the state as well; device_id() is unaffected because it answers from
    // its own member.
    void state(const State& s) override { state_ = s; bump(); }
    State state() const override { return state_; }
    void device_info(const Tralvo400::Admin::DeviceInfo& i) override { state_.info = i; }
    Tralvo400::Admin::DeviceInfo device_info() const override { return state_.info; }
    void config(const Tralvo400::Config& c) override { state_.config = c; bump(); }
    Tralvo400::Config config() const override { return state_.config; }
    void pullable(bool on) override { state_.info.pullable(on); }
    bool pullable() const override { return state_.info.pullable(); }
    void period(const SimpleTime400::Duration& p) override { state_.info.period(p); }
    SimpleTime400::Duration period() const override { return state_.info.period(); }
    void configfile(const std::string&) override {}
    std::string configfile() const override { return state_.info.configfile(); }
    bool is_valid() const override { return true; }
    void update() override {}
    void logext(const std::string& e) override { state_.config.logfile.logext(e); }
    std::string logext() const override { return state_.config.logfile.logext(); }
    void logdir(const std::string& d) override { (void)state_.config.logfile.logdir(d); }
    std::string logdir() const override { return state_.config.logfile.logdir(); }
    // An event with a log level is judged by the log test, any other by the trace test. The stored
    // predicate and the DevInfo argument have no influence here, and each question is counted
    // whatever its answer.
    bool would_trace(const Tralvo400::EventInfo& event, const Tralvo400::Admin::DevInfo&) const override {
        ++asked;
        const Tralvo400::EventStatus status(event, state_.config.activation);
        if (event.log_level() != Tralvo400::QuenexLogLevel::None) return status.log_test();
        return status.trace_test();
    }
    void predicate(const Tralvo400::Admin::Predicate& p) override { predicate_ = p; bump(); }
    Tralvo400::Admin::Predicate predicate() const override { return predicate_; }
    // The action is kept by the notifier alone, so there is no second copy that could differ from
    // it.
    void action(const Tralvo400::Admin::Action& a) override { notify_.action(a); }
    Tralvo400::Admin::Action action() const override { return notify_.action(); }
    bool has_default_logdir() const override { return true; }
    bool has_default_configfile() const override { return true; }
    bool parse(std::istream&) override { return false; }
    bool eval(const std::string&) override { return false; }
    bool load() override { return false; }
    bool load(const std::string&) override { return false; }
    void configdir(const std::string&) override {}
    void validate(bool) override {}
    void traceSeverity(Tralvo400::QuenexTraceLevel l) override {
        state_.config.activation.trace_severity(static_cast<int>(l));
        bump();
    }
    void logSeverity(Tralvo400::QuenexLogLevel l) override {
        state_.config.activation.log_severity(static_cast<int>(l));
        bump();
    }
    void size(unsigned kB) override { state_.config.logfile.size(kB); }
    void keep_num(int n) override { state_.config.logfile.keep_num(n); }
    void keep(bool on) override { state_.config.logfile.keep(on); }
    void log_level(Tralvo400::LogLevel l) override {
        state_.config.activation.log_level(l);
        bump();
    }
    // A device built without an owner answers with the main device, which must therefore be
    // available by then.
    Tralvo400::Admin::Device& device() override { return owner_ ? *owner_ : Tralvo400::Admin::main_device(); }
    const Tralvo400::Admin::Device& device() const override {
        return owner_ ? *owner_ : Tralvo400::Admin::main_device();
    }
    bool is_up_to_date() const override { return true; }
    void invalidate() override {}

    Tralvo400::Notify& notify() { return notify_; }
    // Mutable because would_trace is const and still has to count.
    mutable int asked = 0;

    /// The maker the tests install for Device(State).
    static Tralvo400::Admin::DerodBase* make(const State& state, Tralvo400::Admin::Device* owner) {
        return new RecordingDevice(state, owner);
    }

private:
    static void bump() { Tralvo400::Admin::Devices::bump_state_number(); }

    State state_;
    // May be null and is not owned: the destructor leaves it alone, so the owner has to outlive
    // this object or at least its last device() call.
    Tralvo400::Admin::Device* owner_;
    Tralvo400::Admin::DeviceId id_;
    Tralvo400::Admin::Predicate predicate_{true};
    // Receives this object's address while the constructor is still running, so it can only be
    // stored at that point and not used for virtual calls.
    Tralvo400::Notify notify_;
};

/// Starts the process's main device once (as library start-up does) and installs the maker.
inline RecordingDevice& mainDevice() {
    // The initialiser of a static local runs once, even with several threads calling. The object
    // is never deleted, so it stays usable during the destruction of other statics. It becomes the
    // main device only if the registry gives it number 1, so this has to run before any other
    // device registers.
    static RecordingDevice* device = [] {
        // Happens on the first call only. A test that installs another maker has to restore this
        // one itself, since calling mainDevice() again does not.
        Tralvo400::Admin::Devices::set_derod_maker(&RecordingDevice::make);
        Tralvo400::Admin::State state;
        state.info.name("app");
        return new RecordingDevice(state);
    }();
    return *device;
}

}  // namespace tralvotest
