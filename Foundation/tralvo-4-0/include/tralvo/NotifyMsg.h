// NotifyMsg.h — the message an action receives for one written record.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/DeviceInfo.h>
#include <tralvo/admin/Message.h>

#include <iosfwd>
#include <optional>

namespace Tralvo400 {

namespace Admin {
class DeviceAdmin;
}
namespace Context {
class ScopeInfo;
}

namespace NotifyBase {

/// The device info is fetched from the device on first use and kept for the message's life.
class TRALVO_API Msg : public MsgBase {
public:
    Msg(const EventInfo* event, const Context::ContextInfo* context, void* data, const Admin::DeviceAdmin* device);
    ~Msg() override;
    const Admin::DeviceInfo& device_info() const override;
    /// The record's scope: the innermost scope of its context, or none.
    const void* subject() const override;
    const Context::ScopeInfo* scope() const;
    /// "Msg(" event ")".
    void print(std::ostream& os) const;

private:
    const Admin::DeviceAdmin* device_;
    mutable std::optional<Admin::DeviceInfo> info_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const Msg& msg);

}  // namespace NotifyBase
}  // namespace Tralvo400
