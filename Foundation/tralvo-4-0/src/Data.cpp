/*
 * Keeps the context of each thread: the current step with its caller and root, the tick and depth
 * counters, the innermost scope and the statistics record. A thread-local slot holds the pointer
 * to it; install_data fills the slot and uninstall_data empties it, while Info and Updater read it
 * and fall back to the dummy context. Steps and scopes nest as stacks whose saved parts are held
 * by the callers, so pushes and pops have to pair up in reverse order. For asynchronous calls,
 * async_step_spec copies the state out of the thread.
 */
#include "Data.h"

#include <tralvo/Logger.h>

#include <tralvo/context/AsyncStepSpec.h>

#include "Devices.h"
#include "Echo.h"
#include "PemsaBridge.h"
#include "PrintForms.h"

#include <tralvo/Settings.h>
#include <tralvo/vevador/Native.h>

#include <mutex>
#include <ostream>
#include <sstream>

#include <sys/syscall.h>
#include <unistd.h>

namespace Tralvo400::Context {

namespace {

// Guards g_lastDataId, since contexts can be created on several threads at once. The first id
// handed out is 1.
std::mutex g_idLock;
std::int32_t g_lastDataId = 0;

std::int32_t next_data_id() {
    std::lock_guard guard(g_idLock);
    const std::int32_t id = ++g_lastDataId;
    TRALVO_ECHO("ext_data_id () returns " << id);
    return id;
}

// The slot object is allocated once and not deleted, so it is still usable by threads and static
// destructors that run late in process exit.
VEVador400::Native::Tls& slot() {
    static VEVador400::Native::Tls* tls = new VEVador400::Native::Tls;  // every thread's record hangs on it
    return *tls;
}

// Bounds the walk in Data::print, should a chain of scopes not reach an invalid one.
constexpr int kMaxPrintedScopes = 100;

}  // namespace

// Asks the kernel once per thread and keeps the answer, so later calls cost no system call.
std::int32_t current_thread_id() {
    thread_local const std::int32_t tid = static_cast<std::int32_t>(::syscall(SYS_gettid));
    return tid;
}

Data::Data() : dataId_(next_data_id()), derod_(Admin::Devices::main_admin()) {}

Data::~Data() = default;

Admin::DeviceAdmin* Data::derod() const {
    TRALVO_ECHO("Data::logos (), data=" << static_cast<const void*>(this) << " returns "
                                        << static_cast<const void*>(derod_));
    return derod_;
}

void Data::set_derod(Admin::DeviceAdmin* admin) {
    TRALVO_ECHO("Data::set_derod (), logos=" << static_cast<const void*>(admin));
    // Null means going back to the main admin, the same one the constructor starts with.
    derod_ = admin != nullptr ? admin : Admin::Devices::main_admin();
    TRALVO_ECHO("Data::set_derod (), derod_=" << static_cast<const void*>(derod_) << ", returns "
                                              << static_cast<const void*>(this));
}

// The root step is also the current callee and has no caller, which is the state the first
// push_step builds on.
void Data::set_root(const Step& step) {
    call_.tick = 0;
    call_.depth = 0;
    call_.callee = step;
    call_.root = step;
    call_.caller = Step();
}

// Enters a called step. With root A at tick 0 and depth 0, pushing B gives tick 1, depth 1, caller
// A and callee B; popping it gives tick 2, depth 0 and callee A again. Only the old caller and the
// minor depth go into saved, because the old callee lives on as the new caller.
void Data::push_step(const Step& step, SavedStep& saved) {
    if (call_.callee.empty()) Echo::assertion(__FILE__, __LINE__, "push_step: !callee.empty ()");
    saved.caller = call_.caller;
    saved.minor_depth = minor_.depth;
    call_.tick += 1;
    call_.depth += 1;
    call_.caller = call_.callee;
    call_.callee = step;
    minor_ = TickDepth{};
}

void Data::pop_step(const SavedStep& saved) {
    call_.tick += 1;
    call_.depth -= 1;
    // The callee has to be taken from the caller before the caller is overwritten from saved, or
    // the step to return to would be lost.
    call_.callee = call_.caller;
    minor_.tick = 0;
    call_.caller = saved.caller;
    minor_.depth = saved.minor_depth;
}

void Data::save_step(SavedStep& saved) const {
    saved.caller = call_.caller;
    saved.minor_depth = minor_.depth;
}

void Data::restore_step(const SavedStep& saved) {
    call_.caller = saved.caller;
    minor_.depth = saved.minor_depth;
}

// The tick counts openings and closings alike, while the depth counts the scopes now open: open,
// open, close adds 3 to the tick and 1 to the depth.
void Data::open_scope() {
    minor_.tick += 1;
    minor_.depth += 1;
}

void Data::close_scope() {
    minor_.tick += 1;
    if (minor_.depth == 0) {
        // An unmatched close: report it and keep 0 rather than wrap to 4294967295, which every
        // later record of the thread would carry.
        Echo::assertion(__FILE__, __LINE__, "close_scope: minor_tick_depth.depth");
        return;
    }
    minor_.depth -= 1;
}

// The data id is unique within the process and the counter grows with each step of this context,
// so the pair tells steps apart even if the system reuses a thread id.
StepId Data::new_step_id() {
    StepId id;
    const Environment& env = environment();
    id.host = env.host_name.empty() ? std::string("localhost") : env.host_name;
    id.pid = env.process_id;
    id.tid = current_thread_id();
    id.data_id = dataId_;
    id.step_id = ++stepCounter_;
    return id;
}

Step Data::make_step(const StepName& name) { return Step{name, new_step_id()}; }

void Data::async_call_done() {
    minor_ = TickDepth{};
    // A push and a pop would each add one tick, so adding 2 accounts for a whole call whose steps
    // ran elsewhere; the depth ends where it began.
    call_.tick += 2;
}

void Data::install_call(const Interceptors::Call& call) {
    call_ = call;
    minor_ = TickDepth{};
}

// Returns the scope that was innermost, which the caller has to keep and hand to pop_scope. Just
// the pointer is stored, so the scope must stay alive until then.
const ScopeInfo* Data::push_scope(const ScopeInfo* scope) {
    const ScopeInfo* previous = innermost_;
    TRALVO_ECHO("push_scope " << static_cast<const void*>(previous) << " -> " << static_cast<const void*>(scope));
    innermost_ = scope;
    return previous;
}

void Data::pop_scope(const ScopeInfo* previous) { innermost_ = previous; }

const ScopeInfo& Data::scope_info() const {
    return innermost_ != nullptr ? *innermost_ : DummyScopeProps::instance();
}

bool Data::set_var(const std::string& name, const std::string& value) {
    call_.vars[name] = value;
    XL.logger(FeatureContext) << "Tralvo::Context: context var [" << name << "]='" << value << "'";
    // The variable is in call_.vars by now in either case; the record gets it too if it exists and
    // its context is initialised.
    if (record_ && record_->context_initialised()) {
        if (name == "USER") record_->append_user(value);
        else record_->append_context_info(name, value);
    }
    return true;
}

const std::string& Data::passport() const {
    static const std::string none;
    return record_ ? record_->passport() : none;
}

// An unchanged passport keeps the current record. A different one starts a new record, while
// holders of the shared pointer from statistics() keep the old one alive.
void Data::set_passport(const std::string& passport) {
    if (passport == this->passport()) return;
    record_ = std::make_shared<Pemsa::Record>(passport);
}

const std::shared_ptr<Pemsa::Record>& Data::statistics() {
    if (!record_) record_ = std::make_shared<Pemsa::Record>();
    return record_;
}

void Data::set_setting(const std::string& name, const std::string& value) {
    call_.settings[name] = value;
    XL.logger(FeatureContext) << "Tralvo::Context: context setting [" << name << "]='" << value << "'";
}

void Data::print(std::ostream& os) const {
    os << "Context{";
    if (!call_.root.empty())
        os << "Root=[" << call_.root << "] Caller=[" << call_.caller << "] Callee=[" << call_.callee << ']';
    PrintForms::named_map(os, "Vars", call_.vars);
    PrintForms::named_map(os, "Settings", call_.settings);
    os << "} ...";
    const ScopeInfo* scope = &scope_info();
    for (int n = 0; n < kMaxPrintedScopes && scope->is_valid(); ++n) {
        os << '\n';
        scope->print(os);
        scope = &scope->previous_scope_info();
    }
}

const ContextInfo* Info::operator->() const {
    if (const Data* data = get_data()) return data;
    Echo::warning("Context::Info () returns dummy context info");
    return &DummyContextProps::instance();
}

ContextUpdater* Updater::operator->() const {
    if (Data* data = get_data()) return data;
    Echo::warning("Context::Updater () returns dummy context updater");
    return &DummyContextProps::instance();
}

Data* get_data() {
    Data* data = static_cast<Data*>(slot().get());
    TRALVO_ECHO("get_data () returns " << static_cast<const void*>(data));
    return data;
}

// Sets owner to true just for the call that created the data. A nested call gets the existing data
// and false, so handing each flag back to uninstall_data on the same thread leaves the deletion to
// the outermost user.
Data* install_data(bool& owner) {
    Data* data = static_cast<Data*>(slot().get());
    owner = data == nullptr;
    if (owner) {
        data = new Data;
        slot().set(data);
    }
    return data;
}

void uninstall_data(bool owner) {
    if (!owner) return;
    Data* data = static_cast<Data*>(slot().get());
    if (data == nullptr) {
        Echo::warning("uninstall_data (): but data is not installed");
        return;
    }
    std::ostringstream text;
    text << "uninstall_data (), delete " << static_cast<const void*>(data) << " tid=" << current_thread_id();
    Echo::info(text.str());
    // The slot is cleared before the delete, so code reached from the destructor finds no data
    // instead of a half-destroyed object.
    slot().set(nullptr);
    delete data;
}

Admin::DeviceAdmin* get_derod(const Data* data) {
    if (data != nullptr) {
        Admin::DeviceAdmin* admin = data->derod();
        TRALVO_ECHO("get_derod (data=" << static_cast<const void*>(data) << "), returns "
                                       << static_cast<const void*>(admin));
        return admin;
    }
    Admin::DeviceAdmin* admin = Admin::Devices::main_admin();
    TRALVO_ECHO("get_derod (data=nil), returns default " << static_cast<const void*>(admin));
    return admin;
}

}  // namespace Tralvo400::Context

namespace Tralvo400::Context {

bool AsyncStepSpec::empty() const {
    return call.root.empty() && call.caller.empty() && call.callee.empty() && device == nullptr && developer.empty() &&
           architect.empty();
}

// Copies what an asynchronous call needs to carry along. Without data on this thread the result is
// a default spec.
AsyncStepSpec async_step_spec(bool withPassport) {
    AsyncStepSpec spec;
    const Data* data = get_data();
    if (data == nullptr) return spec;
    spec.call = data->call();
    // The passport lives in the record, not in the copied call, so it has to be added separately.
    if (withPassport && !data->passport().empty()) spec.call.passport = data->passport();
    spec.device = data->derod();
    spec.developer = data->developer();
    spec.architect = data->architect();
    return spec;
}

}  // namespace Tralvo400::Context
