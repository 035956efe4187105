// Device.h — the owning handle of a trace device, and the lookup of devices.
//
// The main device exists from library start-up on; callers may create more. Every lookup
// falls back to the main device: a handle without device object, a thread without context
// record, a context record given no device.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/admin/State.h>

#include <cstdint>
#include <iosfwd>

namespace Tralvo400::Admin {

class DeviceAdmin;
class DerodBase;

class TRALVO_API Device {
public:
    /// Creates a new device object for `state`, owned by this handle.
    explicit Device(const State& state);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    /// Its own device object, or the main device's when it has none.
    DeviceAdmin& device_admin();
    const DeviceAdmin& device_admin() const;
    std::ostream& print(std::ostream& os) const;

    /// The library's main device handle (has no device object of its own).
    static Device& main();

private:
    Device();
    DerodBase* derod_ = nullptr;
};

/// The main device handle.
TRALVO_API Device& main_device();
/// The main device object; library start-up registers it before any other use.
TRALVO_API DeviceAdmin& main_device_admin();
/// The calling thread's current device: the main device while it is the only one, else the
/// device its context record selects (the main device when it has none).
TRALVO_API DeviceAdmin& get_device_admin();
/// The handle owning get_device_admin().
TRALVO_API Device& get_device();

}  // namespace Tralvo400::Admin

namespace Tralvo400 {
/// Changes whenever a device setting that affects filtering changes; clients cache filter
/// decisions while it stays.
TRALVO_API std::uint32_t state_number();
}  // namespace Tralvo400
