/*
 * Runs a scope from construction to destruction: it is pushed on the context data, its opening and
 * closing records are written through a device, and on destruction the former scope, developer and
 * architect come back. ScopeBase forwards to ScopeBaseImpl, which asks a policy for the texts and
 * passes variables, arguments, results and errors on to the sink and the statistics action.
 * open_or_close has to run with true first and with false before destruction, because the closing
 * record depends on what opening stored. Scopes must end in reverse order of their construction.
 * CallInfo composes the texts for calls.
 */
#include "ScopeBaseImpl.h"

#include "Data.h"
#include "Derod.h"
#include "Echo.h"
#include "PrintForms.h"

#include <tralvo/Logger.h>
#include <tralvo/admin/Device.h>
#include <tralvo/admin/DevInfo.h>
#include <tralvo/context/CallInfo.h>

#include <exception>
#include <ostream>
#include <sstream>
#include <typeinfo>
#include <vector>

namespace Tralvo400::Scope {

namespace {

constexpr const char* kOutOfOrder = "Scopes were closed out-of-order. Tralvo workflow data may have been corrupted.";

// Works on a copy, so the caller's builder keeps its own feature.
Builder regular(const Builder& builder) {
    Builder copy(builder);
    copy.feature(FeatureRegular);
    return copy;
}

/// A text composed by a policy. The streams are kept per thread (making one costs more than the
/// record it composes); a policy that opens scopes while it prints gets a stream of its own.
template <class Print>
std::string composed(Print&& print) {
    // `depth` is the number of compositions in progress on this thread. A nested call finds depth
    // 1 and takes pool[1], leaving the outer text in pool[0] alone. The streams are held by
    // pointer so that `os` stays valid when a nested call makes the vector grow.
    thread_local std::vector<std::unique_ptr<std::ostringstream>> pool;
    thread_local std::size_t depth = 0;
    if (depth == pool.size()) pool.push_back(std::make_unique<std::ostringstream>());
    std::ostringstream& os = *pool[depth];
    os.str(std::string());
    os.clear();
    // Lowers the depth even if print throws; otherwise that stream would stay reserved for the
    // life of the thread.
    struct Depth {
        std::size_t& d;
        ~Depth() { --d; }
    } guard{++depth};
    print(os);
    return os.str();
}

/// What a device filter sees of a scope's record: the policy's text for the open flag,
/// composed once.
class PolicyDevInfo : public Admin::DevInfo {
public:
    // Holds the policy by reference, so the policy must outlive this object.
    PolicyDevInfo(const ScopeBase::PolicyIntf& policy, bool open) : policy_(policy), open_(open) {}
    std::string description() const override {
        // Composed only when first asked for, so a filter that ignores the text costs nothing.
        // Filter and record then share one text, which matters for a policy that reads the clock,
        // as CallInfo does for SPENT.
        if (!done_) {
            text_ = composed([&](std::ostream& os) { policy_.print_close(os, open_); });
            done_ = true;
        }
        return text_;
    }

private:
    const ScopeBase::PolicyIntf& policy_;
    bool open_;
    mutable bool done_ = false;
    mutable std::string text_;
};

EventInfo with_tag(const EventInfo& e, ScopeTag tag) {
    return EventInfo(e.importance(), e.severity(), e.log_level(), e.at(), e.text(), e.active(), e.alert(), tag,
                     e.feature(), e.device());
}

/// Writes one record of `event` whose text `body` writes, handing `holder` to the device's
/// action; false when the device refused the event.
template <class Body>
bool write_record(const EventInfo& event, const Admin::DevInfo& devInfo, Notify::Holder* holder, Body&& body) {
    Admin::DeviceAdmin* admin =
        event.device() != nullptr ? &event.device()->device_admin() : &Admin::get_device_admin();
    // Only the exact type Derod passes, not a class derived from it; this check is what makes the
    // static_cast below valid.
    if (typeid(*admin) != typeid(Derod)) return false;
    auto* derod = static_cast<Derod*>(admin);
    // Asked before lock_record, so a refused event returns without taking the record lock here.
    if (!derod->is_active(event, devInfo, Context::get_data())) return false;
    derod->lock_record();
    // Releases the record on every way out: a null header, a normal end or an exception from the
    // body.
    struct Unlock {
        Derod* device;
        ~Unlock() { device->unlock_record(); }
    } unlock{derod};
    std::ostream* os = derod->header(event);
    if (os == nullptr) return false;
    try {
        body(*os);
    } catch (...) {
        // A header that gave a stream is followed by its footer even when the body throws, and
        // only then does the exception go on.
        derod->footer(devInfo, holder);
        throw;
    }
    derod->footer(devInfo, holder);
    return true;
}

}  // namespace

// ---- ScopeBaseImpl ----

ScopeBaseImpl::ScopeBaseImpl(const Builder& builder, ScopeBase* owner)
    : props_(regular(builder)), step_(props_, &props_), owner_(owner) {
    Context::Data* data = Context::get_data();  // the step part keeps one installed
    // The ticks and depths below are read after the push. The returned scope is kept so that
    // pop_scope can reinstate it; null means this scope is the outermost, with depth 0.
    previous_ = data->push_scope(this);
    majorTick_ = data->major_tick();
    majorDepth_ = data->major_depth();
    minorTick_ = data->minor_tick();
    minorDepth_ = data->minor_depth();
    depth_ = previous_ != nullptr ? previous_->depth() + 1 : 0;
    if (props_.has_step_data() || !props_.architect().empty() || !props_.developer().empty()) {
        // A step or an architect replaces both names, so a builder with an architect but no
        // developer sets the developer to empty. A developer alone leaves the architect as it was.
        // The flags tell the destructor which names to put back.
        const bool named = !props_.step().empty() || !props_.architect().empty();
        if (named) {
            keptArchitect_ = data->architect();
            data->set_architect(props_.architect());
            replacedArchitect_ = true;
        }
        if (named || !props_.developer().empty()) {
            keptDeveloper_ = data->developer();
            data->set_developer(props_.developer());
            replacedDeveloper_ = true;
        }
    }
}

ScopeBaseImpl::~ScopeBaseImpl() {
    Context::Data* data = Context::get_data();
    if (data != nullptr) {
        pop_scope();
        if (replacedDeveloper_) data->set_developer(keptDeveloper_);
        if (replacedArchitect_) data->set_architect(keptArchitect_);
    } else {
        report_out_of_order();
    }
    // The statistics action ends its record first, then the sink goes; the step part last.
    statistics_.reset();
    sink_.reset();
}

// The caller must have checked that context data exists. If scope A is destroyed while B, opened
// inside it, is still current, then `current` is B: previous_ can't be trusted as the new top, so
// null is passed and the disorder reported.
void ScopeBaseImpl::pop_scope() {
    Context::Data* data = Context::get_data();
    const Context::ScopeInfo* current = &data->scope_info();
    TRALVO_ECHO("pop_scope " << static_cast<const void*>(previous_) << " <- " << static_cast<const void*>(current));
    if (current == this) {
        data->pop_scope(previous_);
        return;
    }
    data->pop_scope(nullptr);
    report_out_of_order();
}

void ScopeBaseImpl::report_out_of_order() const {
    // On the scope's own device: the thread's device may already be another scope's.
    const EventInfo& e = props_.event();
    // Importance, severity and log level come from Assert, while position and device are those of
    // this scope.
    const EventInfo report(Assert.importance(), Assert.severity(), Assert.log_level(), e.at(), nullptr, true, false,
                           ScopeBody, FeatureRegular, e.device());
    // This runs from the destructor, where an escaping exception would end the program, so a
    // failing report is dropped.
    try {
        report.logger(FeatureRegular) << kOutOfOrder;
    } catch (...) {
    }
}

void ScopeBaseImpl::open_or_close(const ScopeBase::PolicyIntf& policy, bool open) {
    // Counterpart of save_step at the end of opening; it comes first so that the closing record is
    // written with the step restored.
    if (!open && step_.saves()) step_.restore_step();
    // True while an exception is unwinding this thread, which on closing usually means that the
    // scope is being left by it.
    const bool exception = std::uncaught_exceptions() > 0;
    EventInfo event = props_.event();
    if (exception) event = event.with_severity(props_.exception_severity(), EventInfo::OnlyHigher);
    // The name must be settled before anything is written, since print_close of a policy may use
    // it and the statistics below are made with it.
    if (props_.name().empty()) props_.name(composed([&](std::ostream& os) { policy.print_open(os); }));
    // A closing record is written only if the opening one was, so a device that refused the start
    // does not get a lone end.
    if (open || written_) {
        const PolicyDevInfo devInfo(policy, open);
        const bool wrote = write_record(with_tag(event, open ? ScopeOpen : ScopeClose), devInfo, &sink_,
                                        [&](std::ostream& os) {
                                            os << devInfo.description();
                                            print_details(os);
                                        });
        // Set only by a successful opening. It also decides between Show and Hide in print.
        if (open && wrote) written_ = true;
    } else if (exception) {
        TRALVO_ECHO("Exiting silent scope with uncaught exception");
        // The scope stayed silent at opening, so its exit by exception gets a single ScopeBody
        // record with the closing text. No holder is passed, which leaves sink_ out of it.
        const PolicyDevInfo devInfo(policy, false);
        (void)write_record(with_tag(event, ScopeBody), devInfo, nullptr, [&](std::ostream& os) {
            os << "Uncaught Exception in SilentScope: " << devInfo.description();
            print_details(os);
        });
    }
    if (!open) return;
    if (const Pemsa::PemsaManager* manager = Pemsa::the_pemsa_manager()) {
        try {
            statistics_ = manager->make(props_.name(), props_.args());
        } catch (...) {
            statistics_.reset();  // the statistics of a scope never stop the scope
        }
    }
    // Read again because writing the opening record may have moved the counters on since the
    // constructor.
    const Context::Data* data = Context::get_data();
    minorTick_ = data->minor_tick();
    minorDepth_ = data->minor_depth();
    if (step_.saves()) step_.save_step();
}

void ScopeBaseImpl::print_details(std::ostream& os) const {
    if (!props_.result().empty()) os << " Result=" << props_.result();
    PrintForms::named_map(os, "Args", props_.args());
    PrintForms::named_map(os, "Vars", props_.vars());
    PrintForms::named_map(os, "Settings", settings_);
    if (!props_.error().empty()) os << "\nError=" << props_.error();
}

bool ScopeBaseImpl::set_var(const std::string& name, const std::string& value) {
    // props_ keeps the value for the records written later. Before opening, sink_ and statistics_
    // are empty, so a value set then is only kept here; the other setters work the same way.
    props_.do_var(name, value);
    if (sink_) sink_->variable(name, value);
    if (statistics_) statistics_->variable(name, value);
    return true;
}

bool ScopeBaseImpl::set_arg(const std::string& name, const std::string& value) {
    props_.do_arg(name, value);
    if (sink_) sink_->argument(name, value);
    if (statistics_) statistics_->argument(name, value);
    return true;
}

bool ScopeBaseImpl::set_result(const std::string& text) {
    props_.do_result(text);
    if (sink_) sink_->result(text);
    if (statistics_) statistics_->result(text);
    return true;
}

bool ScopeBaseImpl::set_error(const std::string& text) {
    props_.do_error(text);
    if (sink_) sink_->error(text);
    if (statistics_) statistics_->error(text);
    return true;
}

bool ScopeBaseImpl::set_scope_setting(const std::string& name, const std::string& value) {
    // Settings go to neither sink nor statistics; they show up in this scope's records and print
    // form. A repeated name replaces the earlier value.
    settings_[name] = value;
    return true;
}

bool ScopeBaseImpl::update_outgoing_connection_ids(const std::string& hex) {
    // False also when the scope has no statistics action, for instance because making it failed.
    return statistics_ ? statistics_->outgoing_connection_ids(hex) : false;
}

bool ScopeBaseImpl::update_pemsa_record_outgoing_connection_ids(const std::string& hex) const {
    // The cast is valid because ScopeBase creates its ScopeBaseImpl as a non-const object.
    return const_cast<ScopeBaseImpl*>(this)->update_outgoing_connection_ids(hex);
}

const Context::ScopeInfo& ScopeBaseImpl::previous_scope_info() const {
    // The outermost scope has no predecessor; the shared dummy lets callers use the reference
    // without a null check.
    return previous_ != nullptr ? *previous_ : Context::DummyScopeProps::instance();
}

void ScopeBaseImpl::print(std::ostream& os) const { PrintForms::scope(os, *this, written_); }

// ---- ScopeBase ----

ScopeBase::PolicyIntf::~PolicyIntf() = default;

// Construction pushes the scope but writes no record; that waits for open_or_close, which needs
// the policy.
ScopeBase::ScopeBase(const Builder& builder) : impl_(std::make_unique<ScopeBaseImpl>(builder, this)) {}
ScopeBase::~ScopeBase() = default;

void ScopeBase::open_or_close(const PolicyIntf& policy, bool open) { impl_->open_or_close(policy, open); }

bool ScopeBase::do_set_scope_var(const std::string& name, const std::string& value) {
    return impl_->set_var(name, value);
}
bool ScopeBase::do_set_scope_arg(const std::string& name, const std::string& value) {
    return impl_->set_arg(name, value);
}
bool ScopeBase::do_set_scope_result(const std::string& text) { return impl_->set_result(text); }
bool ScopeBase::do_set_scope_error(const std::string& text) { return impl_->set_error(text); }
// Constantly true, so that a scope can be declared in the condition of an if and live through its
// block.
ScopeBase::operator bool() const { return true; }
const Context::ScopeInfo& ScopeBase::previous_scope_updater() const { return impl_->previous_scope_info(); }
void ScopeBase::print(std::ostream& os) const { impl_->print(os); }
bool ScopeBase::do_update_pemsa_record_outgoing_connection_ids(const std::string& hex) {
    return impl_->update_outgoing_connection_ids(hex);
}
bool ScopeBase::do_set_scope_setting(const std::string& name, const std::string& value) {
    return impl_->set_scope_setting(name, value);
}
const ScopeBase::Map& ScopeBase::scope_settings() const { return impl_->scope_settings(); }
const Context::ScopeInfo& ScopeBase::info() const { return *impl_; }
const std::string& ScopeBase::name() const { return impl_->name(); }
bool ScopeBase::written() const { return impl_->written(); }

std::ostream& operator<<(std::ostream& os, const ScopeBase& scope) {
    scope.print(os);
    return os;
}

}  // namespace Tralvo400::Scope

