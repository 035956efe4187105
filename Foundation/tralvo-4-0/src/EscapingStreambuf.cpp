/*
 * Appends characters written to the stream to the target record, replacing special ones with
 * two-character texts. A single character from overflow takes the same path as a block in xsputn,
 * which copies ordinary runs whole and asks escape for the replacement at each hit. Without a
 * target both report failure to the stream.
 */
#include "EscapingStreambuf.h"

namespace Tralvo400 {

const char* EscapingStreambuf::escape(char c) const {
    if (kind_ == Kind::Glf) {
        switch (c) {
            case 27: return "\x1b\x1b";
            case 30: return "\x1b\x1e";
            case 124: return "\x1b|";
            default: return nullptr;
        }
    }
    switch (c) {
        case '\r': return "\\r";
        case '\n': return "\\n";
        case '\\': return "\\\\";
        default: return nullptr;
    }
}

EscapingStreambuf::int_type EscapingStreambuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize EscapingStreambuf::xsputn(const char* s, std::streamsize n) {
    if (target_ == nullptr) return 0;
    const auto size = static_cast<std::size_t>(n);
    // Runs without a character to escape are appended whole.
    std::size_t run = 0;
    for (;;) {
        const std::size_t at = run + (kind_ == Kind::Glf ? find_glf_special(s + run, size - run)
                                                         : find_first_of3(s + run, size - run, '\r', '\n', '\\'));
        target_->append(s + run, at - run);
        if (at == size) break;
        // The search above and escape must know the same characters: a byte found there but
        // unknown to escape would pass a null pointer to append.
        target_->append(escape(s[at]), 2);
        run = at + 1;
    }
    return n;
}

}  // namespace Tralvo400
