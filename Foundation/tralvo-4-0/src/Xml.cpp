/*
 * Writes XML straight to a stream buffer, driven by the lifetimes of Tag and Section objects. A
 * Tag's constructor writes the opening, its destructor the end, and the Ostream keeps the stack of
 * open tags, so tags must end in reverse order of creation. Attribute and text data pass through
 * an EscapingOstreambuf, which replaces markup characters and malformed UTF-8. A start tag stays
 * open until text, a child or a section arrives, which is what lets attributes be added and empty
 * tags be short.
 */
#include "Xml.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace VEVador400::Xml {

// Mode 1 breaks lines without indenting, mode 2 also indents by two spaces a level, and any other
// value writes everything on one line.
Format Format::mode(int m) {
    switch (m) {
        case 1: return Format{0, 0, true};
        case 2: return Format{0, 2, true};
        default: return Format{0, 0, false};
    }
}

// ---- Exceptions ----

Exception::Exception() : VEVador400::Exception("VEVador::Xml::Exception") {}
Exception::Exception(const std::string& text) : VEVador400::Exception(text.c_str()) {}
Exception::~Exception() = default;
void Exception::print(std::ostream& os) const { os << "VEVador::Xml::Exception"; }

// message_ keeps the bare message, because print() adds the prefix itself.
Error::Error(const std::string& message) : Exception("VEVador::Xml::Error: " + message), message_(message) {}
void Error::print(std::ostream& os) const { os << "VEVador::Xml::Error: " << message_; }

InvalidIdentifier::InvalidIdentifier(const std::string& name)
    : Exception("VEVador::Xml::InvalidIdentifier: '" + name + "'"), name_(name) {}
void InvalidIdentifier::print(std::ostream& os) const { os << "VEVador::Xml::InvalidIdentifier: '" << name_ << "'"; }

MultiplyDefined::MultiplyDefined(const std::string& name)
    : Exception("VEVador::Xml::MultiplyDefined: '" + name + "'"), name_(name) {}
void MultiplyDefined::print(std::ostream& os) const { os << "VEVador::Xml::MultiplyDefined: '" << name_ << "'"; }

// Accepts "a-1" and "_x" but refuses "", "1a" and names with a colon such as "a:b". The casts to
// unsigned char are needed because the character tests are undefined for negative values.
bool is_identifier(const std::string& name) {
    if (name.empty()) return false;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!std::isalpha(first) && first != '_') return false;
    return std::all_of(name.begin() + 1, name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) || c == '-' || c == '.' || c == '_';
    });
}

// ---- Escaping ----

namespace {
// U+FFFD as a character reference, so the replacement itself is plain ASCII.
constexpr const char* kReplacement = "&#xFFFD;";
}

void EscapingOstreambuf::raw(const char* text) {
    if (target_ != nullptr) target_->sputn(text, static_cast<std::streamsize>(std::strlen(text)));
}

// Ends a sequence that was cut short: however many of its bytes are pending, they become one
// replacement.
void EscapingOstreambuf::finish() {
    if (have_ > 0) raw(kReplacement);
    have_ = need_ = 0;
}

// Takes one byte at a time and holds back a multi-byte character until it is complete. The bytes
// E2 82 AC set need_ to 3 and go out together on the third, so half a character never reaches the
// target.
void EscapingOstreambuf::put(unsigned char c) {
    if (target_ == nullptr) return;
    if (have_ > 0) {
        // Inside a multi-byte sequence: a continuation byte goes on, anything else ends it.
        const bool continuation = (c & 0xC0) == 0x80;
        bool valid = continuation;
        if (valid && have_ == 1) {
            // Overlong forms, surrogates and values beyond U+10FFFF are refused at the second byte.
            const unsigned char lead = pending_[0];
            if (lead == 0xE0 && c < 0xA0) valid = false;
            if (lead == 0xED && c > 0x9F) valid = false;
            if (lead == 0xF0 && c < 0x90) valid = false;
            if (lead == 0xF4 && c > 0x8F) valid = false;
        }
        if (valid) {
            pending_[have_++] = c;
            if (have_ == need_) {
                target_->sputn(reinterpret_cast<const char*>(pending_), have_);
                have_ = need_ = 0;
            }
            return;
        }
        // The pending bytes are given up. A refused continuation byte gets its own replacement, so
        // E0 80 yields two; any other byte falls through and is handled afresh, so E2 followed by
        // 'A' yields one replacement and then 'A'.
        finish();
        if (continuation) {
            raw(kReplacement);
            return;
        }
    }
    if (c >= 0x80) {
        // C0 and C1 could only start overlong forms and F5 upwards lies beyond U+10FFFF, so none
        // of them may lead.
        if (c >= 0xC2 && c <= 0xDF) need_ = 2;
        else if (c >= 0xE0 && c <= 0xEF) need_ = 3;
        else if (c >= 0xF0 && c <= 0xF4) need_ = 4;
        else {
            raw(kReplacement);  // a continuation byte alone, or a byte UTF-8 never uses
            return;
        }
        pending_[0] = c;
        have_ = 1;
        return;
    }
    switch (c) {
        case '&': raw("&amp;"); return;
        case '<': raw("&lt;"); return;
        case '>': raw("&gt;"); return;
        // A quote would end an attribute value, but is harmless in text.
        case '"':
            if (kind_ == Kind::Attribute) raw("&quot;");
            else target_->sputc('"');
            return;
        default: break;
    }
    // Written as references, a tab being "&#9;", because a parser would otherwise normalise white
    // space in attributes and carriage returns in text.
    if (c == '\t' || c == '\n' || c == '\r' || c == 0x7F) {
        char ref[8];
        std::snprintf(ref, sizeof ref, "&#%d;", c);
        raw(ref);
        return;
    }
    if (c < 0x20) {
        raw(kReplacement);  // no XML 1.0 document can carry it, not even as a reference
        return;
    }
    target_->sputc(static_cast<char>(c));
}

