// Notify.h — hands each written record of a device to the device's action (internal).
//
// Calls of one device are serialised; a thread already inside a notification is refused
// (an action that traces to the same device would otherwise recurse); exceptions from actions
// never reach the tracing code.
#pragma once

#include <tralvo/admin/Action.h>
#include <tralvo/admin/ScopeAction.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace Tralvo400 {

class EventInfo;
namespace Admin {
class DeviceAdmin;
}
namespace Context {
class ContextInfo;
}

class Notify {
public:
    using Holder = std::unique_ptr<Admin::ScopeAction>;

    explicit Notify(const Admin::DeviceAdmin* device);
    void action(const Admin::Action& action);
    Admin::Action action() const;

    /// Dispatches the written record of `event`. `holder` is the scope-action holder of a
    /// scope open or close record, null for other records.
    void operator()(const EventInfo& event, const Context::ContextInfo* context, Holder* holder, void* data = nullptr);

private:
    const Admin::DeviceAdmin* device_;
    mutable std::recursive_mutex lock_;  // an action may trace to its own device from inside a notification
    Admin::Action action_;
    std::atomic<bool> installed_{false};
};

}  // namespace Tralvo400
