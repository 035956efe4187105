// Message.cpp — the common part of the library's messages.
#include <tralvo/admin/Message.h>

#include <atomic>

namespace Tralvo400 {
namespace {

// Used for messages that have no context of their own. Just the pointer is stored, so the object
// must stay alive while it is set.
std::atomic<const Context::ContextInfo*> placeholder{nullptr};

}  // namespace

Admin::Message::~Message() = default;

MsgBase::MsgBase(const EventInfo* event, const Context::ContextInfo* context, void* data)
    : event_(event), context_(context), data_(data) {}

MsgBase::~MsgBase() = default;

// Null when there is neither an own context nor a placeholder, so callers must check.
const Context::ContextInfo* MsgBase::context_info() const {
    const Context::ContextInfo* given = context();
    return given != nullptr ? given : placeholder.load();
}

void MsgBase::set_placeholder_context(const Context::ContextInfo* p) { placeholder.store(p); }

}  // namespace Tralvo400
