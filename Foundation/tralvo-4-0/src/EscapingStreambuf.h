// EscapingStreambuf.h — escapes a record's field texts into the record being composed (internal).
//
// A writer composes each record in one text (its head, the message, its tail) and hands it to
// the file whole at the record's end; this buffer appends what the device writes into the record
// stream to that text, escaped. It has no buffer of its own. GLF: the escape character 27 goes
// before each 27, 30 (record separator) and 124 (column separator). Plain: carriage return, line
// feed and backslash become "\r", "\n" and "\\", so a record stays one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>

namespace Tralvo400 {

/// The position of the first byte of `s` (`n` bytes) that is `a`, `b` or `c`, or `n`. Record
/// texts rarely hold one, so eight bytes are tested at a time (a byte equal to the one looked
/// for becomes zero after the exclusive or, and a zero byte sets its high bit in
/// (x - 0x01..01) & ~x & 0x80..80); the word that holds one is then read byte by byte.
inline std::size_t find_first_of3(const char* s, std::size_t n, unsigned char a, unsigned char b, unsigned char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t wa = kOnes * a, wb = kOnes * b, wc = kOnes * c;
    const auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if ((has_zero(word ^ wa) | has_zero(word ^ wb) | has_zero(word ^ wc)) != 0) break;
    }
    for (; i < n; ++i) {
        const auto ch = static_cast<unsigned char>(s[i]);
        if (ch == a || ch == b || ch == c) return i;
    }
    return n;
}

/// The GLF escape character 27, the record separator 30 and the column separator 124.
inline std::size_t find_glf_special(const char* s, std::size_t n) { return find_first_of3(s, n, 27, 30, 124); }

class EscapingStreambuf : public std::streambuf {
public:
    enum class Kind { Glf, Plain };
    explicit EscapingStreambuf(Kind kind) : kind_(kind) {}
    /// The record text that escaped characters are appended to.
    void target(std::string* record) { target_ = record; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    /// Nothing to do: the record reaches the file whole, and is flushed, at its end.
    int sync() override { return target_ != nullptr ? 0 : -1; }

private:
    /// The escape text of `c`, or null when it passes unchanged.
    const char* escape(char c) const;
    Kind kind_;
    std::string* target_ = nullptr;
};

/// Points `buffer` at the record text `target` and returns `record` (the stream over `buffer`)
/// to its defaults, so a record's fields never inherit the width, fill, precision or flags that
/// the previous record's text left behind.
inline void start_record_stream(std::ostream& record, EscapingStreambuf& buffer, std::string& target) {
    buffer.target(&target);
    record.clear();
    record.precision(6);
    record.width(0);
    record.fill(' ');
    record.flags(std::ios_base::fmtflags());
}

}  // namespace Tralvo400
