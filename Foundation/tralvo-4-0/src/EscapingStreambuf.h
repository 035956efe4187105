// EscapingStreambuf.h — escapes record field texts on their way to the log file (internal).
//
// No buffer of its own: every text passes the escape test and goes on to the target buffer.
// GLF: the escape character 27 goes before each 27, 30 (record separator) and 124 (column
// separator). Plain: carriage return, line feed and backslash become "\r", "\n" and "\\", so a
// record stays one line.
#pragma once

#include <ostream>
#include <streambuf>

namespace Tralvo400 {

class EscapingStreambuf : public std::streambuf {
public:
    enum class Kind { Glf, Plain };
    explicit EscapingStreambuf(Kind kind) : kind_(kind) {}
    void target(std::streambuf* target) { target_ = target; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    /// The escape text of `c`, or null when it passes unchanged.
    const char* escape(char c) const;
    Kind kind_;
    std::streambuf* target_ = nullptr;
};

/// Points `buffer` at `raw`'s buffer and returns `record` (the stream over `buffer`) to its
/// defaults, so a record's fields never inherit the width, fill, precision or flags that the
/// previous record's text left behind.
inline void start_record_stream(std::ostream& record, EscapingStreambuf& buffer, std::ostream& raw) {
    buffer.target(raw.rdbuf());
    record.clear();
    record.precision(6);
    record.width(0);
    record.fill(' ');
    record.flags(std::ios_base::fmtflags());
}

}  // namespace Tralvo400
