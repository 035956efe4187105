/*
 * Keeps the process-wide device table and the few values looked up without it. The table and the
 * next number change together under the registry lock, while the single-device flag, main device,
 * maker and state number are atomics that readers load without locking. Registration can only end
 * single-device mode; restart() alone brings it back.
 */
#include "Devices.h"

#include "Echo.h"

#include <tralvo/admin/Device.h>
#include <tralvo/admin/DeviceAdmin.h>

#include <map>
#include <mutex>

namespace Tralvo400::Admin::Devices {

namespace {

struct Registry {
    std::mutex lock;
    std::int32_t next = 1;
    std::map<std::int32_t, DeviceAdmin*> devices;
};

Registry& registry() {
    static Registry* r = new Registry;  // lives as long as any device may go away
    return *r;
}

std::atomic<bool> g_single{true};
std::atomic<DeviceAdmin*> g_main{nullptr};
std::atomic<DerodMaker> g_maker{nullptr};
std::mutex g_stateLock;
std::atomic<std::uint32_t> g_stateNumber{0};

}  // namespace

DeviceId register_device_admin(DeviceAdmin* admin) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const std::int32_t id = r.next++;
    r.devices[id] = admin;
    // The exchange reports the change once: device 1 leaves the flag alone, device 2 clears it,
    // and device 3 finds it already cleared.
    if (id != 1 && g_single.exchange(false, std::memory_order_release)) Echo::info("Multi device behaviour");
    return DeviceId(id);
}

void unregister_device_admin(DeviceId id) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.devices.erase(id.value());
}

// The lock is released on return, so the caller must keep the device from going away while it uses
// the pointer.
DeviceAdmin* find(DeviceId id) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const auto it = r.devices.find(id.value());
    return it == r.devices.end() ? nullptr : it->second;
}

bool single_device() { return g_single.load(std::memory_order_acquire); }

void register_main_derod(DeviceAdmin* admin) {
    TRALVO_ECHO("Derod::register_main_derod");
    g_main.store(admin, std::memory_order_release);
}

DeviceAdmin* main_admin() { return g_main.load(std::memory_order_acquire); }

void restart() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    g_main.store(nullptr, std::memory_order_release);
    // With a device still registered, numbering goes on, so no new device can take over its number
    // and its table entry.
    if (!r.devices.empty()) return;
    r.next = 1;
    g_single.store(true, std::memory_order_release);
}

void set_derod_maker(DerodMaker maker) { g_maker.store(maker); }

DerodMaker derod_maker() { return g_maker.load(); }

void bump_state_number() {
    std::lock_guard guard(g_stateLock);
    g_stateNumber.fetch_add(1, std::memory_order_release);
}

std::uint32_t current_state_number() { return g_stateNumber.load(std::memory_order_acquire); }

}  // namespace Tralvo400::Admin::Devices
