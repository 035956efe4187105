// Devices.h — the process's device registry and main device (internal).
//
// The device object registers itself when it is made: the registry hands out numbers from 1,
// and the first number other than 1 ends the single-device mode in which every thread uses the
// main device without looking at its context record.
#pragma once

#include <tralvo/admin/DeviceId.h>

#include <atomic>
#include <cstdint>

namespace Tralvo400::Admin {

class DeviceAdmin;
class DerodBase;
class Device;
class State;

namespace Devices {

/// Takes the next device number for `admin` and records it.
DeviceId register_device_admin(DeviceAdmin* admin);
/// Forgets a device that is going away.
void unregister_device_admin(DeviceId id);
/// The device registered under `id`, or null.
DeviceAdmin* find(DeviceId id);
/// True until a device other than number 1 registers.
bool single_device();
/// Makes `admin` the main device object.
void register_main_derod(DeviceAdmin* admin);
/// The main device object, null before start-up registered one.
DeviceAdmin* main_admin();

/// How a Device made from a State gets its device object: the library's device
/// implementation installs its maker at start-up.
using DerodMaker = DerodBase* (*)(const State& state, Device* owner);
void set_derod_maker(DerodMaker maker);

/// At library shutdown: forgets the main device object and, when no device is left, starts
/// the numbering (and the single-device mode) again, so a restarted library's main device
/// is number 1 again.
void restart();

/// Advances the state number.
void bump_state_number();

}  // namespace Devices
}  // namespace Tralvo400::Admin
