// Logger.h — one trace record in the making.
//
// A Logger made from an event that passes its device's filter holds the device's record lock
// and a stream into the record the device's log file has opened; everything written to the
// Logger goes into that record, and its destructor ends the record and releases the lock. A
// Logger of a filtered-out event holds nothing and writes nothing. A Logger can be moved, never
// copied, so `Error << "text" << value;` writes exactly one record.
#pragma once

#include <tralvo/EventInfo.h>
#include <tralvo/TralvoExport.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace Tralvo400 {

class Derod;

class TRALVO_API Logger {
public:
    /// Chooses the device (the event's, else the calling thread's current one), asks its filter
    /// and, when the event passes, opens a record.
    Logger(const EventInfo& event, const Admin::DevInfo& devInfo);
    Logger(Logger&& other) noexcept : device_(other.device_), stream_(other.stream_) {
        other.device_ = nullptr;
        other.stream_ = nullptr;
    }
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    Logger& operator=(Logger&&) = delete;
    ~Logger();

    /// True while the Logger writes into a record.
    explicit operator bool() const { return stream_ != nullptr; }

    /// A null text is written as "[NULL]".
    Logger& operator<<(const char* text);
    Logger& operator<<(const std::string& text) { return write(text); }
    Logger& operator<<(std::string_view text) { return write(text); }
    /// "None", "Low", "Medium", "High", "?" for anything else.
    Logger& operator<<(LogLevel level);
    Logger& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (stream_ != nullptr) manipulator(*stream_);
        return *this;
    }
    /// Numbers, durations and every object with a stream operator (DeviceInfo, Config, State,
    /// Predicate, Action print themselves).
    template <class T>
        requires requires(std::ostream& os, const T& v) { os << v; }
    Logger& operator<<(const T& value) {
        if (stream_ != nullptr) *stream_ << value;
        return *this;
    }

private:
    Logger& write(std::string_view text) {
        if (stream_ == nullptr) return *this;
        const auto size = static_cast<std::streamsize>(text.size());
        // Text goes straight to the record's buffer: what ostream::write adds (the tied stream's
        // flush, the unitbuf flush, the state checks) only applies when the stream asks for it.
        if (stream_->good() && stream_->tie() == nullptr && (stream_->flags() & std::ios_base::unitbuf) == 0) {
            if (stream_->rdbuf()->sputn(text.data(), size) != size) stream_->setstate(std::ios_base::badbit);
        } else {
            stream_->write(text.data(), size);
        }
        return *this;
    }

    Derod* device_ = nullptr;
    std::ostream* stream_ = nullptr;
};

/// One record of `event` holding `value`; further values may follow: `Error << "a" << 1;`.
template <class E, class T>
    requires std::same_as<E, EventInfo> && requires(std::ostream& os, const T& v) { os << v; }
Logger operator<<(const E& event, const T& value) {
    Logger logger = event.logger(FeatureRegular);
    logger << value;
    return logger;
}
TRALVO_API Logger operator<<(const EventInfo& event, LogLevel level);

}  // namespace Tralvo400
