/*
 * Turns each log record into one Msg element inside a Tralvo root element. The XML stream writes
 * into a memory buffer, which write_out() passes to the file after the document head, after each
 * record's tail and after the end tag. A record runs through open_record(), write_head(),
 * record_stream() and write_tail() in that order. A null xml_ means that no document is open;
 * open_record() then starts one.
 */
#include "LogFileXml.h"

#include "Data.h"
#include "RecordColumns.h"

#include <tralvo/Settings.h>
#include <tralvo/log/BuildTag.h>
#include <tralvo/simpletime/Clock.h>

#include <exception>

namespace Tralvo400 {

using VEVador400::Xml::Tag;

namespace {

const char* scope_text(ScopeTag tag) { return tag == ScopeOpen ? "Open" : "Close"; }

void step(VEVador400::Xml::Ostream& xml, const char* name, const Context::Step& s) {
    if (s.empty()) return;
    Tag element(xml, name);
    xml.attribute("Name");
    s.name.print(xml.data());
    xml.attribute("Id");
    s.id.print(xml.data());
}

}  // namespace

LogFileXml::LogFileXml(const DerodInfo& info) : LogFileBase(info) {}

// The document is ended here because virtual calls from the base destructor would no longer reach
// file_closing() of this class.
LogFileXml::~LogFileXml() {
    msg_.reset();
    end_document();
}

void LogFileXml::write_out() {
    if (!buffer_.empty() && has_output()) {
        reopen_output();  // the end of a document may follow a record that closed the file
        buffer_.drain_to(out());
        out().flush();
    }
    // Text without an output to go to is dropped here, so it cannot pile up or reach a later file.
    buffer_.clear();
}

void LogFileXml::start_document() {
    xml_ = std::make_unique<VEVador400::Xml::XmlOstream>(mem_, VEVador400::Xml::Format::mode(1));
    root_ = std::make_unique<Tag>(*xml_, "Tralvo");
    const Environment& env = environment();
    xml_->attribute("LogFile") << output_name();
    xml_->attribute("Host") << env.host_name;
    xml_->attribute("MainDeviceName") << defaults().device_name;
    xml_->attribute("Process") << env.process_name;
    xml_->attribute("Pid") << env.process_id;
    xml_->attribute("Time") << SimpleTime400::ClockTraits::now();
    xml_->attribute("Build") << BuildTag();
    write_out();
}

// Order matters: an open Msg closes before the root, the end tag must be in the buffer before it
// is written out, and both tags refer to the stream, so xml_ goes last.
void LogFileXml::end_document() {
    if (!xml_) return;
    msg_.reset();
    root_.reset();  // "</Tralvo>" (or "/>" for a document without records)
    write_out();
    xml_.reset();
}

void LogFileXml::file_closing() { end_document(); }

void LogFileXml::open_record() {
    // The base runs first: should it end the current document through file_closing(), xml_ is null
    // afterwards and the record gets a new document.
    LogFileBase::open_record();
    if (!xml_) start_document();
}

void LogFileXml::write_head() {
    const LoggerInfo& r = record();
    const EventInfo& e = r.event;
    VEVador400::Xml::Ostream& xml = *xml_;
    // Msg stays open after this method returns, so that the record's text and the parts from
    // write_tail() land inside it.
    msg_.emplace(xml, "Msg");
    xml.attribute("Rank") << static_cast<unsigned>(rank());
    xml.attribute("Time") << SimpleTime400::ClockTraits::now();
    xml.attribute("Pid") << environment().process_id;
    xml.attribute("Tid") << static_cast<unsigned>(Context::current_thread_id());
    xml.attribute("Imp") << imp_text(static_cast<std::int32_t>(e.importance()));
    if (e.severity() != Sev::Success) xml.attribute("Sev") << sev_text(static_cast<std::int32_t>(e.severity()));
    // Marks a record written while an exception is unwinding the stack.
    if (std::uncaught_exceptions() > 0) xml.attribute("Exc") << "X";
    const bool scoped = e.scope_tag() == ScopeOpen || e.scope_tag() == ScopeClose;
    if (const Context::Data* c = r.context) {
        {
            // The extra braces end Workflow before Actors begins, which makes them siblings within
            // Msg.
            Tag workflow(xml, "Workflow");
            {
                Tag major(xml, "Major");
                xml.attribute("Tick") << c->major_tick();
                xml.attribute("Depth") << c->major_depth();
            }
            {
                Tag minor(xml, "Minor");
                xml.attribute("Tick") << c->minor_tick();
                xml.attribute("Depth") << c->minor_depth();
                if (scoped) xml.attribute("Scope") << scope_text(e.scope_tag());
            }
            step(xml, "Root", c->root());
            step(xml, "Caller", c->caller());
            step(xml, "Callee", c->callee());
        }
        Tag actors(xml, "Actors");
        const std::string& user = Columns::value_of(c->vars(), "USER");
        if (!user.empty()) xml.attribute("User") << user;
        if (!c->architect().empty()) xml.attribute("Architect") << c->architect();
        if (!c->developer().empty()) xml.attribute("Developer") << c->developer();
        const std::string admin = Columns::administrator(r);
        if (!admin.empty()) xml.attribute("Administrator") << admin;
    } else if (scoped) {
        // Without a call context there is no Minor element, so the scope mark sits on Workflow
        // itself.
        Tag workflow(xml, "Workflow");
        xml.attribute("Scope") << scope_text(e.scope_tag());
    }
}

std::ostream& LogFileXml::record_stream() { return xml_->text(); }

void LogFileXml::write_tail() {
    VEVador400::Xml::Ostream& xml = *xml_;
    const At& at = record().event.at();
    if (at.file != nullptr) {
        Tag source(xml, "Source");
        xml.attribute("File") << at.file;
        xml.attribute("Line") << at.line;
    }
    if (nested_lost()) {
        VEVador400::Xml::Section comment(xml, 0);
        xml << "Lost Nested Trace";
    }
    // Closing Msg first puts its end tag into the same write as the rest of the record.
    msg_.reset();
    write_out();
}

}  // namespace Tralvo400
