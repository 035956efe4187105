// LoggerInfo.h — the record a device is writing, as its log file reads it (internal).
//
// The device fills one per record under its record lock: the event, the configuration in force
// for the record and the writing thread's call context; the log file writers read it between
// header and footer.
#pragma once

#include <tralvo/Config.h>
#include <tralvo/EventInfo.h>

#include <string>

namespace Tralvo400 {

namespace Context {
class Data;
}

struct LoggerInfo {
    EventInfo event = EventInfo(Imp::M, Sev::None);
    Config config;
    /// The writing thread's call context, or null.
    const Context::Data* context = nullptr;
    /// The name of the device writing the record.
    std::string device_name;
};

}  // namespace Tralvo400
