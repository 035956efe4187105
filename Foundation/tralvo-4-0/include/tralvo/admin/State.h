// State.h — a device's whole state: its description and its configuration.
#pragma once

#include <tralvo/Config.h>
#include <tralvo/TralvoExport.h>
#include <tralvo/admin/DeviceInfo.h>

namespace Tralvo400::Admin {

class TRALVO_API State {
public:
    State();
    DeviceInfo info;
    Config config;
};

}  // namespace Tralvo400::Admin