EscapingOstreambuf::int_type EscapingOstreambuf::overflow(int_type c) {
    // An eof argument carries no character; not_eof() reports success without writing.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    put(static_cast<unsigned char>(traits_type::to_char_type(c)));
    return c;
}

std::streamsize EscapingOstreambuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize i = 0;
    while (i < n) {
        // A run of characters that pass unchanged goes on in one call.
        std::streamsize run = i;
        // The shortcut is barred while a sequence is pending, since even a plain character must
        // then go through put() to end it. For "a<b" the 'a' and the 'b' go out as runs and only
        // '<' takes the slow path.
        if (have_ == 0 && target_ != nullptr) {
            while (run < n) {
                const auto c = static_cast<unsigned char>(s[run]);
                if (c < 0x20 || c >= 0x7F || c == '&' || c == '<' || c == '>' || c == '"') break;
                ++run;
            }
            if (run > i) {
                target_->sputn(s + i, run - i);
                i = run;
                continue;
            }
        }
        put(static_cast<unsigned char>(s[i]));
        ++i;
    }
    return n;
}

int EscapingOstreambuf::sync() { return target_ != nullptr ? target_->pubsync() : 0; }

// ---- Ostream ----

Ostream::Ostream(std::ostream& os, const Format& format) : os_(os), base_(format) {
    attrBuf_.target(os.rdbuf());
    textBuf_.target(os.rdbuf());
}

Ostream::~Ostream() = default;

void Ostream::raw(const char* text) { os_.rdbuf()->sputn(text, static_cast<std::streamsize>(std::strlen(text))); }

void Ostream::line_end(const Format& f) {
    if (f.newline) raw('\n');
}

void Ostream::indent(const Format& f) {
    static const char spaces[] = "                                        ";  // 40
    // Level 3 with indent 2 gives 6 spaces; anything above 40 is cut to 40, the length of the
    // array.
    const int n = std::min(40, std::max(0, f.level) * f.indent);
    if (n > 0) os_.rdbuf()->sputn(spaces, n);
}

// Flushes an incomplete character while its value is still open, so the replacement lands before
// the closing quote or tag. Afterwards data() throws until new data is begun.
void Ostream::dispose_data() {
    if (data_ == &attrStream_) attrBuf_.finish();
    if (data_ == &textStream_) textBuf_.finish();
    data_ = nullptr;
}

// Does nothing the second time, so each path that adds content may call it.
void Ostream::close_start_tag(Tag& tag) {
    if (tag.startClosed_) return;
    tag.startClosed_ = true;
    raw('>');
    line_end(tag.format_);
}

Tag& Ostream::current_tag() {
    // section_ is -1 outside sections, 0 in a comment and 1 in CDATA; neither of the latter may
    // take attributes, text or child tags.
    if (tags_.empty() || section_ >= 0)
        throw Error("Ostream state must be in Tag and tags stack non-empty to use current tag");
    return *tags_.back();
}

std::ostream& Ostream::data() {
    if (data_ == nullptr) throw Error("Must be in Attribute, Text, Comment or CData to insert data");
    return *data_;
}

Ostream& Ostream::attribute(const std::string& name) {
    Tag& tag = current_tag();
    if (validate_) {
        if (!is_identifier(name)) throw InvalidIdentifier(name);
        if (tag.used_.count(name) != 0) throw MultiplyDefined(name);
    }
    // Once text or a child has been added, the start tag is already closed. All checks come before
    // the first write, so a refused attribute leaves the output and the tag's state as they were.
    if (tag.state_ != Tag::State::Start && tag.state_ != Tag::State::Attribute)
        throw Error("Tag must be in Start or in Attribute to insert Attribute");
    if (validate_) ++tag.used_[name];
    // Ends a preceding attribute, closing quote included, before the new name is written.
    tag.move(Tag::State::Attribute);
    const Format& f = tag.format_;
    // The compact format separates attributes by a space; otherwise each one gets its own line,
    // one level deeper than the tag.
    if (f.indent == 0 && !f.newline) {
        raw(' ');
    } else {
        line_end(f);
        indent(f.child());
    }
    raw(name);
    raw("=\"");
    inData_ = true;
    data_ = &attrStream_;
    return *this;
}

