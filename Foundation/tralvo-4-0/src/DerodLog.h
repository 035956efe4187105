// DerodLog.h — what a device does around each record it writes (internal).
//
// header() counts the record (ranks start at 1) and hands the log file the record's logger info
// and rank; footer() closes the record — telling the file to close when the device's lock was
// taken more than one level deep while the record was written — and then notifies the
// device's action. Both run under the device's lock.
#pragma once

#include "Notify.h"

#include <iosfwd>

namespace VEVador400::Native {
class DepthCountingMutex;
}

namespace Tralvo400 {

class DerodInfo;
class EventInfo;
namespace Context {
class ContextInfo;
}

class DerodLog {
public:
    DerodLog(DerodInfo& info, VEVador400::Native::DepthCountingMutex& lock, Notify& notify);

    /// The stream for the record text; null while the device has no log file.
    std::ostream* header(const void* loggerInfo);
    void footer(const EventInfo& event, const Context::ContextInfo* context, Notify::Holder* holder);
    int records() const { return records_; }

private:
    DerodInfo& info_;
    VEVador400::Native::DepthCountingMutex& lock_;
    Notify& notify_;
    int records_ = 0;
};

}  // namespace Tralvo400
