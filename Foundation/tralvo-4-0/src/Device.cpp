/*
 * Ties device handles to the objects that do the work. A handle made from a State owns its device
 * object and deletes it, while a default-made one holds null and resolves to the main device
 * registered at the time of the call. The free functions find the calling thread's device and fall
 * back to the main one, which throws std::logic_error until start-up has registered it.
 */
#include <tralvo/admin/Device.h>

#include "Data.h"
#include "Devices.h"
#include "Echo.h"

#include <tralvo/admin/DerodBase.h>

#include <sstream>
#include <stdexcept>

namespace Tralvo400::Admin {

namespace Devices {
DerodMaker derod_maker();
std::uint32_t current_state_number();
}  // namespace Devices

Device::Device() { Echo::info("Device::Device (), derod_=nil"); }

Device::Device(const State& state) {
    const Devices::DerodMaker maker = Devices::derod_maker();
    if (maker == nullptr) throw std::logic_error("Device: the trace library has not been started");
    derod_ = maker(state, this);
}

Device::~Device() {
    std::ostringstream text;
    text << "Device::~Device (), derod_=" << static_cast<const void*>(derod_);
    Echo::info(text.str());
    delete derod_;
}

DeviceAdmin& Device::device_admin() {
    if (derod_ != nullptr) return *derod_;
    return main_device_admin();
}

const DeviceAdmin& Device::device_admin() const {
    if (derod_ != nullptr) return *derod_;
    return main_device_admin();
}

std::ostream& Device::print(std::ostream& os) const { return device_admin().print(os); }

// Holds no device object of its own, so the same handle stays usable when a restart registers
// another main device.
Device& Device::main() {
    static Device* handle = new Device;  // used by devices and threads until the process ends
    return *handle;
}

Device& main_device() { return Device::main(); }

DeviceAdmin& main_device_admin() {
    DeviceAdmin* admin = Devices::main_admin();
    if (admin == nullptr) throw std::logic_error("main_device_admin: the trace library has not been started");
    return *admin;
}

// Single-device mode skips the thread's context altogether. Otherwise a thread whose context names
// no device gets the main one.
DeviceAdmin& get_device_admin() {
    if (Devices::single_device()) return main_device_admin();
    DeviceAdmin* admin = Context::get_derod(Context::get_data());
    return admin != nullptr ? *admin : main_device_admin();
}

Device& get_device() {
    DeviceAdmin& admin = get_device_admin();
    if (auto* derod = dynamic_cast<DerodBase*>(&admin)) return derod->device();
    return main_device();
}

}  // namespace Tralvo400::Admin

namespace Tralvo400 {
std::uint32_t state_number() { return Admin::Devices::current_state_number(); }
}  // namespace Tralvo400
