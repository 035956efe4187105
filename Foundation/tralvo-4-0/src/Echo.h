// Echo.h — the trace library's own report lines on standard output (internal).
//
// Info, warning and error lines are written only while their flag is on; debug echo lines
// only while echo is on. Each line is composed first and written with one call, so lines of
// different threads do not interleave. The texts are escaped (control characters become
// "\xHH"), so a value from the environment or a file cannot forge or break a line.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

namespace Tralvo400::Echo {

/// The flags. The first look makes the process read its settings, except while it reads them.
bool error_flag();
bool warn_flag();
bool info_flag();
/// The echo flag is looked at on every trace decision: once the settings are read, a load.
namespace detail {
extern std::atomic<bool> settingsRead;
extern std::atomic<bool> echoOn;
bool echo_flag_first();
}  // namespace detail
inline bool echo_flag() {
    if (detail::settingsRead.load(std::memory_order_acquire)) return detail::echoOn.load(std::memory_order_relaxed);
    return detail::echo_flag_first();
}
bool assert_flag();

/// A line break, then "Tralvo Info: " (Warning, Error), the escaped text and a line break.
void info(std::string_view text);
void warning(std::string_view text);
void error(std::string_view text);
/// The debug echo line of a statement at `line` of the library's source.
void echo(int line, std::string_view text);
/// "\n<file>:<line>: Tralvo Assertion failed: <condition>\n" when the assert switch is on.
void assertion(const char* file, int line, const char* condition);

/// Control characters (below 0x20, and 0x7F) as "\xHH"; everything else as it is.
std::string escaped(std::string_view text);
/// At most `maxBytes` of `text`, never ending inside a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t maxBytes);

/// Stores `text` in a fixed, NUL-terminated field: cut as cut_utf8 does, the rest zeroed.
template <std::size_t N>
void store_cut(char (&field)[N], std::string_view text) {
    const std::string cut = cut_utf8(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    std::memset(field + cut.size(), 0, N - cut.size());
}

}  // namespace Tralvo400::Echo

/// Writes a debug echo line composed from stream insertions, only while echo is on.
#define TRALVO_ECHO(expr)                                                            \
    do {                                                                             \
        if (::Tralvo400::Echo::echo_flag()) {                                        \
            std::ostringstream tralvo_echo_text_;                                    \
            tralvo_echo_text_ << expr;                                               \
            ::Tralvo400::Echo::echo(__LINE__, tralvo_echo_text_.str());              \
        }                                                                            \
    } while (false)

/// Prints the assertion text for a false condition when the assert switch is on; goes on.
#define TRALVO_ASSERT(cond) \
    do {                    \
        if (!(cond)) ::Tralvo400::Echo::assertion(__FILE__, __LINE__, #cond); \
    } while (false)
