/*
 * Implements the message handed to an action: what MsgBase keeps, plus the device the record came
 * from.
 */
#include <tralvo/NotifyMsg.h>

#include <tralvo/EventInfo.h>
#include <tralvo/admin/DeviceAdmin.h>
#include <tralvo/context/ContextInfo.h>

#include <ostream>

namespace Tralvo400::NotifyBase {

Msg::Msg(const EventInfo* event, const Context::ContextInfo* context, void* data, const Admin::DeviceAdmin* device)
    : MsgBase(event, context, data), device_(device) {}

Msg::~Msg() = default;

const Admin::DeviceInfo& Msg::device_info() const {
    // Fetched on first use and then kept, so the returned reference lasts as long as the message
    // and later changes of the device do not show.
    if (!info_) info_ = device_ != nullptr ? device_->device_info() : Admin::DeviceInfo();
    return *info_;
}

const Context::ScopeInfo* Msg::scope() const {
    // The scope may come from the placeholder context; it is null if there is none either.
    const Context::ContextInfo* context = context_info();
    return context != nullptr ? &context->scope_info() : nullptr;
}

const void* Msg::subject() const { return scope(); }

void Msg::print(std::ostream& os) const {
    os << "Msg(";
    if (event() != nullptr) event()->print(os);
    os << ')';
}

std::ostream& operator<<(std::ostream& os, const Msg& msg) {
    msg.print(os);
    return os;
}

}  // namespace Tralvo400::NotifyBase
