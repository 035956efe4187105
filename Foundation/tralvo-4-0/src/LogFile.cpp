/*
 * Fixes the order of one record: header() stores its info and rank, opens the output and writes
 * the head, the caller streams the message, and footer() writes the tail and closes.
 */
#include <tralvo/log/LogFile.h>

#include "Echo.h"

namespace Tralvo400 {

LogFile::LogFile() = default;
LogFile::~LogFile() = default;

void LogFile::reset(const void* loggerInfo, int rank) {
    TRALVO_ECHO("LogFile::reset logger_info=" << loggerInfo);
    loggerInfo_ = loggerInfo;
    rank_ = rank;
    nestedLost_ = false;
}

std::ostream& LogFile::header(const void* loggerInfo, int rank) {
    TRALVO_ECHO("LogFile::header");
    reset(loggerInfo, rank);
    open_record();
    write_head();
    return record_stream();
}

void LogFile::footer(bool nestedLost) {
    TRALVO_ECHO("LogFile::footer");
    // Stored first, because write_tail() overrides test it.
    nestedLost_ = nestedLost;
    write_tail();
    close_record();
}

void LogFile::open_record() {}
void LogFile::close_record() {}

}  // namespace Tralvo400
