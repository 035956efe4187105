// State.h — a device's whole state: its description and its configuration.
#pragma once

#include <tralvo/Config.h>
#include <tralvo/TralvoExport.h>
#include <tralvo/admin/DeviceInfo.h>

#include <iosfwd>

namespace Tralvo400::Admin {

class TRALVO_API State {
public:
    State();
    DeviceInfo info;
    Config config;
    /// The device info's block, a line end, then the configuration's print form.
    void print(std::ostream& os) const;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const State& state);

}  // namespace Tralvo400::Admin
