/*
 * Writes a call as nested text of name=value; fields and reads it back in two ways. The stream
 * reader goes token by token, allows blanks, skips unknown fields and hands over the call only
 * when the whole text was good. The position reader jumps from key to key in the writer's order
 * and fills the target as it goes, so a failure can leave it half filled. decode_passport uses the
 * position reader on a call of its own. A change to the field order in write has to be made in
 * both readers.
 */
#include "CallText.h"

#include "Echo.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <sstream>

namespace Tralvo400::CallText {

using Interceptors::Call;
using Map = Call::Map;

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// A quote inside the string is doubled, which is how the readers tell it from the closing one: a"b
// is written as "a""b".
void put_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t from = 0;
    for (std::size_t q = s.find('"'); q != std::string_view::npos; q = s.find('"', from)) {
        // Copies up to and including the quote; the next line adds its twin.
        out.append(s.data() + from, q + 1 - from);
        out += '"';
        from = q + 1;
    }
    out.append(s.data() + from, s.size() - from);
    out += '"';
}

template <class Int>
void put_number(std::string& out, Int value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion fits and its
    // error code needs no test. to_chars writes no terminating zero, hence the append by end
    // pointer.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

// A semicolon follows each value, the last one in a record and nested records included. Both
// readers rely on it.
void put_step(std::string& out, const Context::Step& step) {
    out += "{name={component=";
    put_string(out, step.name.component);
    out += ";method=";
    put_string(out, step.name.method);
    out += ";};id={host=";
    put_string(out, step.id.host);
    out += ";pid=";
    put_number(out, step.id.pid);
    out += ";tid=";
    put_number(out, step.id.tid);
    out += ";data_id=";
    put_number(out, step.id.data_id);
    out += ";step_id=";
    put_number(out, step.id.step_id);
    out += ";};}";
}

// Entries follow one another without a separator, as in
// [{key="a";value="1";}{key="b";value="2";}]. An empty map is written as [].
void put_map(std::string& out, const Map& map) {
    out += '[';
    for (const auto& [key, value] : map) {
        out += "{key=";
        put_string(out, key);
        out += ";value=";
        put_string(out, value);
        out += ";}";
    }
    out += ']';
}

}  // namespace

// Appends to out without clearing it, so a caller can put the call behind other text.
void write(std::string& out, const Call& call) {
    out += "{tick=";
    put_number(out, call.tick);
    out += ";depth=";
    put_number(out, call.depth);
    out += ";root=";
    put_step(out, call.root);
    out += ";caller=";
    put_step(out, call.caller);
    out += ";callee=";
    put_step(out, call.callee);
    out += ";vars=";
    put_map(out, call.vars);
    out += ";settings=";
    put_map(out, call.settings);
    out += ";passport=";
    put_string(out, call.passport);
    out += ";}";
}

