// Echo.cpp — flags and line writers of the library's report channel.
//
// The flags are process-wide and meant for start-up or test code; they are atomics only so
// that a switch made while other threads trace is not a data race.
#include "Echo.h"
#include "SettingsReader.h"

#include <tralvo/Debug.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace Tralvo400 {
namespace {

std::atomic<bool> errorOn{false}, warnOn{false}, infoOn{false};
using Echo::detail::echoOn;
std::atomic<bool> assertOn{false}, testFreevarsOn{false}, javaAtFormatOn{false}, tagFilesOn{false};

// Escaping turns a newline inside the text into \x0A, so a report takes one line whatever the text
// holds.
void writeLine(const char* prefix, std::string_view text) {
    std::string line = "\n";
    line += prefix;
    line += Echo::escaped(text);
    line += '\n';
    std::cout << line << std::flush;
}

bool exchange(std::atomic<bool>& flag, bool v) { return flag.exchange(v); }

// Reports a switch only while info is on. The setters store their flag before calling this, so
// set_info(true) reports itself.
void switchLine(const char* name, bool v) {
    if (infoOn.load()) writeLine("Tralvo Info: ", std::string(name) + (v ? "1" : "0"));
}

}  // namespace

namespace Echo {

// The flag readers call ensure_started() before they load; the setters below do not. Relaxed loads
// are enough because the flags only decide whether to print and publish no other data.
bool error_flag() { ensure_started(); return errorOn.load(std::memory_order_relaxed); }
bool warn_flag() { ensure_started(); return warnOn.load(std::memory_order_relaxed); }
bool info_flag() { ensure_started(); return infoOn.load(std::memory_order_relaxed); }
namespace detail {
// Defined outside the unnamed namespace because a header declares it; the using-declaration above
// lets the setters treat it like the other flags.
std::atomic<bool> echoOn{false};
bool echo_flag_first() { ensure_started(); return echoOn.load(std::memory_order_relaxed); }
}  // namespace detail
bool assert_flag() { ensure_started(); return assertOn.load(std::memory_order_relaxed); }

void info(std::string_view text) {
    if (info_flag()) writeLine("Tralvo Info: ", text);
}
void warning(std::string_view text) {
    if (warn_flag()) writeLine("Tralvo Warning: ", text);
}
void error(std::string_view text) {
    if (error_flag()) writeLine("Tralvo Error: ", text);
}

// Tests no flag itself, unlike info() and its siblings, so the caller must check the echo flag
// first.
void echo(int line, std::string_view text) {
    std::ostringstream os;
    os << "\"../src/.\\Tralvo.cpp\", line " << line << ": (Thr-" << ::gettid() << "): " << escaped(text) << '\n';
    std::cout << os.str() << std::flush;
}

// Only reports: the condition is not evaluated here, and execution continues afterwards.
void assertion(const char* file, int line, const char* condition) {
    if (!assert_flag()) return;
    std::printf("\n%s:%d: Tralvo Assertion failed: %s\n", file, line, condition);
    std::fflush(stdout);
}

// Replaces control characters by \x and two hex digits: a tab, byte 9, becomes \x09. Bytes from
// 0x80 up pass unchanged, so UTF-8 text stays intact; the unsigned cast matters here, since as
// negative chars they would count as below 0x20. A backslash is not escaped, so the result cannot
// be turned back unambiguously.
std::string escaped(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string cut_utf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[end] is in range because the text is longer than maxBytes. With the bytes 61 C3 A9 and
    // a limit of 2, text[2] is a continuation byte, so end drops to 1 and only the first character
    // remains.
    std::size_t end = maxBytes;
    // Back off over continuation bytes to the start of the cut character, which is dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace Echo

namespace Debug {

// The four levels are nested: error, warn, info, echo. Switching one on also switches on those
// before it, and switching one off switches off those after it, so echo never stays on without
// info. The calls run one way for each value and therefore end: true stops at set_error(), false
// at set_echo().
bool set_error(bool v) {
    const bool previous = exchange(errorOn, v);
    switchLine("ERROR = ", v);
    if (!v) set_warn(false);
    return previous;
}

bool set_warn(bool v) {
    const bool previous = exchange(warnOn, v);
    switchLine("WARN = ", v);
    if (v) set_error(true);
    else set_info(false);
    return previous;
}

bool set_info(bool v) {
    const bool previous = exchange(infoOn, v);
    if (v) {
        switchLine("INFO = ", v);
        set_warn(true);
    } else {
        set_echo(false);
    }
    return previous;
}

// From all off, set_echo(true) prints the INFO, WARN and ERROR lines but no ECHO line, because
// info is still off when switchLine() runs here.
bool set_echo(bool v) {
    const bool previous = exchange(echoOn, v);
    switchLine("ECHO = ", v);
    if (v) set_info(true);
    return previous;
}

bool set_assert(bool v) {
    const bool previous = exchange(assertOn, v);
    switchLine("ASSERT = ", v);
    return previous;
}

bool set_test_freevars(bool v) {
    const bool previous = exchange(testFreevarsOn, v);
    switchLine("TEST_FREEVARS= ", v);
    return previous;
}

// This switch and the next stand outside the nesting of levels and change without a report line.
bool set_java_at_format(bool v) { return exchange(javaAtFormatOn, v); }
bool set_tag_files(bool v) { return exchange(tagFilesOn, v); }

bool is_error() { ensure_started(); return errorOn.load(std::memory_order_relaxed); }
bool is_warn() { ensure_started(); return warnOn.load(std::memory_order_relaxed); }
bool is_info() { ensure_started(); return infoOn.load(std::memory_order_relaxed); }
bool is_echo() { ensure_started(); return echoOn.load(std::memory_order_relaxed); }
bool is_assert() { ensure_started(); return assertOn.load(std::memory_order_relaxed); }
bool is_test_freevars() { ensure_started(); return testFreevarsOn.load(std::memory_order_relaxed); }
bool is_java_at_format() { ensure_started(); return javaAtFormatOn.load(std::memory_order_relaxed); }
bool is_tag_files() { ensure_started(); return tagFilesOn.load(std::memory_order_relaxed); }

}  // namespace Debug
}  // namespace Tralvo400
