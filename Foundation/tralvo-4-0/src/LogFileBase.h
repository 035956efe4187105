// LogFileBase.h — what the file-based log writers share: naming, opening with a fallback
// folder, size rotation, pruning of rotated files and closing between records (internal).
//
// The primary namer names files in the device's log folder; when such a file does not open, the
// fallback namer names one in the user log folder, and when that fails too the records go to
// standard error. Rotated files are listed per namer, oldest first. After a file is rotated,
// keep_num of the older files are kept beside it (all with -1): the file just closed is never
// deleted, and a file is deleted only when its namer made its name, in its own folder, and it
// is not a symbolic link.
#pragma once

#include "LogOfstream.h"
#include "LoggerInfo.h"

#include <tralvo/log/LogFile.h>
#include <tralvo/log/LogFileNamer.h>

#include <list>
#include <memory>
#include <ostream>
#include <string>

namespace Tralvo400 {

class DerodInfo;

class LogFileBase : public LogFile {
public:
    explicit LogFileBase(const DerodInfo& info);
    ~LogFileBase() override;

    /// Closed files of the primary (or fallback) namer that may still be deleted, oldest first.
    const std::list<std::string>& finished(bool fallback = false) const {
        return fallback ? fallbackFinished_ : primaryFinished_;
    }
    bool using_fallback() const { return usingFallback_; }
    /// The name of the current file; empty for a console or between files.
    std::string current_name() const { return current_ ? current_->name() : std::string(); }
    bool needs_header() const { return needsHeader_; }

protected:
    void open_record() override;
    void close_record() override;

    /// The stream of the current output: the file, or standard output or standard error.
    std::ostream& out() { return current_->stream(); }
    /// Whether a current output exists (between open_record and a rotation).
    bool has_output() const { return current_ != nullptr; }
    /// Opens again, at its end, a file closed after the last record (always_close, errors).
    void reopen_output() {
        if (current_) current_->reopen();
    }
    /// "stdout" or "stderr" for a console output, else the current file's name.
    std::string output_name() const;
    /// Called before the current file is closed for good (rotation); nothing in the base.
    virtual void file_closing() {}
    /// True for a format whose files hold one document each: a file that is not empty when
    /// opened is rotated at once instead of continued. False in the base.
    virtual bool fresh_files_only() const { return false; }
    /// The record being written; a default record when the device gave none.
    const LoggerInfo& record() const;
    /// The text of the record being written: the writer composes its head, the escaped message
    /// and its tail here, and write_record() hands it to the output whole.
    std::string& record_text() { return text_; }
    /// Writes the composed record to the current output in one piece and flushes it, so the
    /// record is in the kernel (or on the console) when the trace call returns; then empties
    /// the text for the next record.
    void write_record();

private:
    void open_next();
    void next_log_file_if_too_big(const Config& config, bool force = false);
    bool is_error_record() const;
    void remove_rotated(std::list<std::string>& list, const std::string& justClosed, int keep,
                        const LogFileNamer& namer);

    std::unique_ptr<LogFileNamer> primary_;
    std::unique_ptr<LogFileNamer> fallback_;
    std::unique_ptr<LogOfstream> current_;
    std::list<std::string> primaryFinished_;
    std::list<std::string> fallbackFinished_;
    bool usingFallback_ = false;
    bool needsHeader_ = false;
    std::string lastClosed_;
    std::string text_;
};

}  // namespace Tralvo400