std::ostream& Ostream::text() {
    Tag& tag = current_tag();
    // The move must come before close_start_tag(): it writes the closing quote of an open
    // attribute, which has to precede the '>'.
    tag.move(Tag::State::Text);
    inData_ = true;
    close_start_tag(tag);
    indent(tag.format_.child());
    data_ = &textStream_;
    return textStream_;
}

XmlOstream::XmlOstream(std::ostream& os, const Format& format) : Ostream(os, format) {
    for (int i = 0, n = std::min(40, std::max(0, format.level) * format.indent); i < n; ++i) os.put(' ');
    os << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (format.newline) os.put('\n');
}

// ---- Tag ----

Tag::Tag(Ostream& os, const std::string& name) : name_(name), os_(os) {
    if (!os.tags_.empty()) {
        // current_tag() throws inside a section, and the name is checked before the parent moves,
        // so a refused child does not alter the parent.
        Tag& parent = os.current_tag();
        if (os.validate_ && !is_identifier(name)) throw InvalidIdentifier(name);
        parent.move(State::Sub);
        os.close_start_tag(parent);
        format_ = parent.format_.child();
    } else {
        // rootWritten_ is not reset when the root ends, so a second root is refused even after the
        // stack is empty.
        if (os.rootWritten_) throw Error("multi root tree");
        if (os.validate_ && !is_identifier(name)) throw InvalidIdentifier(name);
        os.rootWritten_ = true;
        format_ = os.base_;
    }
    os.tags_.push_back(this);
    os.indent(format_);
    os.raw('<');
    os.raw(name_);
}

// Finishes whatever the tag was doing and counts it at that point, not when it began. A tag with
// two children counts the first when the second starts and the second in its destructor.
void Tag::leave() {
    switch (state_) {
        case State::Attribute:
            os_.dispose_data();
            os_.raw('"');
            os_.inData_ = false;
            ++attributes_;
            break;
        case State::Text:
            os_.dispose_data();
            os_.line_end(format_);
            os_.inData_ = false;
            ++texts_;
            break;
        case State::Sub:
            ++children_;
            break;
        case State::Start:
            break;
    }
}

void Tag::move(State next) {
    leave();
    state_ = next;
}

Tag::~Tag() {
    try {
        // Must run before the test below, because the last text or child is only counted here.
        // With just an attribute the result is like <a x="1"/>, with a text like <a>t</a>.
        leave();
        state_ = State::Start;
        if (texts_ == 0 && children_ == 0 && !startClosed_) {
            os_.raw("/>");
            os_.line_end(format_);
        } else {
            if (!startClosed_) os_.close_start_tag(*this);
            os_.indent(format_);
            os_.raw("</");
            os_.raw(name_);
            os_.raw('>');
            os_.line_end(format_);
        }
    } catch (...) {
        // Nothing may escape a destructor, so a failure goes to error_hook() and whatever that
        // throws is swallowed.
        try {
            os_.error_hook();
        } catch (...) {
        }
    }
    // Outside the try block, so the tag leaves the stack even when writing its end failed and no
    // dangling pointer to it stays on top.
    if (!os_.tags_.empty() && os_.tags_.back() == this) os_.tags_.pop_back();
}

// ---- Section ----

Section::Section(Ostream& os, int kind) : os_(os) {
    if (os.tags_.empty()) throw Error("Ostream tags stack should not be empty to open a Comment or CData section");
    Tag& tag = os.current_tag();
    tag.move(Tag::State::Sub);  // no attribute after the section; an open text ends first
    os.close_start_tag(tag);
    // Any kind other than 1 opens a comment.
    os.section_ = kind == 1 ? 1 : 0;
    os.indent(tag.format_.child());
    os.os_ << (os.section_ == 1 ? "<![CDATA[" : "<!--");
    // Section data goes directly to the stream, past the escaping buffers, so '<' and '&' come out
    // unchanged.
    os.data_ = &os.os_;
}

Section::~Section() {
    try {
        // From here data() throws instead of writing behind the end marker.
        os_.data_ = nullptr;
        os_.os_ << (os_.section_ == 1 ? "]]>" : "-->");
        const Format f = os_.tags_.empty() ? os_.base_ : os_.tags_.back()->format_;
        os_.line_end(f);
    } catch (...) {
        try {
            os_.error_hook();
        } catch (...) {
        }
    }
    // Reset even after a failed write; otherwise current_tag() would go on refusing the enclosing
    // tag.
    os_.section_ = -1;
}

}  // namespace VEVador400::Xml
