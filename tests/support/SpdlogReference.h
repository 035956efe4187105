// SpdlogReference.h — spdlog file loggers that write the trace library's own record texts: the
// reference side of the trace benchmarks.
//
// A trace benchmark times our record beside spdlog's synchronous file logger, so both sides
// must write the same bytes per record (the same fields, the same length) and hand them to the
// kernel the same way: one fwrite and one fflush per record. spdlog's pattern gives most fields;
// the flags below add what it lacks, done the way the trace library does it: the process id
// read once (spdlog's "%P" asks the kernel on every record), a GLF record id of 16 random bytes,
// the record's rank, the zone offset as "+hhmm", and the message with GLF escapes.
#pragma once

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace testsupport {

namespace spdlogref {

inline void append(spdlog::memory_buf_t& dest, std::string_view text) { dest.append(text.data(), text.data() + text.size()); }

/// `value` in decimal, right-aligned in `width` blanks.
inline void appendNumber(spdlog::memory_buf_t& dest, std::uint64_t value, std::size_t width) {
    char digits[24];
    std::size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t n = sizeof digits - at; n < width; ++n) dest.push_back(' ');
    dest.append(digits + at, digits + sizeof digits);
}

/// The process id, read once, right-aligned in 5 blanks.
class ProcessIdFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        appendNumber(dest, pid_, 5);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<ProcessIdFlag>(); }

private:
    std::uint32_t pid_ = static_cast<std::uint32_t>(::getpid());
};

/// 16 random bytes as 8-4-4-4-12 hexadecimal digits, each byte low half first.
class RecordIdFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        thread_local std::mt19937_64 engine{std::random_device{}()};
        static const char digits[] = "0123456789abcdef";
        unsigned char bytes[16];
        for (int i = 0; i < 16; i += 8) {
            const std::uint64_t v = engine();
            for (int j = 0; j < 8; ++j) bytes[i + j] = static_cast<unsigned char>(v >> (8 * j));
        }
        char text[36];
        int at = 0;
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) text[at++] = '-';
            text[at++] = digits[bytes[i] & 0xF];
            text[at++] = digits[bytes[i] >> 4];
        }
        dest.append(text, text + 36);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<RecordIdFlag>(); }
};

/// The record's 1-based rank (records are formatted under the sink's lock).
class RankFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest) override {
        appendNumber(dest, ++rank_, 0);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<RankFlag>(); }

private:
    std::uint64_t rank_ = 0;
};

/// The local zone's offset from UTC as "+hhmm" or "-hhmm".
class ZoneFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg&, const std::tm& tm, spdlog::memory_buf_t& dest) override {
        const long offset = tm.tm_gmtoff < 0 ? -tm.tm_gmtoff : tm.tm_gmtoff;
        const long hours = offset / 3600 % 100;
        const long minutes = offset % 3600 / 60;
        const char text[5] = {tm.tm_gmtoff < 0 ? '-' : '+', static_cast<char>('0' + hours / 10),
                              static_cast<char>('0' + hours % 10), static_cast<char>('0' + minutes / 10),
                              static_cast<char>('0' + minutes % 10)};
        dest.append(text, text + 5);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<ZoneFlag>(); }
};

/// The message with 27 before each 27, 30 and 124.
class EscapedTextFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const char* text = msg.payload.data();
        const std::size_t size = msg.payload.size();
        std::size_t from = 0;
        for (std::size_t at = 0; at < size; ++at) {
            const char c = text[at];
            if (c != 27 && c != 30 && c != 124) continue;
            dest.append(text + from, text + at);
            dest.push_back('\x1b');
            from = at;
        }
        dest.append(text + from, text + size);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedTextFlag>(); }
};

inline std::shared_ptr<spdlog::logger> makeLogger(const std::string& name, const std::filesystem::path& file,
                                                  std::unique_ptr<spdlog::formatter> formatter) {
    auto logger = std::make_shared<spdlog::logger>(
        name, std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), true));
    logger->set_formatter(std::move(formatter));
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    return logger;
}

}  // namespace spdlogref

/// A logger writing the plain trace record of an importance "==" event without a call context
/// (the default display mask): time, importance, severity, exception mark, process and thread
/// id, scope tag, fourteen empty context columns, the message, a line end. Flushed per record.
inline std::shared_ptr<spdlog::logger> plainRecordLogger(const std::string& name, const std::filesystem::path& file) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
    formatter->add_flag<spdlogref::ProcessIdFlag>('*');
    formatter->set_pattern("%Y/%m/%d %H:%M:%S.%e|==| | |%*|%4t| |||||||||||||||%v");
    return spdlogref::makeLogger(name, file, std::move(formatter));
}

/// A logger writing the GLF trace record of an importance "==" event without a call context, on
/// the device `name`: the location line when the call gives a source position (file, line, "-"
/// for the function, the rank), the record id, time, zone, trace and log level, importance,
/// severity, exception mark, device, process and thread id, thread name, scope tag, 21 empty
/// context columns, the escaped message, the record separator 30 and a line end. Flushed per
/// record. `withLocation` says whether calls give a source position (spdlog::source_loc).
inline std::shared_ptr<spdlog::logger> glfRecordLogger(const std::string& name, const std::filesystem::path& file,
                                                       bool withLocation) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\x1e\n");
    formatter->add_flag<spdlogref::ProcessIdFlag>('*');
    formatter->add_flag<spdlogref::RecordIdFlag>('G');
    formatter->add_flag<spdlogref::RankFlag>('R');
    formatter->add_flag<spdlogref::ZoneFlag>('Z');
    formatter->add_flag<spdlogref::EscapedTextFlag>('V');
    formatter->set_pattern(std::string(withLocation ? "%g:%#:-: Tralvo message %R\n" : "") +
                           "|%G|%Y %m %d %H:%M:%S:%e|%Z|Information| |==| | |%n|%*|%4t|| ||||||||||||||||||||||%V");
    return spdlogref::makeLogger(name, file, std::move(formatter));
}

}  // namespace testsupport
