// LogFileGlf.h — the GLF writer: a self-describing header, then 36 columns per record (internal).
//
// Separators (124 between columns, 30 after a record) go to the file unescaped; every value goes
// through the escaping stream, so 27, 30 and 124 inside a value are preceded by 27 and no value
// can end a column or a record.
#pragma once

#include "EscapingStreambuf.h"
#include "LogFileBase.h"

#include <ostream>
#include <string>

namespace Tralvo400 {

class LogFileGlf : public LogFileBase {
public:
    explicit LogFileGlf(const DerodInfo& info);
    ~LogFileGlf() override;

    /// The eight header lines of a new file.
    static void write_file_header(std::ostream& os);

protected:
    std::ostream& record_stream() override { return esc_; }
    void open_record() override;
    void write_head() override;
    void write_tail() override;

private:
    std::string location_;
    EscapingStreambuf escBuf_{EscapingStreambuf::Kind::Glf};
    std::ostream esc_{&escBuf_};
};

}  // namespace Tralvo400