std::string write(const Call& call) {
    std::string out;
    out.reserve(256);
    write(out, call);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Stream reader

namespace {

// Plain comparisons keep the accepted characters independent of the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Failure is sticky: once failed_ is set, the token methods return at once and leave their targets
// alone. The record methods can therefore chain their calls and leave the test to the end.
class StreamReader {
public:
    /// The echo switch is looked at once per text, not once per token.
    explicit StreamReader(std::string_view text) : text_(text), echo_(Echo::echo_flag()) {}

    bool failed() const { return failed_; }
    bool at_end() {
        skip_space();
        return pos_ == text_.size();
    }

    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    }

    /// The next non-blank character, not taken; 0 at the end.
    char lookup() {
        skip_space();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    // A wrong character is reported and fails the read; the end of the text fails it without a
    // message.
    void literal(char expected) {
        if (failed_) return;
        skip_space();
        if (pos_ >= text_.size()) {
            failed_ = true;
            return;
        }
        const char found = text_[pos_++];
        if (found != expected) {
            if (Echo::info_flag())
                Echo::info(std::string("literal_type::op>>() expected='") + expected + "', found '" + found + "'");
            failed_ = true;
        }
    }

    // The result is a view into the text being read, not a copy. A name starts with a letter and
    // goes on with letters, digits or underscores.
    std::string_view identifier() {
        if (failed_) return {};
        skip_space();
        const std::size_t start = pos_;
        if (pos_ >= text_.size() || !is_letter(text_[pos_])) {
            failed_ = true;
            return {};
        }
        while (pos_ < text_.size() && (is_letter(text_[pos_]) || is_digit(text_[pos_]) || text_[pos_] == '_')) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    /// Identifiers until `name`; each other one is an unknown field whose value is skipped.
    void keyword(std::string_view name) {
        // Asked for depth in color=1;depth=2; the loop drops color with its value and stops after
        // depth. If the name is missing, the loop runs on to the closing brace, where identifier
        // fails and ends it.
        while (!failed_) {
            const std::string_view found = identifier();
            if (failed_ || found == name) return;
            literal('=');
            skip_value(0);
            literal(';');
        }
    }

    /// The end of a record: skips a newer writer's extra fields before `end`.
    void expandable_end(char end, int depth) {
        // At the end of the text lookup gives 0, which is no name, so identifier fails and the
        // loop cannot run on.
        while (!failed_) {
            const char next = lookup();
            if (next == end) {
                ++pos_;
                return;
            }
            const std::string_view name = identifier();
            if (failed_) return;
            if (Echo::info_flag())
                Echo::info(std::string("expandable_end_token::op>>() expected='") + end + "', found expansion '" +
                           std::string(name) + "'");
            literal('=');
            skip_value(depth);
            literal(';');
        }
    }

    /// Drops one value of an unknown field; nested records and maps count towards the limit.
    void skip_value(int depth) {
        if (failed_) return;
        // Bounds the recursion, so that deeply nested input fails the read instead of using up the
        // call stack. A nested record adds one to the depth, a nested map two: one for itself and
        // one for its entries.
        if (depth > kMaxSkipDepth) {
            failed_ = true;
            return;
        }
        switch (lookup()) {
            case '"': {
                std::string ignored;
                string(ignored);
                return;
            }
            case '[':
                skip_map(depth + 1);
                return;
            case '{':
                ++pos_;
                expandable_end('}', depth + 1);
                return;
            default: {
                // A bare value such as a number reaches to the next semicolon. The position stays
                // on the semicolon because the caller takes it with literal.
                const std::size_t semicolon = text_.find(';', pos_);
                if (semicolon == std::string_view::npos) {
                    failed_ = true;
                    return;
                }
                pos_ = semicolon;
            }
        }
    }

    void skip_map(int depth) {
        literal('[');
        while (!failed_ && lookup() != ']') {
            if (lookup() == '\0') {
                failed_ = true;
                return;
            }
            literal('{');
            expandable_end('}', depth + 1);
        }
        literal(']');
    }

    void string(std::string& target) {
        if (failed_) return;
        if (lookup() != '"') {
            // The mismatch is already known here; the call is made for its message and to set the
            // failure flag.
            literal('"');
            return;
        }
        std::string value;
        // Each round takes the piece up to the next quote. For "a""b" the first round adds a, sees
        // a second quote, adds one quote and starts again on it; the next round adds b and stops.
        while (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            const std::size_t close = text_.find('"', pos_);
            if (close == std::string_view::npos) {  // an open quote: the text ends inside the string
                failed_ = true;
                return;
            }
            value.append(text_.data() + pos_, close - pos_);
            pos_ = close + 1;
            if (pos_ < text_.size() && text_[pos_] == '"') value += '"';
            else break;
        }
        if (echo_) Echo::echo(__LINE__, "deserialize string x='" + Echo::escaped(value) + "'");
        // The target changes only once the closing quote was found.
        target = std::move(value);
    }

    template <class Int>
    void number(Int& target) {
        if (failed_) return;
        skip_space();
        const char* first = text_.data() + pos_;
        const char* last = text_.data() + text_.size();
        if (std::numeric_limits<Int>::is_signed == false && first != last && *first == '-') {
            failed_ = true;
            return;
        }
        Int value{};
        // A number too large for the target type fails the read, as does a leading plus sign.
        // Characters after the digits are left for the literal that follows, so 12x; fails there.
        const auto r = std::from_chars(first, last, value);
        if (r.ec != std::errc()) {
            failed_ = true;
            return;
        }
        pos_ += static_cast<std::size_t>(r.ptr - first);
        target = value;
    }

    template <class Reader>
    void field(std::string_view name, Reader&& read) {
        // Required fields have to come in the order they are asked for: one that comes too early
        // is dropped as unknown, and the later search for it then fails at the closing brace.
        keyword(name);
        literal('=');
        if (!failed_) read();
        literal(';');
    }

    void step_name(Context::StepName& name) {
        literal('{');
        field("component", [&] { string(name.component); });
        field("method", [&] { string(name.method); });
        expandable_end('}', 1);
    }

    void step_id(Context::StepId& id) {
        literal('{');
        field("host", [&] { string(id.host); });
        field("pid", [&] { number(id.pid); });
        field("tid", [&] { number(id.tid); });
        field("data_id", [&] { number(id.data_id); });
        field("step_id", [&] { number(id.step_id); });
        expandable_end('}', 1);
    }

    void step(Context::Step& step) {
        literal('{');
        field("name", [&] { step_name(step.name); });
        field("id", [&] { step_id(step.id); });
        expandable_end('}', 1);
    }

    void map(Map& target) {
        // Entries are gathered apart and moved over at the end, so a broken map leaves the target
        // as it was.
        Map entries;
        literal('[');
        while (!failed_ && lookup() != ']') {
            if (lookup() == '\0') {
                failed_ = true;
                break;
            }
            std::string key;
            std::string value;
            literal('{');
            field("key", [&] { string(key); });
            field("value", [&] { string(value); });
            expandable_end('}', 1);
            if (!failed_) {
                // A later entry of a key replaces the earlier one; written keys come in order.
                auto at = entries.lower_bound(key);
                if (at != entries.end() && at->first == key) at->second = std::move(value);
                else entries.emplace_hint(at, std::move(key), std::move(value));
            }
        }
        literal(']');
        if (echo_) Echo::echo(__LINE__, "deserialize Env x.size='" + std::to_string(entries.size()) + "'");
        if (!failed_) target = std::move(entries);
    }

    void call(Call& call) {
        literal('{');
        field("tick", [&] { number(call.tick); });
        field("depth", [&] { number(call.depth); });
        field("root", [&] { step(call.root); });
        field("caller", [&] { step(call.caller); });
        field("callee", [&] { step(call.callee); });
        field("vars", [&] { map(call.vars); });
        field("settings", [&] { map(call.settings); });
        field("passport", [&] { string(call.passport); });
        expandable_end('}', 0);
        if (echo_) {
            std::ostringstream text;
            text << "deserialize Call x='" << call << "'";
            Echo::echo(__LINE__, text.str());
        }
    }

private:
    std::string_view text_;
    // Index of the next character not yet taken.
    std::size_t pos_ = 0;
    bool failed_ = false;
    bool echo_;
};

}  // namespace

bool read_stream(std::string_view text, Call& call) {
    StreamReader reader(text);
    // Read into a local call first: on failure the caller's object is unchanged. Text after the
    // closing brace, apart from blanks, also counts as failure.
    Call read;
    reader.call(read);
    if (reader.failed() || !reader.at_end()) return false;
    call = std::move(read);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Position reader

namespace {

// Works with the writer's layout and does not check the text it passes over. Searches run forward
// from pos_, so keys have to be asked for in the order they were written.
class PositionReader {
public:
    explicit PositionReader(std::string_view text) : text_(text) {}

    /// Moves to just after `key` (e.g. "tick="); false when it does not occur.
    bool find_key(std::string_view key) {
        // The writer's layout puts the key right here (after "{" or the previous ";"): look
        // there first, search only when it is elsewhere.
        const std::size_t here = pos_ < text_.size() && (text_[pos_] == '{' || text_[pos_] == ';') ? pos_ + 1 : pos_;
        if (text_.compare(here, key.size(), key) == 0) {
            // Leaves the position on the "=" of the key: in {tick=5; with pos_ at 0 the key starts
            // at 1 and pos_ becomes 5.
            pos_ = here + key.size() - 1;
            return true;
        }
        const std::size_t at = text_.find(key, pos_);
        if (at == std::string_view::npos) return false;
        pos_ = at + key.size() - 1;  // at the "=" that ends the key
        return true;
    }

    template <class Int>
    bool number(std::string_view key, Int& target) {
        if (!find_key(key)) return false;
        const std::size_t equals = text_.find('=', pos_);
        const std::size_t semicolon = text_.find(';', pos_);
        // The "=" has to come before the semicolon, or the value would belong to a later field.
        if (equals == std::string_view::npos || semicolon == std::string_view::npos || equals >= semicolon)
            return false;
        // Optional sign, then digits; no digits give 0. Values beyond 32 bits keep their low bits.
        std::size_t i = equals + 1;
        bool negative = false;
        if (i < semicolon && (text_[i] == '-' || text_[i] == '+')) negative = text_[i++] == '-';
        std::uint64_t value = 0;
        // Stops at the first character that is no digit and ignores the rest up to the semicolon,
        // so 12x; gives 12, where the stream reader fails.
        for (; i < semicolon && is_digit(text_[i]); ++i) value = value * 10 + static_cast<std::uint64_t>(text_[i] - '0');
        // Negates in two's complement without leaving unsigned arithmetic: 5 becomes 2^64 - 5,
        // whose low 32 bits read as signed are -5.
        if (negative) value = ~value + 1;
        target = static_cast<Int>(value);
        pos_ = semicolon + 1;
        return true;
    }

    bool string(std::string_view key, std::string& target) {
        if (!find_key(key)) return false;
        std::size_t open = text_.find('"', pos_);
        if (open == std::string_view::npos) return false;
        std::string value;
        std::size_t from = open + 1;
        for (;;) {
            const std::size_t close = text_.find('"', from);
            if (close == std::string_view::npos) return false;
            value.append(text_.data() + from, close - from);
            // Two quotes in a row stand for one quote in the value, and the search goes on behind
            // the pair. A single one closes the string.
            if (close + 1 < text_.size() && text_[close + 1] == '"') {
                value += '"';
                from = close + 2;
                continue;
            }
            pos_ = close + 2;  // over the quote and the ";"
            break;
        }
        target = std::move(value);
        return true;
    }

    bool step(std::string_view key, Context::Step& step) {
        // The chain stops at the first field that fails. On success the position is on the brace
        // that closes the id record; the search for the next key passes over the remaining braces
        // and semicolons.
        return find_key(key) && string("component=", step.name.component) && string("method=", step.name.method) &&
               string("host=", step.id.host) && number("pid=", step.id.pid) && number("tid=", step.id.tid) &&
               number("data_id=", step.id.data_id) && number("step_id=", step.id.step_id);
    }

    // Entries are added to what the target already holds, and entries read before a failure stay
    // in it.
    bool map(std::string_view key, Map& target) {
        if (!find_key(key)) return false;
        const std::size_t bracket = text_.find('[', pos_);
        if (bracket == std::string_view::npos) return false;
        pos_ = bracket + 1;
        while (pos_ < text_.size()) {
            if (text_[pos_] == ']') {
                // Over the bracket and its semicolon, so that the next key starts right at the new
                // position.
                pos_ += 2;
                return true;
            }
            // No blanks are accepted between entries, unlike in the stream reader.
            if (text_[pos_] != '{') return false;
            std::string k;
            std::string v;
            if (!string("key=", k) || !string("value=", v)) return false;
            pos_ += 1;  // the "}"
            // The writer orders keys, so each new one goes last; the first entry of a key stays.
            target.emplace_hint(target.end(), std::move(k), std::move(v));
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

bool read_position(std::string_view text, Call& call) {
    PositionReader reader(text);
    // Fields before the one that fails have already been written to the caller's call. What
    // follows the passport is not looked at, not even the closing brace.
    return reader.number("tick=", call.tick) && reader.number("depth=", call.depth) &&
           reader.step("root=", call.root) && reader.step("caller=", call.caller) &&
           reader.step("callee=", call.callee) && reader.map("vars=", call.vars) &&
           reader.map("settings=", call.settings) && reader.string("passport=", call.passport);
}

}  // namespace Tralvo400::CallText

namespace Tralvo400::Interceptors {

bool decode_passport(const std::string& text, std::string& passport) {
    Call call;
    // The passport is the last field, so the rest of the call has to be readable too. On failure
    // the caller's string stays as it was.
    if (!CallText::read_position(text, call)) return false;
    passport = call.passport;
    return true;
}

}  // namespace Tralvo400::Interceptors
