// Interceptors.cpp — the call interceptors: call scopes on the thread's call-scope stack and
// the call context taken over from, and handed back to, the other side.
#include <tralvo/interceptors/Interceptors.h>

#include "CallScopeStack.h"
#include "CallText.h"
#include "Data.h"
#include "Echo.h"
#include "PemsaBridge.h"
#include "PemsaManager.h"
#include "PrintForms.h"

#include <tralvo/Logger.h>
#include <tralvo/scope/Scope.h>

#include <exception>

namespace Tralvo400::Interceptors {

namespace {

/// A call scope kept on the call-scope stack.
class CallScoper : public Context::CallScopeEntry {
public:
    CallScoper(const Scope::Builder& builder, bool outgoing, const Context::Step& caller)
        : scope(builder, outgoing, caller) {}
    // Lives inside the stack entry, so the scope begins with the push and ends when the popped
    // entry is destroyed. Whatever the scope should report has to be set before the pop.
    Scope::CallScope scope;
};

// Null for an empty stack and also for an entry of another type, so callers need only one test.
CallScoper* top(Context::Data& data) {
    if (data.call_scopes().empty()) return nullptr;
    return dynamic_cast<CallScoper*>(data.call_scopes().top());
}

// An empty stack gives false for both directions. The before functions therefore test for
// emptiness separately, while the after functions rely on the false.
bool top_is(Context::Data& data, bool outgoing) {
    const CallScoper* t = top(data);
    return t != nullptr && t->scope.value().outgoing() == outgoing;
}

// Marks the record only when this call created it. A record that was there already stays unmarked,
// and uninstall_if_done leaves it to its owner.
Context::Data* install(Context::Data*& data) {
    bool owner = false;
    data = Context::install_data(owner);
    if (owner) data->installed_by_interceptor() = true;
    return data;
}

/// Removes a record an interceptor installed once no call and no scope needs it.
void uninstall_if_done(Context::Data* data) {
    // All the conditions must hold: the record came from an interceptor, has no open call and no
    // guard, and is still the one installed on this thread. The last one matters because
    // uninstall_data is not told which record to remove.
    if (data->installed_by_interceptor() && data->call_scopes().empty() && data->guards() == 0 &&
        Context::get_data() == data)
        Context::uninstall_data(true);
}

void push(Context::Data& data, const Scope::Builder& builder, bool outgoing, const Context::Step& caller) {
    data.call_scopes().push(std::make_unique<CallScoper>(builder, outgoing, caller), outgoing);
}

// Acts on the top entry, so it has to run before the pop. An empty error leaves the scope as it
// is.
void set_error(Context::Data& data, const std::string& error) {
    if (error.empty()) return;
    if (CallScoper* t = top(data)) t->scope.do_set_scope_error(error);
}

void fill(const Context::Data& data, Call& call, const std::string& passport) {
    // Copies the whole call first; the passport is set afterwards because this assignment would
    // overwrite it.
    call = data.call();
    call.passport = passport;
}

/// Hands a text to the thread's scopes, innermost first, until one takes it.
void offer_connection_ids(const Context::Data& data, const std::string& text) {
    if (text.empty()) return;
    const Context::ScopeInfo* scope = &data.scope_info();
    // The bound ends the walk even if the chain of previous scopes is very long or closes on
    // itself.
    for (int n = 0; n < 1000 && scope->is_valid(); ++n, scope = &scope->previous_scope_info())
        if (scope->update_pemsa_record_outgoing_connection_ids(text)) return;
}

/// The call taken over from the other side; the passport only for a request.
void take_over(Context::Data& data, const Call& call, bool withPassport) {
    // For a reply the work ends after this step, so the record's own passport is not replaced by
    // the one that came back. For a request the passport is stored even when the trace library
    // cannot process it; that case only adds a log record.
    data.install_call(call);
    if (!withPassport) return;
    data.set_passport(call.passport);
    if (!call.passport.empty() && Pemsa::status() != 4)
        XL.logger(FeatureAdmin) << "Tralvo::Admin: Pemsa Library is not initialized. Cannot process passport.";
}

/// A text from the other side in a record: cut, so a huge text cannot flood the log.
std::string quoted(const std::string& text) {
    constexpr std::size_t kShown = 4096;
    // A text of 5000 characters is logged as its first 4096 followed by "... (5000 characters)";
    // one of exactly 4096 is logged whole.
    if (text.size() <= kShown) return text;
    return text.substr(0, kShown) + "... (" + std::to_string(text.size()) + " characters)";
}

// Works on a copy because the caller's builder is const and may be used again for other calls.
Scope::Builder step_saving(const Scope::Builder& builder) {
    Scope::Builder copy(builder);
    copy.async(true);
    return copy;
}

}  // namespace

// Opens a scope that stays on the stack until after_outgoing_call or
// after_outgoing_call_no_response closes it on the same thread.
void before_outgoing_call(Call& request, const Scope::Builder& builder) {
    Context::Data* data = nullptr;
    install(data);
    // An outgoing call may start on an empty stack or from within an incoming call, but not
    // directly inside another outgoing one. On a breach request is left unfilled and no scope is
    // opened.
    if (!data->call_scopes().empty() && !top_is(*data, false)) {
        Echo::assertion(__FILE__, __LINE__, "Data::before_outgoing_call: pre_condition");
        return;
    }
    // The step that is the callee so far becomes the caller of the new scope. The passport is read
    // after this, with the new scope in place.
    push(*data, step_saving(builder), true, data->callee());
    const std::string passport = Pemsa::read_passport(data->passport());
    fill(*data, request, passport);
    offer_connection_ids(*data, passport);
    XS.logger(FeatureContext) << "before_outgoing_call emits " << request;
}

void before_outgoing_call(std::string& request, const Scope::Builder& builder) {
    Call call;
    before_outgoing_call(call, builder);
    // Written in any case: after a failed precondition the text is that of a default Call.
    request = CallText::write(call);
}

// No reply will come, so nothing is pushed: a short-lived scope opens and closes at once, and no
// after function belongs to this call.
void before_outgoing_call_async(Call& request, const Scope::Builder& builder) {
    Context::Data* data = nullptr;
    install(data);
    if (!data->call_scopes().empty() && !top_is(*data, false)) {
        Echo::assertion(__FILE__, __LINE__, "Data::before_outgoing_call: pre_condition");
        return;
    }
    { Scope::TimedScope once(step_saving(builder), std::string()); }
    const std::string passport = Pemsa::read_passport(data->passport());
    // Copied before async_call_done, so the request holds the record as it stood for this call and
    // not as it is left for the next one.
    fill(*data, request, passport);
    builder.event().logger(FeatureRegular) << PrintForms::async_outgoing_call_title(builder.name(), data->callee());
    data->async_call_done();
    // With no after function to do it, a record made for this call has to be removed here. The
    // pointer must not be used afterwards.
    uninstall_if_done(data);
}

void before_outgoing_call_async(std::string& request, const Scope::Builder& builder) {
    Call call;
    before_outgoing_call_async(call, builder);
    request = CallText::write(call);
}

// The mirror of the outgoing side: the stack must be empty or have an outgoing call on top, as
// when caller and served step share a thread.
void before_incoming_call(const Call& request, const Context::StepName& served, const Scope::Builder& builder) {
    XS.logger(FeatureContext) << "before_incoming_call receives " << request;
    Context::Data* data = nullptr;
    install(data);
    if (!data->call_scopes().empty() && !top_is(*data, true)) {
        Echo::assertion(__FILE__, __LINE__, "Data::before_incoming_call: pre_condition");
        return;
    }
    // Must come before the push, because the callee handed to push is read from the record and has
    // to be the one from the request.
    take_over(*data, request, true);
    Scope::Builder copy(builder);
    copy.step(served);
    push(*data, copy, false, data->callee());
}

// True means that the text could be read, not that a scope was opened, as the precondition may
// still fail. After false nothing was opened, so no after_incoming_call belongs to this request.
bool before_incoming_call(const std::string& request, const Context::StepName& served,
                          const Scope::Builder& builder) {
    Call call;
    if (!CallText::read_position(request, call)) {
        EventInfo(Error, At(__FILE__, __LINE__)).logger(FeatureRegular)
            << "before_incoming_call failed to deserialize '" << quoted(request) << "'";
        return false;
    }
    before_incoming_call(call, served, builder);
    return true;
}

void after_incoming_call(Call& reply, const std::string& error) {
    // Only looks the record up. Creating one here would make no sense, since a matching
    // before_incoming_call must have left its scope on it.
    Context::Data* data = Context::get_data();
    if (data == nullptr) {
        Echo::assertion(__FILE__, __LINE__, "Context::after_incoming_call data not installed: data");
        return;
    }
    if (!top_is(*data, false)) {
        Echo::assertion(__FILE__, __LINE__, "Data::after_incoming_call: pre_condition");
        return;
    }
    set_error(*data, error);
    // Saved before the pop and put back after it, so the reply names the step that served the
    // call, whatever the pop leaves in the record.
    const Context::Step current = data->callee();
    (void)data->call_scopes().pop();
    data->call().callee = current;
    fill(*data, reply, data->passport());
    XS.logger(FeatureContext) << "after_incoming_call emits " << reply;
    // Last, because it may remove the record that fill and the log line still use.
    uninstall_if_done(data);
}

void after_incoming_call(std::string& reply, const std::string& error) {
    Call call;
    after_incoming_call(call, error);
    reply = CallText::write(call);
}

// Closes the scope opened by before_outgoing_call. The reply is taken over first, then the error
// and the callee are set on the scope, and only then is it popped.
void after_outgoing_call(const Call& reply, const std::string& error) {
    Context::Data* data = Context::get_data();
    if (data == nullptr) {
        Echo::assertion(__FILE__, __LINE__, "Context::after_outgoing_call data not installed: data");
        return;
    }
    XS.logger(FeatureContext) << "after_outgoing_call receives " << reply;
    if (!top_is(*data, true)) {
        Echo::assertion(__FILE__, __LINE__, "Data::after_outgoing_call: pre_condition");
        return;
    }
    take_over(*data, reply, false);
    set_error(*data, error);
    // Tells the scope who really answered, which is known only from the reply. top cannot be null
    // here because top_is has just succeeded.
    top(*data)->scope.value().callee(reply.callee);
    (void)data->call_scopes().pop();
    uninstall_if_done(data);
}

// When the text cannot be read the scope stays open and false is returned. The caller can still
// close it with after_outgoing_call_no_response.
bool after_outgoing_call(const std::string& reply, const std::string& error) {
    Call call;
    if (!CallText::read_stream(reply, call)) {
        EventInfo(Error, At(__FILE__, __LINE__)).logger(FeatureRegular)
            << "after_outgoing_call failed to deserialize '" << quoted(reply) << "'";
        return false;
    }
    after_outgoing_call(call, error);
    return true;
}

// Closes an outgoing call that got no readable answer. The scope is marked as unanswered before
// the pop, and nothing is taken over from the other side.
void after_outgoing_call_no_response(const std::string& error) {
    Context::Data* data = Context::get_data();
    if (data == nullptr) {
        Echo::assertion(__FILE__, __LINE__, "Context::after_outgoing_call_no_response data not installed: data");
        return;
    }
    if (!top_is(*data, true)) {
        Echo::assertion(__FILE__, __LINE__, "Data::after_outgoing_call: pre_condition");
        return;
    }
    data->async_call_done();
    set_error(*data, error);
    top(*data)->scope.value().no_response(true);
    (void)data->call_scopes().pop();
    uninstall_if_done(data);
}

}  // namespace Tralvo400::Interceptors