namespace Tralvo400::Context {

// The clock is read here, so SPENT counts from construction and not from the START record.
CallInfo::CallInfo(bool outgoing, const Step& caller, bool noResponse)
    : outgoing_(outgoing), caller_(caller), noResponse_(noResponse), start_(SimpleTime400::ClockTraits::now()) {}

void CallInfo::print_open(std::ostream& os, const Scope::ScopeBase& scope) const { os << scope.name(); }

void CallInfo::print_close(std::ostream& os, const Scope::ScopeBase& scope, bool open) const {
    // The callee of an incoming call is looked up while the START text is composed and then kept,
    // so END names the same one even if the context has changed meanwhile.
    if (open && !outgoing_ && callee_.empty()) {
        if (const Data* data = get_data()) callee_ = data->callee();
    }
    // A finished outgoing call f with a known caller reads "END OUTGOING CALL f SPENT [...] FROM
    // [...]"; empty steps are left out.
    os << (open ? "START" : "END") << ' ' << (outgoing_ ? "OUTGOING" : "INCOMING") << " CALL " << scope.name();
    if (noResponse_) os << " (NO RESPONSE)";
    if (!open) os << " SPENT [" << (SimpleTime400::ClockTraits::now() - start_) << ']';
    if (!caller_.empty()) os << " FROM [" << caller_ << ']';
    if (!callee_.empty()) os << " TO [" << callee_ << ']';
}

}  // namespace Tralvo400::Context
