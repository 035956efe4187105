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
    void start_document();
    void end_document();

    std::unique_ptr<VEVador400::Xml::XmlOstream> xml_;
    std::unique_ptr<VEVador400::Xml::Tag> root_;
    std::optional<VEVador400::Xml::Tag> msg_;
};

}  // namespace Tralvo400
