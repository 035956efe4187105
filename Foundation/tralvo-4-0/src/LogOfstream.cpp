/*
 * Gives a log writer one std::ostream whose text goes through StdioStreambuf to a C stream.
 * target() picks that C stream from the state of file_, failed_ and toStderr_, so it must run
 * after each open, close or re-open. A failed open is permanent: from then on the records go to
 * standard error.
 */
#include "LogOfstream.h"

#include "Echo.h"

namespace Tralvo400 {

StdioStreambuf::int_type StdioStreambuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (file_ == nullptr || std::fputc(c, file_) == EOF) return traits_type::eof();
    ++written_;
    return c;
}

std::streamsize StdioStreambuf::xsputn(const char* s, std::streamsize n) {
    if (file_ == nullptr) return 0;
    const std::size_t done = std::fwrite(s, 1, static_cast<std::size_t>(n), file_);
    written_ += static_cast<long>(done);
    return static_cast<std::streamsize>(done);
}

int StdioStreambuf::sync() { return file_ != nullptr && std::fflush(file_) == 0 ? 0 : -1; }

void StdioStreambuf::write_flushed(const char* s, std::size_t n) {
    if (file_ == nullptr) return;
    written_ += static_cast<long>(std::fwrite(s, 1, n, file_));
    std::fflush(file_);
}

LogOfstream::LogOfstream(bool toStderr) : toStderr_(toStderr) {
    Echo::info(std::string("output log file is '") + (toStderr ? "--" : "-") + "'");
    target();
}

LogOfstream::LogOfstream(const std::string& path) {
    Echo::info("opening output log file '" + path + "'");
    if (file_.open(path)) {
        std::fseek(file_.file(), 0, SEEK_END);
    } else {
        failed_ = true;
        Echo::warning("could not open output log file '" + path + "'");
    }
    target();
}

void LogOfstream::reopen() {
    // Does nothing after a failure, so a broken file is not tried and warned about again for each
    // record.
    if (is_console() || file_.is_open() || failed_) return;
    if (!file_.reopen()) failed_ = true;  // reopen() has warned
    target();
}

long LogOfstream::position() {
    if (!file_.is_open()) return -1;
    return buf_.written();
}

void LogOfstream::target() {
    // Clears error bits left by a failed write, which would otherwise block later output through
    // os_.
    os_.clear();
    if (file_.is_open()) {
        buf_.target(file_.file());
        buf_.written(file_.position());  // opened at its end: the size so far
    } else if (!is_console() && !failed_) {
        // With a null target, text written while the file is closed is refused instead of landing
        // on the console.
        buf_.target(nullptr);  // closed between records
    } else {
        buf_.target(failed_ || toStderr_ ? stderr : stdout);
    }
}

}  // namespace Tralvo400
