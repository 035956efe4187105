// LogFileLog.h — the plain writer: one line per record, columns chosen by the display mask
// (internal).
//
// No file header. Texts of the record (message, context values) pass an escaping stream that
// writes carriage return, line feed and backslash as "\r", "\n" and "\\", so a record is
// always exactly one line and no text can forge another record.
#pragma once

#include "EscapingStreambuf.h"
#include "LogFileBase.h"

#include <ostream>
#include <string>

namespace Tralvo400 {

class LogFileLog : public LogFileBase {
public:
    explicit LogFileLog(const DerodInfo& info);
    ~LogFileLog() override;

protected:
    std::ostream& record_stream() override { return esc_; }
    void write_head() override;
    void write_tail() override;

private:
    std::string location_;
    EscapingStreambuf escBuf_{EscapingStreambuf::Kind::Plain};
    std::ostream esc_{&escBuf_};
};

}  // namespace Tralvo400
