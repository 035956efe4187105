// Xml.h — a checked, forward-only XML writer over a std::ostream (internal).
//
// Elements open and close with the life of Tag objects; attribute values and texts go through
// escaping streams, so no value can end its attribute, its text or the document. A call in the
// wrong state throws Xml::Error and leaves the stream as it was; closing never throws.
//
// Values are data: markup characters become references, control characters that XML can carry
// (tab, line feed, carriage return, DEL) become numeric references, and those XML 1.0 cannot
// carry at all, and bytes that are not UTF-8, become U+FFFD, so every document parses.
#pragma once

#include <tralvo/vevador/Exception.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace VEVador400::Xml {

/// Layout: nesting level, spaces per level, whether lines end.
struct Format {
    int level = 0;
    int indent = 0;
    bool newline = false;
    /// 0: one line; 1: a line per item, no indentation; 2: lines indented by 2 per level.
    static Format mode(int m);
    Format child() const { return Format{level + 1, indent, newline}; }
};

class Exception : public VEVador400::Exception {
public:
    Exception();
    ~Exception() override;
    /// "VEVador::Xml::Exception".
    void print(std::ostream& os) const override;

protected:
    explicit Exception(const std::string& text);
};

class Error : public Exception {
public:
    explicit Error(const std::string& message);
    /// "VEVador::Xml::Error: " and the message.
    void print(std::ostream& os) const override;
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

class InvalidIdentifier : public Exception {
public:
    explicit InvalidIdentifier(const std::string& name);
    void print(std::ostream& os) const override;

private:
    std::string name_;
};

class MultiplyDefined : public Exception {
public:
    explicit MultiplyDefined(const std::string& name);
    void print(std::ostream& os) const override;

private:
    std::string name_;
};

/// Non-empty; a letter or "_" first, then letters, digits, "-", "." and "_".
bool is_identifier(const std::string& name);

/// Forwards characters to a target buffer, escaping them for an attribute or a text.
class EscapingOstreambuf : public std::streambuf {
public:
    enum class Kind { Attribute, Text };
    explicit EscapingOstreambuf(Kind kind) : kind_(kind) {}
    void target(std::streambuf* target) { target_ = target; }
    /// Ends a UTF-8 sequence left incomplete (as U+FFFD).
    void finish();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    void put(unsigned char c);
    void raw(const char* text);
    Kind kind_;
    std::streambuf* target_ = nullptr;
    unsigned char pending_[4] = {};
    int have_ = 0;
    int need_ = 0;
};

class Tag;

class Ostream {
public:
    Ostream(std::ostream& os, const Format& format);
    virtual ~Ostream();
    Ostream(const Ostream&) = delete;
    Ostream& operator=(const Ostream&) = delete;

    /// Opens an attribute of the innermost tag; the next values written are its value.
    Ostream& attribute(const std::string& name);
    /// Switches the innermost tag to text; the stream writes escaped text.
    std::ostream& text();
    /// The current data stream; throws when no attribute, text or section is open.
    std::ostream& data();
    template <class T>
    Ostream& operator<<(const T& value) {
        data() << value;
        return *this;
    }
    /// The innermost tag; throws when none is open or a section is open.
    Tag& current_tag();
    void validation(bool on) { validate_ = on; }
    const Format& format() const { return base_; }
    std::ostream& target() { return os_; }

protected:
    virtual void error_hook() {}

private:
    friend class Tag;
    friend class Section;
    void line_end(const Format& f);
    void indent(const Format& f);
    /// Straight to the target's buffer (the stream's formatting is for values only).
    void raw(char c) { os_.rdbuf()->sputc(c); }
    void raw(const std::string& text) { os_.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size())); }
    void raw(const char* text);
    void close_start_tag(Tag& tag);
    void dispose_data();

    std::ostream& os_;
    Format base_;
    std::vector<Tag*> tags_;
    bool rootWritten_ = false;
    int section_ = -1;  // -1 none, 0 comment, 1 CDATA
    bool inData_ = false;
    std::ostream* data_ = nullptr;
    bool validate_ = false;
    EscapingOstreambuf attrBuf_{EscapingOstreambuf::Kind::Attribute};
    EscapingOstreambuf textBuf_{EscapingOstreambuf::Kind::Text};
    std::ostream attrStream_{&attrBuf_};
    std::ostream textStream_{&textBuf_};
};

/// An Ostream that begins with the XML declaration.
class XmlOstream : public Ostream {
public:
    XmlOstream(std::ostream& os, const Format& format);
};

/// One element, open for the object's life. Destroy tags in reverse order of construction.
class Tag {
public:
    enum class State { Start, Attribute, Text, Sub };

    Tag(Ostream& os, const std::string& name);
    ~Tag();
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;

    const std::string& name() const { return name_; }
    State state() const { return state_; }
    const Format& format() const { return format_; }

private:
    friend class Ostream;
    friend class Section;
    /// Ends the current state (an open attribute or text) and enters `next`.
    void move(State next);
    void leave();

    std::string name_;
    Ostream& os_;
    State state_ = State::Start;
    Format format_;
    int attributes_ = 0;
    int texts_ = 0;
    int children_ = 0;
    bool startClosed_ = false;
    std::map<std::string, int> used_;
};

/// A comment (kind 0) or CDATA section (kind 1) inside the innermost tag, open for the
/// object's life.
class Section {
public:
    Section(Ostream& os, int kind);
    ~Section();
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    Ostream& os_;
};

}  // namespace VEVador400::Xml
