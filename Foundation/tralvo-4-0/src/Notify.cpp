/*
 * Passes a written record to the action installed on a device. The call operator checks for an
 * action, takes the lock, refuses a thread that is already notifying, and then picks the call by
 * scope tag: handle() for a body record, make() and open() for a scope open, close() for a scope
 * close. Between open and close the scope action lives in the caller's holder.
 */
#include "Notify.h"

#include "Data.h"
#include "Echo.h"

#include <tralvo/EventInfo.h>
#include <tralvo/NotifyMsg.h>
#include <tralvo/context/ContextInfo.h>

#include <sstream>

namespace Tralvo400 {

namespace {

/// The flag of a thread without context record.
thread_local bool t_notifying = false;

// The flag belongs to the thread, not to a device, so an action that traces to another device is
// refused there too.
bool& notifying_flag() {
    Context::Data* data = Context::get_data();
    return data != nullptr ? data->notifying() : t_notifying;
}

std::string describe(const char* what, const Admin::Action& action, const NotifyBase::Msg& msg) {
    std::ostringstream text;
    text << what;
    action.print(text);
    text << " on ";
    msg.print(text);
    return text.str();
}

// Runs before open(), so the action already has the scope's variables and arguments by then. An
// empty result or error is not passed.
void hand_scope_content(Admin::ScopeAction& scopeAction, const NotifyBase::Msg& msg) {
    const Context::ScopeInfo* scope = msg.scope();
    if (scope == nullptr) return;
    for (const auto& [name, value] : scope->scope_vars()) scopeAction.variable(name, value);
    for (const auto& [name, value] : scope->scope_args()) scopeAction.argument(name, value);
    if (!scope->scope_result().empty()) scopeAction.result(scope->scope_result());
    if (!scope->scope_error().empty()) scopeAction.error(scope->scope_error());
}

}  // namespace

Notify::Notify(const Admin::DeviceAdmin* device) : device_(device) {}

void Notify::action(const Admin::Action& action) {
    std::lock_guard guard(lock_);
    action_ = action;
    installed_.store(action_.installed(), std::memory_order_release);
}

Admin::Action Notify::action() const {
    std::lock_guard guard(lock_);
    return action_;
}

void Notify::operator()(const EventInfo& event, const Context::ContextInfo* context, Holder* holder, void* data) {
    // Checking without the lock keeps records cheap while no action is installed. The check is
    // repeated under the lock because action() may have changed it in between.
    if (!installed_.load(std::memory_order_acquire)) {
        TRALVO_ECHO("Derod::Notify: optimistic action is nop");
        return;
    }
    std::lock_guard guard(lock_);
    if (!action_.installed()) {
        TRALVO_ECHO("Derod::Notify: synced action is nop");
        return;
    }
    bool& flag = notifying_flag();
    // The old value is restored, not simply false: a refused inner call must leave the flag set
    // for the outer one still running.
    const bool saved = flag;
    flag = true;
    struct Restore {
        bool& flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{flag, saved};
    if (saved) {
        Echo::error("Derod::Notify: action loop interrupted");
        return;
    }
    const NotifyBase::Msg msg(&event, context, data, device_);
    TRALVO_ECHO(describe("Derod::Notify: calling action ", action_, msg));
    const ScopeTag tag = event.scope_tag();
    if ((holder != nullptr) != (tag != ScopeBody))
        Echo::assertion(__FILE__, __LINE__, "Notify::operator (): bool (scope_action) == (scope_tag != ScopeBody)");
    try {
        switch (tag) {
            case ScopeBody:
                action_.handle(msg);
                break;
            case ScopeOpen:
                if (holder != nullptr) {
                    *holder = action_.make(msg);
                    // make() may return nothing; the holder then stays empty and the close record
                    // skips the action.
                    if (*holder) {
                        hand_scope_content(**holder, msg);
                        (*holder)->open(msg);
                    }
                }
                break;
            case ScopeClose:
                if (holder != nullptr && *holder) {
                    const Holder closing = std::move(*holder);  // emptied even when close throws
                    closing->close(msg);
                }
                break;
            case ScopePath:
                break;
        }
    } catch (...) {
        // The exception ends here; describe() runs just when error_flag() is set.
        if (Echo::error_flag()) Echo::error(describe("Derod::Notify: failed while calling action ", action_, msg));
    }
}

}  // namespace Tralvo400
