// Message.h — the record as a device's predicate and action see it.
#pragma once

#include <tralvo/TralvoExport.h>

namespace Tralvo400 {

class EventInfo;
namespace Context {
class ContextInfo;
}

namespace Admin {

class DeviceInfo;

/// One record handed to a predicate or an action. Valid only during the call it is given to.
class TRALVO_API Message {
public:
    virtual ~Message();
    /// The record's event.
    virtual const EventInfo* event() const = 0;
    /// The description of the target device.
    virtual const DeviceInfo& device_info() const = 0;
    /// The concrete message's second object: the device's Config for a filter message, the
    /// scope for a notification message.
    virtual const void* subject() const = 0;
    /// The writing thread's call context; the library's placeholder context when there is none.
    virtual const Context::ContextInfo* context_info() const = 0;
    /// The caller's data.
    virtual void* data() const = 0;
};

}  // namespace Admin

/// The common part of the library's messages: event, context and data given at construction.
class TRALVO_API MsgBase : public Admin::Message {
public:
    MsgBase(const EventInfo* event, const Context::ContextInfo* context, void* data);
    ~MsgBase() override;
    const EventInfo* event() const override { return event_; }
    /// context(), or the placeholder context when the record has none.
    const Context::ContextInfo* context_info() const override;
    void* data() const override { return data_; }
    /// The context given at construction (may be null).
    virtual const Context::ContextInfo* context() const { return context_; }

    /// The placeholder context answered for records without one; installed by the call-context
    /// layer when it starts (null until then).
    static void set_placeholder_context(const Context::ContextInfo* placeholder);

private:
    const EventInfo* event_;
    const Context::ContextInfo* context_;
    void* data_;
};

}  // namespace Tralvo400
