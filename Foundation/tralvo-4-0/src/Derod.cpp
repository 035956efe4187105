/*
 * Implements a trace device: it holds its configuration, decides whether an event is written, and
 * writes accepted events as records to the log. A Logger asks is_active, takes the record lock,
 * and lets header start the record; its destructor calls footer and releases the lock. Between the
 * two, current_ carries the event, configuration and thread context. Public setters echo the call,
 * change state under stateLock_ or filterLock_, and write an administration record once that lock
 * is released. Changes that can alter the filter's answer also raise the process-wide state
 * number.
 */
#include "Derod.h"

#include "Data.h"
#include "Devices.h"
#include "ConfigLexer.h"
#include "Echo.h"
#include "EventStatus.h"
#include "LogFileGlf.h"
#include "LogFileLog.h"
#include "LogFileXml.h"

#include <tralvo/Logger.h>
#include <tralvo/NotifyMsg.h>
#include <tralvo/Settings.h>
#include <tralvo/admin/Message.h>
#include <tralvo/log/LogFactory.h>
#include <tralvo/vevador/Portable.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <typeinfo>

namespace Tralvo400 {

namespace {

// Rounds down to whole seconds: 2.7 s gives 2, and anything from 0 up to but not including 1 s
// gives 0.
std::int64_t seconds_of(const SimpleTime400::Duration& d) {
    return static_cast<std::int64_t>(std::floor(d / SimpleTime400::Duration::Second));
}

/// Set while the thread runs a device's filter predicate; a trace from inside it is refused.
thread_local bool inPredicate = false;

/// What a filter predicate sees: the event, the writing thread's context and, fetched on first
/// use, the device's state.
class FilterMsg : public MsgBase {
public:
    FilterMsg(const EventInfo* event, const Context::ContextInfo* context, const Derod& device)
        : MsgBase(event, context, nullptr), device_(device) {}
    const Admin::DeviceInfo& device_info() const override { return state().info; }
    const void* subject() const override { return &state().config; }

private:
    // Runs while filter holds filterLock_, and device_.state() takes stateLock_. The lock order is
    // therefore filterLock_ before stateLock_; code holding stateLock_ must not go on to take
    // filterLock_.
    const Admin::State& state() const {
        // The state is fetched once per message, so device_info and subject describe the same
        // moment, and a predicate that asks for neither costs no copy of the configuration.
        if (!state_) state_ = device_.state();
        return *state_;
    }
    const Derod& device_;
    mutable std::optional<Admin::State> state_;
};

/// "Derod::" and the operation, when the info switch is on.
void admin_info(const std::string& text) {
    // Callers build the text before this test, so its cost is paid even with the switch off.
    if (Echo::info_flag()) Echo::info("Derod::" + text);
}

template <class T>
std::string printed(const T& value) {
    std::ostringstream os;
    os << value;
    return os.str();
}

const char* bool_text(bool on) { return on ? "true" : "false"; }

std::string state_text(const Derod& d) {
    std::ostringstream os;
    d.state().print(os);
    return os.str();
}

}  // namespace

// ---- EditableConfig ----

EditableConfig::EditableConfig(const Admin::State& state)
    : Pullable<Config>(state.config, state.info.pullable(), seconds_of(state.info.period())), snap_(state.info) {}

// Reads through the description in snap_, so the file path set there decides what is loaded. The
// result reports whether the load worked.
bool EditableConfig::pull(Config& value) {
    TRALVO_ECHO("reload config");
    return snap_.load(value);
}

// ---- Derod ----

Derod::Derod(const Admin::State& state, Admin::Device* owner)
    : owner_(owner),
      id_(Admin::Devices::register_device_admin(this)),
      info_(id_, state.info.name()),
      configuration_(state),
      notify_(this),
      log_(info_, recordLock_, notify_) {
    TRALVO_ECHO("Derod::register_device_admin: deviceid=" << id_);
    info_.configfile(state.info.configfile());
    current_.device_name = info_.name();
    // The id comes from the registration in the initializer list, not from the state passed in, so
    // the description has to be given it here.
    configuration_.snap().id(id_);
    info_.reset_log(state.config);
    // The device with id 1 becomes the main device and runs its script inside the constructor,
    // after registering as main, because the script's own administration records may need to find
    // the main device.
    if (id_.value() == 1) {
        TRALVO_ECHO("Derod::register_main_derod");
        Admin::Devices::register_main_derod(this);
        run_config_script();
    }
    if (Echo::info_flag()) Echo::info("Derod::Derod: state = ...\n" + state_text(*this));
}

Derod::~Derod() {
    // The state is printed while the device is still registered; unregistering comes last.
    if (Echo::info_flag()) Echo::info("Derod::~Derod state = ...\n" + state_text(*this));
    TRALVO_ECHO("Derod::unregister_device_admin: deviceid=" << id_);
    Admin::Devices::unregister_device_admin(id_);
}

Admin::DerodBase* Derod::make(const Admin::State& state, Admin::Device* owner) {
    auto* derod = new Derod(state, owner);
    if (Echo::info_flag()) {
        std::ostringstream os;
        os << "Device::Device (" << state.info.name() << "), derod_=" << static_cast<const void*>(derod);
        Echo::info(os.str());
    }
    // Device 1 has already run the script in its constructor. The test keeps it from running
    // twice.
    if (derod->id_.value() != 1) derod->run_config_script();
    return derod;
}

// Applies the script text from the environment through eval, so it is parsed like any other
// configuration text. An empty script does nothing, and a false result from eval does not stop the
// device from being made.
void Derod::run_config_script() {
    const std::string& script = environment().configscript;
    if (script.empty()) return;
    if (Echo::info_flag()) {
        std::ostringstream os;
        os << "Derod::Derod: deviceid=" << id_ << ", eval configscript '" << script << "'";
        Echo::info(os.str());
    }
    eval(script);
    if (Echo::info_flag()) Echo::info("Derod::Derod: state = ...\n" + state_text(*this));
}

// Writes an administration event to this device through the normal Logger path, so levels and
// predicate still decide whether it appears. That path reads the configuration and may take
// filterLock_, so callers release their own locks first.
void Derod::admin_record(const std::string& text) const {
    const EventInfo event(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody, FeatureAdmin,
                          const_cast<Admin::Device*>(&device()));
    try {
        event.logger(FeatureAdmin) << text;
    } catch (...) {
        // An administration record never fails the operation it reports.
    }
}

// Reads.

std::string Derod::name() const {
    TRALVO_ECHO("Derod::name ()");
    std::lock_guard guard(stateLock_);
    // The snapshot's value is dropped; the call is made for its effect on the configuration before
    // the name is read.
    configuration_.snapshot();
    return info_.name();
}

// The answer is an empty string whatever the configuration says.
std::string Derod::language() const {
    TRALVO_ECHO("Derod::language ()");
    std::lock_guard guard(stateLock_);
    configuration_.snapshot();
    return std::string();
}

// Puts the description together from its separate holders: id and name from the device, the pull
// switch from configuration_, and the exact period from the snapshot description, which is read
// only under the configuration's own lock.
Admin::DeviceInfo Derod::device_info() const {
    TRALVO_ECHO("Derod::device_info ()");
    std::lock_guard guard(stateLock_);
    configuration_.snapshot();
    Admin::DeviceInfo d;
    d.id(id_);
    d.name(info_.name());
    d.language(std::string());
    d.pullable(configuration_.pullable());
    configuration_.locked([&] { d.period(configuration_.snap().period()); });
    d.configfile(info_.configfile());
    return d;
}

Admin::State Derod::state() const {
    TRALVO_ECHO("Derod::state ()");
    Admin::State s;
    // device_info takes and releases stateLock_ itself, so it is called before the guard below.
    s.info = device_info();
    std::lock_guard guard(stateLock_);
    s.config = *configuration_.snapshot();
    return s;
}

std::string Derod::configfile() const {
    TRALVO_ECHO("Derod::configfile ()");
    std::lock_guard guard(stateLock_);
    configuration_.snapshot();
    return info_.configfile();
}

Config Derod::config() const {
    TRALVO_ECHO("Derod::config ()");
    return *configuration_.snapshot();
}

std::string Derod::logext() const { return configuration_.snapshot()->logfile.logext(); }
std::string Derod::logdir() const { return configuration_.snapshot()->logfile.logdir(); }
bool Derod::pullable() const {
    TRALVO_ECHO("Derod::pullable ()");
    return configuration_.pullable();
}
// Returns the period from the description, as it was given. A period of 2.5 s reads back as 2.5 s
// although pulls count 2 s.
SimpleTime400::Duration Derod::period() const {
    SimpleTime400::Duration p;
    configuration_.locked([&] { p = configuration_.snap().period(); });
    return p;
}
bool Derod::is_valid() const { return configuration_.is_valid(); }
bool Derod::is_up_to_date() const { return configuration_.is_up_to_date(); }

// Asks the same question as the Logger constructor without writing a record. The device's
// predicate may run as part of it.
bool Derod::would_trace(const EventInfo& event, const Admin::DevInfo& devInfo) const {
    return is_active(event, devInfo, Context::get_data());
}

Admin::Predicate Derod::predicate() const {
    // A copy is returned, so the caller can use it without holding filterLock_.
    std::lock_guard guard(filterLock_);
    return predicate_;
}

Admin::Action Derod::action() const { return notify_.action(); }

bool Derod::has_default_logdir() const {
    std::string value;
    // A non-empty variable means the folder was chosen from outside, so the answer is false even
    // if it names the default folder.
    if (!VEVador400::Portable::getenv("Qo_TRACE_LOGDIR", value).empty()) return false;
    return logdir() == defaults().log_folder;
}

bool Derod::has_default_configfile() const {
    // One non-empty variable out of these is enough to answer false, before the paths are
    // compared.
    for (const char* name : {"Qo_TRACE_CONFIGFILE", "Qo_TRACE_CONFIGFILE_40", "Qo_TRACE_CONFIGDIR",
                             "Qo_TRACE_CONFIGDIR_40", "Qo_TRACE_NAME"}) {
        std::string value;
        if (!VEVador400::Portable::getenv(name, value).empty()) return false;
    }
    std::string logdirValue;
    // The log folder variable counts only when the default folder is neither "-" nor "--". With a
    // default of "-", a set variable is passed over and the path comparison below decides.
    if (!VEVador400::Portable::getenv("Qo_TRACE_LOGDIR", logdirValue).empty() && defaults().log_folder != "-" &&
        defaults().log_folder != "--")
        return false;
    return configfile() == defaults().config_file;
}

// A device made without an owner stands for the main device.
Admin::Device& Derod::device() { return owner_ != nullptr ? *owner_ : Admin::main_device(); }
const Admin::Device& Derod::device() const { return owner_ != nullptr ? *owner_ : Admin::main_device(); }

// Settings.

template <class F>
void Derod::change_config(F&& change, bool affectsFilter) {
    {
        std::lock_guard guard(stateLock_);
        configuration_.write(change);
    }
    // Raised after the write, when the new values are already in place. Log file settings pass
    // false because they play no part in deciding whether an event is active.
    if (affectsFilter) Admin::Devices::bump_state_number();
}

void Derod::state(const Admin::State& s) {
    admin_info("state (\n" + printed(s) + ")");
    // The quiet setters are used so that the whole change leaves one administration record instead
    // of one for each part.
    set_device_info(s.info);
    set_config(s.config);
    admin_record("Tralvo::Admin: state (State) ...\n" + printed(s));
}

void Derod::device_info(const Admin::DeviceInfo& d) {
    admin_info("device_info ()");
    set_device_info(d);
    admin_record("Tralvo::Admin: device_info (DeviceInfo) ...\n" + printed(d));
}

// Takes over only the configuration file, period and pull switch; id, name and language in `d` are
// ignored. These values live in two places: configuration_ steers the pulls, while its snap() is
// the description that is read back. Both must change together.
void Derod::set_device_info(const Admin::DeviceInfo& d) {
    std::lock_guard guard(stateLock_);
    info_.configfile(d.configfile());
    configuration_.period(seconds_of(d.period()));
    configuration_.pullable(d.pullable());
    configuration_.locked([&] {
        configuration_.snap().configfile(d.configfile());
        configuration_.snap().period(d.period());
        configuration_.snap().pullable(d.pullable());
    });
}

void Derod::config(const Config& c) {
    admin_info("config (\n" + printed(c) + ")");
    set_config(c);
    admin_record("Tralvo::Admin: config (Config) ...\n" + printed(c));
}

void Derod::set_config(const Config& c) {
    {
        std::lock_guard guard(stateLock_);
        configuration_.set(c);
    }
    // A whole new configuration can change levels, so the state number goes up without looking at
    // what differs.
    Admin::Devices::bump_state_number();
}

void Derod::pullable(bool on) {
    admin_info(std::string("pullable (") + bool_text(on) + ")");
    {
        std::lock_guard guard(stateLock_);
        // Sets the switch that steers pulls, then the copy in the description, under one
        // stateLock_ so the two agree.
        configuration_.pullable(on);
        configuration_.locked([&] { configuration_.snap().pullable(on); });
    }
    admin_record(std::string("Tralvo::Admin: pullable (") + bool_text(on) + ")");
}

void Derod::period(const SimpleTime400::Duration& p) {
    admin_info("period (" + printed(p) + ")");
    {
        std::lock_guard guard(stateLock_);
        // The description keeps the period as given (read back unchanged); pulls count whole
        // seconds.
        configuration_.locked([&] {
            configuration_.snap().period(p);
            configuration_.period(seconds_of(configuration_.snap().period()));
        });
    }
    admin_record("Tralvo::Admin: period (" + printed(p) + ")");
}

void Derod::configfile(const std::string& path) {
    TRALVO_ECHO("Derod::SyncedConfig::configfile ('" << path << "')");
    admin_info("configfile ('" + path + "')");
    {
        std::lock_guard guard(stateLock_);
        configuration_.locked([&] {
            configuration_.snap().configfile(path);
            // Read back from the description rather than taken from `path`, so both hold the same
            // text.
            info_.configfile(configuration_.snap().configfile());
        });
        // The present values came from the earlier path, so they are marked out of date. This
        // follows the path change: the other way round, a reader could pull the old file in
        // between and have it count as current.
        configuration_.invalidate();
    }
    admin_record("Tralvo::Admin: configfile ('" + path + "')");
}

void Derod::configdir(const std::string& folder) {
    admin_info("configdir ('" + folder + "')");
    {
        std::lock_guard guard(stateLock_);
        configuration_.locked([&] {
            configuration_.snap().configdir(folder);
            // The folder changes the file path held by the description; info_ takes over the
            // resulting path, not the folder.
            info_.configfile(configuration_.snap().configfile());
        });
        configuration_.invalidate();
    }
    admin_record("Tralvo::Admin: configdir ('" + folder + "')");
}

void Derod::update() {
    admin_info("update ()");
    configuration_.force();
    admin_record("Tralvo::Admin: update ()");
}

void Derod::validate(bool valid) {
    admin_info(std::string("validate (") + bool_text(valid) + ")");
    // True counts the present values as just pulled; false has the same effect as invalidate ().
    if (valid) configuration_.mark_pulled();
    else configuration_.invalidate();
    admin_record(std::string("Tralvo::Admin: validate (") + bool_text(valid) + ")");
}

void Derod::invalidate() {
    admin_info("invalidate ()");
    configuration_.invalidate();
    admin_record("Tralvo::Admin: invalidate ()");
}

void Derod::logext(const std::string& e) {
    admin_info("logext ('" + e + "')");
    // No filter change, so no new state number. The log picks the value up at the next record,
    // when header copies the changed configuration and resets the log if needed.
    change_config([&](Config& c) { c.logfile.logext(e); }, false);
    admin_record("Tralvo::Admin: logext ('" + e + "')");
}
void Derod::logdir(const std::string& d) {
    admin_info("logdir ('" + d + "')");
    change_config([&](Config& c) { (void)c.logfile.logdir(d); }, false);
    admin_record("Tralvo::Admin: logdir ('" + d + "')");
}
void Derod::traceSeverity(QuenexTraceLevel l) {
    // Both echo and record show the level as a number, not as a name.
    const std::string n = std::to_string(static_cast<int>(l));
    admin_info("traceSeverity('" + n + "')");
    change_config([&](Config& c) { c.activation.trace_severity(static_cast<int>(l)); }, true);
    admin_record("Tralvo::Admin: traceSeverity('" + n + "')");
}
void Derod::logSeverity(QuenexLogLevel l) {
    const std::string n = std::to_string(static_cast<int>(l));
    admin_info("logSeverity('" + n + "')");
    change_config([&](Config& c) { c.activation.log_severity(static_cast<int>(l)); }, true);
    admin_record("Tralvo::Admin: logSeverity('" + n + "')");
}
void Derod::size(unsigned kB) {
    admin_info("size (" + std::to_string(kB) + ")");
    change_config([&](Config& c) { c.logfile.size(kB); }, false);
    admin_record("Tralvo::Admin: size (" + std::to_string(kB) + ")");
}
void Derod::keep_num(int n) {
    admin_info("keep_num (" + std::to_string(n) + ")");
    change_config([&](Config& c) { c.logfile.keep_num(n); }, false);
    admin_record("Tralvo::Admin: keep_num (" + std::to_string(n) + ")");
}
void Derod::keep(bool on) {
    admin_info(std::string("keep (") + bool_text(on) + ")");
    change_config([&](Config& c) { c.logfile.keep(on); }, false);
    admin_record(std::string("Tralvo::Admin: keep (") + bool_text(on) + ")");
}
void Derod::log_level(LogLevel l) {
    static const char* const names[] = {"None", "Low", "Medium", "High"};
    const int v = static_cast<int>(l);
    // A value outside 0 to 3 is shown as "?", but it is still passed on to the configuration
    // below.
    const std::string name = v >= 0 && v <= 3 ? names[v] : "?";
    admin_info("log_level (" + name + ")");
    change_config([&](Config& c) { c.activation.log_level(l); }, true);
    admin_record("Tralvo::Admin: log_level (" + name + ")");
}

void Derod::predicate(const Admin::Predicate& p) {
    admin_info("predicate (" + printed(p) + ")");
    {
        std::lock_guard guard(filterLock_);
        predicate_ = p;
        // Stored under the same lock as predicate_, so the two agree for whoever holds it. The
        // release store pairs with the acquire load in filter, which reads the kind without the
        // lock.
        filterKind_.store(p.shortcut(), std::memory_order_release);
    }
    Admin::Devices::bump_state_number();
    admin_record("Tralvo::Admin: predicate (" + printed(p) + ")");
}

void Derod::action(const Admin::Action& a) {
    admin_info("action (" + printed(a) + ")");
    notify_.action(a);
    admin_record("Tralvo::Admin: action (" + printed(a) + ")");
}

// The administration record is written whether or not parsing succeeded; only the return value
// tells.
bool Derod::parse(std::istream& in) {
    admin_info("parse (is)");
    const bool ok = parse_quietly(in);
    admin_record("Tralvo::Admin: parse (istream &)");
    return ok;
}

bool Derod::parse_quietly(std::istream& in) {
    std::lock_guard guard(stateLock_);
    bool ok = false;
    // Parsing is a method of the description, so it runs on a copy. Whatever it changes in that
    // copy is dropped, and only the configuration `c` is kept.
    Admin::DeviceInfo described = configuration_.snap();
    configuration_.write([&](Config& c) { ok = described.parse(c, in); });
    // Raised even when `ok` is false, since commands read before the failure may already have
    // changed the configuration.
    Admin::Devices::bump_state_number();
    return ok;
}

bool Derod::eval(const std::string& text) {
    admin_info("eval ('" + text + "')");
    std::istringstream in(text);
    const bool ok = parse_quietly(in);
    admin_record("Tralvo::Admin: eval ('" + text + "')");
    return ok;
}

bool Derod::load(const std::string& file) {
    admin_info("load ('" + file + "')");
    const bool ok = load_quietly(file);
    admin_record("Tralvo::Admin: load ('" + file + "')");
    return ok;
}

// Works like parse_quietly with a file as the source. It writes no administration record, so load
// (file) and load () can each write their own.
bool Derod::load_quietly(const std::string& file) {
    std::lock_guard guard(stateLock_);
    bool ok = false;
    Admin::DeviceInfo described = configuration_.snap();
    configuration_.write([&](Config& c) { ok = described.load(c, file); });
    Admin::Devices::bump_state_number();
    return ok;
}

bool Derod::load() {
    admin_info("load ()");
    // configfile () has released stateLock_ by the time load_quietly takes it.
    const bool ok = load_quietly(configfile());
    admin_record("Tralvo::Admin: load ()");
    return ok;
}

// The record path.

namespace {

/// A conditional level's predicate, evaluated for the event.
bool predicate_holds(const ActivationConfig::Predicate* predicate, const EventInfo& event) {
    // A level without a predicate does not apply: null counts as false.
    return predicate != nullptr && execute_function(*predicate, event);
}

/// A configuration without conditional levels decides every event from four values, kept in
/// one word with the low half of the configuration version they were read from: bits 0-2 trace
/// threshold + 1, bits 3-5 log threshold + 1, bits 6-8 feature mask, bit 9 scope only, bits
/// 32-63 the version. 0 for a configuration with conditional levels (their predicates run for
/// every event) or an unknown version.
std::uint64_t quick_word(const ActivationConfig& a, std::uint64_t version) {
    const auto low = static_cast<std::uint32_t>(version);
    // The word 0 means "nothing kept", so a version whose low half is 0 is never kept either. Such
    // events take the full path.
    if (low == 0 || !a.trace_severity().entries().empty() || !a.log_severity().entries().empty()) return 0;
    // Adding 1 lets a threshold of -1 be stored as 0, so three bits cover -1 to 6.
    const auto trace = static_cast<std::uint64_t>(a.trace_severity().default_level() + 1) & 7;
    const auto log = static_cast<std::uint64_t>(a.log_severity().default_level() + 1) & 7;
    const auto mask = static_cast<std::uint64_t>(a.feature_mask()) & 7;
    // Example: version 5, trace threshold 2, log threshold 0, mask 3, scope only off. The low half
    // is 3 << 6 | 1 << 3 | 3 = 203, and the high half is 5.
    return std::uint64_t{low} << 32 | (a.scope_only() ? 1u << 9 : 0u) | mask << 6 | log << 3 | trace;
}

// The log threshold is consulted only for events that carry a log level. An event without one
// depends on the trace test alone.
bool activates(const EventInfo& event, const EventStatus& status) {
    return (event.log_level() != QuenexLogLevel::None && status.log_test()) || status.trace_test();
}

}  // namespace

// Decides in stages: forced answers first, then the levels from the kept word or the full
// configuration, and last the device's filter. The cheap tests come first, so a predicate runs
// only for events the levels let through.
bool Derod::is_active(const EventInfo& event, const Admin::DevInfo&, const Context::Data* data) const {
    // A scope's end passes without a test, so a configuration changed while the scope was open
    // cannot suppress it. footer relies on that record to take the thread's depth down again.
    if (event.scope_tag() == ScopeClose) return true;
    // An event that is not left to the filter is written exactly when it is forced on.
    if (!event.active()) return event.alert();
    // A passport brings a thread-specific level that the kept word does not contain, so such
    // threads take the full path.
    const bool passport = data != nullptr && !data->passport().empty();
    // The common question (no passport, no conditional levels, configuration unchanged since
    // the word was kept, no pull due) is answered from the kept word without the snapshot.
    if (!passport) {
        const std::uint64_t word = quick_.load(std::memory_order_acquire);
        // Only the low 32 bits of the version are compared, as only these are in the word. With
        // echo on, the full path is taken.
        if (word != 0 && word >> 32 == static_cast<std::uint32_t>(configuration_.fresh_version()) &&
            !Echo::echo_flag()) {
            // Undoes quick_word. A low half of 203 gives mask 203 >> 6 & 7 = 3, trace threshold
            // (203 & 7) - 1 = 2 and log threshold (203 >> 3 & 7) - 1 = 0.
            const EventStatus status(event, static_cast<std::int32_t>(word >> 6 & 7),
                                     static_cast<std::int32_t>(word & 7) - 1,
                                     static_cast<std::int32_t>(word >> 3 & 7) - 1, (word >> 9 & 1) != 0);
            return activates(event, status) && filter(event, data);
        }
    }
    bool active = false;
    configuration_.evaluate_versioned([&](const Config& c, std::uint64_t version) {
        EventStatus status(event, c.activation, &predicate_holds);
        if (passport) status.context_level(EventStatus::thread_context_level());
        active = activates(event, status);
        // Values and version come from the same evaluation, so the word never pairs one
        // configuration's levels with another's version. With conditional levels the result is 0
        // and an older word stays, but its version no longer matches.
        const std::uint64_t word = quick_word(c.activation, version);
        // Storing only a different word spares threads needless writes to a shared value.
        if (word != 0 && quick_.load(std::memory_order_relaxed) != word) quick_.store(word, std::memory_order_release);
    });
    // The filter runs after the evaluation has ended, so a predicate that asks for the device's
    // state does so outside it.
    return active && filter(event, data);
}

bool Derod::filter(const EventInfo& event, const Context::Data* data) const {
    // Kind 1 refuses everything and 2 accepts everything, both without a lock. Only kind 0 needs
    // the predicate itself.
    const int kind = filterKind_.load(std::memory_order_acquire);
    if (kind == 1) return false;
    if (kind == 2) return true;
    std::lock_guard guard(filterLock_);
    // The predicate may have been replaced between the load above and taking the lock, so the
    // shortcut is looked at again.
    if (predicate_.shortcut() != 0) return predicate_.shortcut() == 2;
    // A trace from inside a predicate arrives here on the same thread with filterLock_ already
    // held, so that lock must be one its holder can take again. The flag belongs to the thread,
    // not the device, so another device's predicate is refused as well.
    if (inPredicate) {
        Echo::error("Derod::Filter:: predicate loop interrupted, returns false");
        return false;
    }
    inPredicate = true;
    bool answer = false;
    try {
        const FilterMsg msg(&event, data, *this);
        answer = predicate_.evaluate(msg);
    } catch (...) {
        Echo::error("Derod::Filter:: predicate call failed, returns false");
        answer = false;
    }
    // Reached after a normal answer and after a caught exception alike. Left set, the flag would
    // make this thread refuse every later event that needs a predicate.
    inPredicate = false;
    return answer;
}

// Must be called with recordLock_ held, since it fills current_, which footer reads later. Returns
// the stream for the record's text, or null when no record was started.
std::ostream* Derod::header(const EventInfo& event) {
    TRALVO_ECHO("Derod::header");
    // The Logger's own lock makes the depth 1. A depth of 2 means this thread is already inside a
    // record of this device, and going on would overwrite current_.
    if (recordLock_.depth() >= 2) {
        Echo::error("Derod::header detected a nested trace");
        return nullptr;
    }
    current_.event = event;
    // The configuration is copied only when its version differs from the last one copied. If that
    // fails, the record uses default values, and version 0 makes the next record try again.
    if (!configuration_.copy_if_changed(current_.config, configVersion_)) {
        current_.config = Config();
        configVersion_ = 0;
    }
    Context::Data* data = Context::get_data();
    current_.context = data;
    // Done before the header is written, so a scope's opening record already shows the deeper
    // level.
    if (data != nullptr && event.scope_tag() == ScopeOpen) data->open_scope();
    // Has to come before log_.header, so that the record goes to the log the current configuration
    // asks for.
    info_.reset_log_if_needed(current_.config);
    return log_.header(&current_);
}

// Completes the record header began, under the same lock. The scope is closed only after the
// record is finished, so the closing record shows the same depth as its opening one.
void Derod::footer(const Admin::DevInfo&, Notify::Holder* holder) {
    TRALVO_ECHO("Derod::footer");
    log_.footer(current_.event, current_.context, holder);
    if (current_.context != nullptr && current_.event.scope_tag() == ScopeClose)
        const_cast<Context::Data*>(current_.context)->close_scope();
}

// Connects the log kinds, the device maker and the configuration parser to the library. It has to
// run before a device is made or configuration text is parsed through these hooks.
void install_log_devices() {
    LogKinds::register_kind(std::make_shared<LogFactoryImpl<LogFileGlf>>("glf"), true);
    LogKinds::register_kind(std::make_shared<LogFactoryImpl<LogFileLog>>("log"));
    LogKinds::register_kind(std::make_shared<LogFactoryImpl<LogFileXml>>("xml"));
    Admin::Devices::set_derod_maker(&Derod::make);
    Admin::DeviceInfo::set_parser(&ConfigLexer::parse);
    (void)ConfigLexer::commands_switch();  // read once, at start
}

// ---- Logger ----

Logger::Logger(const EventInfo& event, const Admin::DevInfo& devInfo) {
    // An event without a device of its own goes to the current device admin.
    Admin::DeviceAdmin* admin =
        event.device() != nullptr ? &event.device()->device_admin() : &Admin::get_device_admin();
    // Only the library's own device writes records (an exact type test costs less than a cast).
    if (typeid(*admin) != typeid(Derod)) return;
    auto* derod = static_cast<Derod*>(admin);
    if (!derod->is_active(event, devInfo, Context::get_data())) return;
    TRALVO_ECHO("Logger::header");
    // The lock is held from here until the Logger is destroyed, so records of different threads do
    // not mix and current_ stays valid. Each early way out below has to release it.
    derod->lock_record();
    try {
        stream_ = derod->header(event);
    } catch (...) {
        derod->unlock_record();
        throw;
    }
    if (stream_ == nullptr) {
        derod->unlock_record();
        return;
    }
    // Set last: a non-null device_ tells the destructor that a record is open and the lock is
    // held.
    device_ = derod;
}

Logger::~Logger() {
    // Null means the constructor wrote nothing and holds no lock, so there is nothing to finish.
    if (device_ == nullptr) return;
    TRALVO_ECHO("Logger::footer");
    static const Admin::DummyDevInfo dummy;
    try {
        device_->footer(dummy, nullptr);
    } catch (...) {
        // A destructor cannot pass it on; the record lock is released below all the same.
    }
    // Stays outside the try block so that a failing footer cannot leave other threads waiting.
    device_->unlock_record();
}

Logger& Logger::operator<<(const char* text) {
    if (stream_ == nullptr) return *this;
    // A null pointer is written as "[NULL]" instead of being read.
    return write(text != nullptr ? text : "[NULL]");
}

Logger& Logger::operator<<(LogLevel level) {
    static const char* const names[] = {"None", "Low", "Medium", "High"};
    const int v = static_cast<int>(level);
    return write(v >= 0 && v <= 3 ? names[v] : "?");
}

Logger operator<<(const EventInfo& event, LogLevel level) {
    // The record stays open until the returned Logger ends, so text streamed after the level lands
    // in the same record.
    Logger logger = event.logger(FeatureRegular);
    logger << level;
    return logger;
}

Logger EventInfo::logger(Feature feature) const {
    static const Admin::DummyDevInfo dummy;
    // Text written through a scope's opening or closing event must not open or close the scope
    // again, so such events are turned into body events. A different feature also needs a new
    // event. ScopePath events are kept as they are, even when the feature differs.
    const bool rewrite =
        (scope_tag() == ScopeOpen || scope_tag() == ScopeClose || this->feature() != feature) && scope_tag() != ScopePath;
    if (!rewrite) return Logger(*this, dummy);
    const EventInfo plain(importance(), severity(), log_level(), at(), text(), active(), alert(), ScopeBody, feature,
                          device());
    // `plain` ends with this function while the record is still open. That works because header
    // copies the event into current_, and footer reads it from there.
    return Logger(plain, dummy);
}

}  // namespace Tralvo400
