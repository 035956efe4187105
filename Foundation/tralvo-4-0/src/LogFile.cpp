#include <tralvo/log/LogFile.h>

#include "Echo.h"

namespace Tralvo400 {

LogFile::LogFile() = default;
LogFile::~LogFile() = default;

void LogFile::reset(const void* loggerInfo, int rank) {
    TRALVO_ECHO("LogFile::reset logger_info=" << loggerInfo);
    loggerInfo_ = loggerInfo;
    rank_ = rank;
    closing_ = false;
}

std::ostream& LogFile::header(const void* loggerInfo, int rank) {
    TRALVO_ECHO("LogFile::header");
    reset(loggerInfo, rank);
    prepare();
    begin_record();
    return stream();
}

void LogFile::footer(bool closing) {
    TRALVO_ECHO("LogFile::footer");
    closing_ = closing;
    end_record();
    finish();
}

void LogFile::prepare() {}
void LogFile::finish() {}

}  // namespace Tralvo400
