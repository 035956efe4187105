/*
 * Runs the life of a log output around each record. open_record() reopens the current file or
 * picks a new one, write_record() sends the composed text, and close_record() rotates a file that
 * has grown too big, or closes it until the next record. Rotation destroys `current_`, so a null
 * `current_` is what makes the next open_record() ask a namer for a file.
 */
#include "LogFileBase.h"

#include "Echo.h"
#include "EventStatus.h"

#include <tralvo/log/DerodInfo.h>
#include <tralvo/vevador/Native.h>
#include <tralvo/vevador/Portable.h>

#include <platform/HostPath.h>

#include <filesystem>

namespace Tralvo400 {

namespace {

bool is_symbolic_link(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(platform::toHostPath(std::string_view(path)), ec);
}

}  // namespace

LogFileBase::LogFileBase(const DerodInfo& info)
    : primary_(LogFileNamer::make(info, false)), fallback_(LogFileNamer::make(info, true)) {
    // Files left by earlier runs enter the lists too, so they count toward keep_num and can be
    // pruned.
    for (std::string& name : primary_->existing_files()) primaryFinished_.push_back(std::move(name));
    for (std::string& name : fallback_->existing_files()) fallbackFinished_.push_back(std::move(name));
}

LogFileBase::~LogFileBase() = default;

const LoggerInfo& LogFileBase::record() const {
    static const LoggerInfo* const none = new LoggerInfo;  // read by writers until the process ends
    const auto* info = static_cast<const LoggerInfo*>(logger_info());
    return info != nullptr ? *info : *none;
}

void LogFileBase::write_record() {
    current_->write_record(text_);
    // A rare huge record does not keep its memory for the rest of the device's life.
    constexpr std::size_t kKeptCapacity = 64 * 1024;
    if (text_.capacity() > kKeptCapacity) std::string().swap(text_);
    else text_.clear();
}

void LogFileBase::open_next() {
    if (primary_->is_standard_stream()) {
        current_ = std::make_unique<LogOfstream>(primary_->to_stderr());
        usingFallback_ = false;
        return;
    }
    std::string name = primary_->next_name();
    // Two rotations within one millisecond would name the same file again.
    for (int i = 0; i < 50 && name == lastClosed_; ++i) {
        VEVador400::Native::sleep(1);
        name = primary_->next_name();
    }
    current_ = std::make_unique<LogOfstream>(name);
    usingFallback_ = current_->failed();
    if (usingFallback_) current_ = std::make_unique<LogOfstream>(fallback_->next_name());
}

void LogFileBase::open_record() {
    if (current_) {
        current_->reopen();
    } else {
        // A file that is already too big when opened, or not empty though the format wants fresh
        // files, is rotated at once. That clears `current_`, and the loop tries the next name.
        while (!current_) {
            open_next();
            const bool used = fresh_files_only() && !primary_->is_standard_stream() && current_->position() > 0;
            next_log_file_if_too_big(record().config, used);
        }
    }
    needsHeader_ = !primary_->is_standard_stream() && current_->position() == 0;
}

void LogFileBase::close_record() {
    next_log_file_if_too_big(record().config);
    // The rotation above may have reset `current_`, so it is tested again before use.
    if (current_ && current_->is_open() && (record().config.logfile.always_close() || is_error_record()))
        current_->close();
    needsHeader_ = false;
}

bool LogFileBase::is_error_record() const {
    const LoggerInfo& r = record();
    const EventStatus status(r.event, r.config.activation);
    const QuenexLogLevel log = r.event.log_level();
    // Each channel counts only when its own test passes: Fatal or Error for the log, Error for the
    // trace. Either one is enough to have the file closed after the record.
    if ((log == QuenexLogLevel::Fatal || log == QuenexLogLevel::Error) && status.log_test()) return true;
    return r.event.traceSeverity() == QuenexTraceLevel::Error && status.trace_test();
}

std::string LogFileBase::output_name() const {
    if (primary_->is_standard_stream()) return primary_->to_stderr() ? "stderr" : "stdout";
    return current_name();
}

void LogFileBase::next_log_file_if_too_big(const Config& config, bool force) {
    TRALVO_ECHO("LogFileBase::next_log_file_if_too_big");
    if (!current_ || primary_->is_standard_stream()) return;
    const long position = current_->position();
    // The limit counts units of 1000 bytes: with size() 5, rotation starts at position 5000. A
    // negative position is tested first, as the unsigned cast would turn it into a huge size.
    if (!force &&
        (position < 0 || static_cast<unsigned long>(position) < static_cast<unsigned long>(config.logfile.size()) * 1000UL))
        return;
    const std::string name = current_->name();
    TRALVO_ECHO("LogFileBase::next_log_file_if_too_big: too big " << name);
    // Called while `current_` still exists, so an override can still write closing text through
    // out().
    file_closing();
    current_.reset();
    lastClosed_ = name;
    std::list<std::string>& list = usingFallback_ ? fallbackFinished_ : primaryFinished_;
    list.remove(name);  // a name is listed once, as the newest
    list.push_back(name);
    remove_rotated(list, name, config.logfile.keep_num(), usingFallback_ ? *fallback_ : *primary_);
}

void LogFileBase::remove_rotated(std::list<std::string>& list, const std::string& justClosed, int keep,
                                 const LogFileNamer& namer) {
    if (keep < 0) {
        // A negative `keep` deletes nothing; emptying the list stops it from growing with every
        // rotation.
        list.clear();
        return;
    }
    // The file just closed stays; `keep` older files stay beside it.
    while (list.size() > static_cast<std::size_t>(keep) + 1) {
        // With `keep` 2 and the list a, b, c, d, where d was just closed, 4 exceeds 3, so a goes
        // and b, c, d remain.
        const std::string oldest = list.front();
        list.pop_front();
        if (oldest == justClosed) continue;
        // The name has already left the list, so a file spared here is not looked at again by
        // later rotations.
        if (!namer.owns(oldest) || is_symbolic_link(oldest)) continue;
        TRALVO_ECHO("LogFileBase::next_log_file_if_too_big: unlink " << oldest);
        (void)VEVador400::Portable::unlink(oldest);
    }
}

}  // namespace Tralvo400
