#include "EscapingStreambuf.h"

#include <cstring>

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
    std::streamsize run = 0;  // start of the unescaped run
    for (std::streamsize i = 0; i < n; ++i) {
        const char* esc = escape(s[i]);
        if (esc == nullptr) continue;
        if (i > run && target_->sputn(s + run, i - run) != i - run) return run;
        if (target_->sputn(esc, 2) != 2) return i;
        run = i + 1;
    }
    if (n > run && target_->sputn(s + run, n - run) != n - run) return run;
    return n;
}

int EscapingStreambuf::sync() { return target_ != nullptr ? target_->pubsync() : -1; }

}  // namespace Tralvo400
