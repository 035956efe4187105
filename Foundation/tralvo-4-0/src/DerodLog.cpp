/*
 * Brackets each record: header() advances the rank first and then asks the log file for its
 * stream, so a record counts even when the device has no file, and footer() runs the action with
 * or without one.
 */
#include "DerodLog.h"

#include "Echo.h"

#include <tralvo/log/DerodInfo.h>
#include <tralvo/log/LogFile.h>
#include <tralvo/vevador/Native.h>

namespace Tralvo400 {

DerodLog::DerodLog(DerodInfo& info, VEVador400::Native::DepthCountingMutex& lock, Notify& notify)
    : info_(info), lock_(lock), notify_(notify) {}

std::ostream* DerodLog::header(const void* loggerInfo) {
    TRALVO_ECHO("Derod::header");
    ++records_;
    LogFile* file = info_.log_file();
    return file != nullptr ? &file->header(loggerInfo, records_) : nullptr;
}

void DerodLog::footer(const EventInfo& event, const Context::ContextInfo* context, Notify::Holder* holder) {
    TRALVO_ECHO("Derod::footer");
    if (LogFile* file = info_.log_file()) file->footer(lock_.max_depth() > 1);
    notify_(event, context, holder);
}

}  // namespace Tralvo400
