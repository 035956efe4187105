// DeviceId.h — the number of a trace device.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <iosfwd>

namespace Tralvo400::Admin {

/// Devices are numbered from 1 (the main device); 0 and below mean no device.
class TRALVO_API DeviceId {
public:
    constexpr DeviceId(std::int32_t id = 0) : id_(id) {}  // NOLINT: a number converts implicitly
    constexpr std::int32_t value() const { return id_; }
    constexpr operator std::int32_t() const { return id_; }  // NOLINT
    /// "MainDevice" for 1, "Device_<n>" from 2 on, "UndefinedDevice" for 0 and below.
    void print(std::ostream& os) const;

private:
    std::int32_t id_;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const DeviceId& id);

}  // namespace Tralvo400::Admin
