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
        Buffer() { setp(area_, area_ + sizeof area_); }
        /// Hands everything collected to `os` and starts empty again.
        void drain_to(std::ostream& os) {
            if (!spill_.empty()) os.write(spill_.data(), static_cast<std::streamsize>(spill_.size()));
            os.write(pbase(), pptr() - pbase());
            clear();
        }
        void clear() {
            spill_.clear();
            setp(area_, area_ + sizeof area_);
        }
        bool empty() const { return spill_.empty() && pptr() == pbase(); }

    protected:
        int_type overflow(int_type c) override {
            spill_.append(pbase(), static_cast<std::size_t>(pptr() - pbase()));
            setp(area_, area_ + sizeof area_);
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                *pptr() = traits_type::to_char_type(c);
                pbump(1);
            }
            return traits_type::not_eof(c);
        }

    private:
        char area_[8192];
        std::string spill_;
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