namespace Tralvo400 {

namespace {

// Writes the current passport as bytes into the caller's buffer. It returns 0 on success, 20 for a
// missing argument or an exception, 21 for text that is not hexadecimal and 23 for a buffer that
// is too small.
int client_start(void*, const char*, unsigned char* buffer, unsigned long length, unsigned long* outLength) {
    if (outLength == nullptr) return 20;
    try {
        const Context::Data* data = Context::get_data();
        const std::string passport = data != nullptr ? data->passport() : std::string();
        // No record or no passport is a success with zero bytes. The test stands before the buffer
        // check, so a null buffer is accepted in this case.
        if (passport.empty()) {
            *outLength = 0;
            return 0;
        }
        if (buffer == nullptr) return 20;
        // Two hexadecimal characters make one byte, so 16 bytes hold a passport of up to 32
        // characters and one of 40 returns 23. The wider type keeps the doubling from overflowing
        // where unsigned long has 32 bits.
        if (2 * static_cast<unsigned long long>(length) < passport.size()) return 23;
        bool bad = false;
        const std::size_t written = Pemsa::hex_decode(passport, buffer, length, bad);
        if (bad) {
            EventInfo(Assert, At(__FILE__, __LINE__)).logger(FeatureRegular)
                << "Tralvo::KaspClientStartCallback: passport string is not HEX. Returning error.";
            return 21;
        }
        *outLength = written;
        return 0;
    } catch (...) {
        return 20;  // a C hook: nothing may leave it
    }
}

}  // namespace

// The function itself is local to this unit; other code reaches it through this pointer.
KaspClientCallback KaspClientStartCallback = &client_start;

}  // namespace Tralvo400
