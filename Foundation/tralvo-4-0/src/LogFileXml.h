// LogFileXml.h — the XML writer: one well-formed document per file, one Msg element per
// record (internal).
//
// A document starts with the declaration and the root element Tralvo describing the process;
// it ends ("</Tralvo>") when its file is rotated or the writer goes. A file that already holds
// something (an older document) is never continued: the writer moves on to the next name.
#pragma once

#include "LogFileBase.h"
#include "Xml.h"

#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace Tralvo400 {

class LogFileXml : public LogFileBase {
public:
    explicit LogFileXml(const DerodInfo& info);
    ~LogFileXml() override;

protected:
    std::ostream& record_stream() override;
    void open_record() override;
    void write_head() override;
    void write_tail() override;
    void file_closing() override;
    bool fresh_files_only() const override { return true; }

private:
    /// Collects what the XML stream writes; a record goes to the file in one write.
    class Buffer : public std::streambuf {
    public:
        std::string text;

    protected:
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof())) text.push_back(traits_type::to_char_type(c));
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            text.append(s, static_cast<std::size_t>(n));
            return n;
        }
    };

    void start_document();
    void end_document();
    /// Writes the collected text to the file and flushes it.
    void write_out();

    Buffer buffer_;
    std::ostream mem_{&buffer_};

    std::unique_ptr<VEVador400::Xml::XmlOstream> xml_;
    std::unique_ptr<VEVador400::Xml::Tag> root_;
    std::optional<VEVador400::Xml::Tag> msg_;
};

}  // namespace Tralvo400
