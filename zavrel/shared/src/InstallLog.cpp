// InstallLog.cpp — the process-wide installer log over POCO's root logger.
//
// Chain of one target: root logger -> splitter -> FilterChannel (the target's level) ->
// [FormattingChannel (time pattern) -> file channel], [console channel] or [line sink channel].
// Invariants:
//  - The implementation is created once, under the creation mutex, and never destroyed.
//  - Adding and closing targets is serialised by `targetsMutex_`; messages may be logged
//    from any thread meanwhile (the splitter serialises them against its channel list).
//  - No logging operation throws: each target's FilterChannel stops its channel's failures,
//    and anything else is reported once on standard error.
#include <zavrel/shared/FilterChannel.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/SimpleFileChannel_Win32.h>
#include <zavrel/shared/StringConversion.h>

#include "ConsolidatedErrorLog.h"
#include "LogTargetPaths.h"
#include "RefCountedObjectDeleter.h"

#include <platform/HostPath.h>

#include <Poco/Exception.h>
#include <Poco/Formatter.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/LoggingFactory.h>
#include <Poco/Message.h>
#include <Poco/NestedDiagnosticContext.h>
#include <Poco/SplitterChannel.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// The context stack of the calling thread. POCO's NestedDiagnosticContext::current() keeps
// one stack for all threads that POCO did not start itself (std::thread, the main thread),
// so those threads would share and race on one stack; each thread keeps its own here.
Poco::NestedDiagnosticContext& threadContext() {
    thread_local Poco::NestedDiagnosticContext context;
    return context;
}

// A file target's line: "HH:MM:SS.mmm " in local time, then the text. The local time comes
// from localtime_r, which reads the zone once per process; POCO's pattern formatter asks the
// zone afresh for every line (a look at /etc/localtime each time). The last second's text is
// kept, so most lines format only their milliseconds.
class LogLineFormatter final : public Poco::Formatter {
public:
    void format(const Poco::Message& message, std::string& text) override {
        const Poco::Timestamp::TimeVal micros = message.getTime().epochMicroseconds();
        std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
        long milliseconds = static_cast<long>((micros % 1000000) / 1000);
        if (milliseconds < 0) {  // a time before 1970
            --seconds;
            milliseconds += 1000;
        }
        char stamp[13];  // "HH:MM:SS.mmm "
        {
            std::lock_guard lock(mutex_);
            if (!cached_ || seconds != cachedSecond_) {
                std::tm local{};
                if (localtime_r(&seconds, &local) == nullptr) local = std::tm{};
                putTwoDigits(clock_, local.tm_hour);
                clock_[2] = ':';
                putTwoDigits(clock_ + 3, local.tm_min);
                clock_[5] = ':';
                putTwoDigits(clock_ + 6, local.tm_sec);
                cachedSecond_ = seconds;
                cached_ = true;
            }
            std::memcpy(stamp, clock_, sizeof clock_);
        }
        stamp[8] = '.';
        stamp[9] = static_cast<char>('0' + milliseconds / 100);
        stamp[10] = static_cast<char>('0' + milliseconds / 10 % 10);
        stamp[11] = static_cast<char>('0' + milliseconds % 10);
        stamp[12] = ' ';
        text.reserve(text.size() + 13 + message.getText().size());
        text.append(stamp, sizeof stamp);
        text.append(message.getText());
    }

private:
    static void putTwoDigits(char* at, int value) {
        at[0] = static_cast<char>('0' + value / 10 % 10);
        at[1] = static_cast<char>('0' + value % 10);
    }

    std::mutex mutex_;
    bool cached_ = false;
    std::time_t cachedSecond_ = 0;
    char clock_[8] = {};  // "HH:MM:SS" of cachedSecond_
};

void reportLogFailureOnce(const char* what) noexcept {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    std::fprintf(stderr, "Installer log: a message could not be logged: %s\n", what);
    std::fflush(stderr);
}

constexpr int kError = 0;
constexpr int kWarn = 1;
constexpr int kInfo = 2;
constexpr int kDebug = 3;
constexpr int kTrace = 4;

// Hands each message to a line sink, with the level the message was logged at.
class LineSinkChannel final : public Poco::Channel {
public:
    explicit LineSinkChannel(InstallLog::LineSink sink) : sink_(sink) {}

    void log(const Poco::Message& message) override {
        InstallLog::LogLevel level = InstallLog::LogLevel::Trace;
        if (message.getPriority() <= Poco::Message::PRIO_ERROR) level = InstallLog::LogLevel::Error;
        else if (message.getPriority() <= Poco::Message::PRIO_WARNING) level = InstallLog::LogLevel::Warn;
        else if (message.getPriority() <= Poco::Message::PRIO_INFORMATION) level = InstallLog::LogLevel::Info;
        else if (message.getPriority() <= Poco::Message::PRIO_DEBUG) level = InstallLog::LogLevel::Debug;
        sink_(level, message.getText());
    }

private:
    InstallLog::LineSink sink_;
};

// The process id messages carry: set when the log is made, and again in a child made by fork.
std::atomic<long> gProcessId{0};

void rememberProcessId() {
    gProcessId.store(static_cast<long>(::getpid()), std::memory_order_relaxed);
    static const bool registered = [] {
        return pthread_atfork(nullptr, nullptr, [] { gProcessId.store(static_cast<long>(::getpid()), std::memory_order_relaxed); }) == 0;
    }();
    (void)registered;  // without the handler a forked child's messages name the parent's process
}

// A message of the root logger as POCO's logger would make it (Logger::log with a text and a
// priority), without its cost per message: POCO's Message constructors ask the system for the
// process id every time (a system call; the C library keeps no copy of it). So a message is
// copied from a blank one, which skips that, and the process id, the POCO thread (id and name,
// or none), the time, the priority and the text are set as the constructor would set them.
Poco::Message rootMessage(const std::string& text, Poco::Message::Priority priority) {
    // Never destroyed: modules may log from their own static destructors.
    static const Poco::Message* const blank = new Poco::Message;  // the root logger's name is ""
    Poco::Message message(*blank, text);
    message.setPriority(priority);
    message.setTime(Poco::Timestamp());
    message.setPid(gProcessId.load(std::memory_order_relaxed));
    if (const Poco::Thread* thread = Poco::Thread::current()) {
        message.setTid(thread->id());
        message.setThread(thread->getName());
    } else {
        message.setTid(0);
        message.setThread(std::string());
    }
    return message;
}

}  // namespace

class MORVANE_NO_EXPORT InstallLog::Impl {
public:
    Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    /// Algorithm of every level operation: "Error: " for Error, consolidated error hooks,
    /// context prefix, then the root logger. Never throws.
    void log(int level, const std::string& message) noexcept;
    /// "InstallException caught" straight to the root logger.
    void logException() noexcept;
    void dumpContext(int level) noexcept;

    /// The POCO priority of a level; other values log "Unrecognized priority." on the root
    /// logger and give the error priority.
    int ToPocoPriority(int level);

    void addConsoleTarget(int level);
    void addLineTarget(int level, LineSink sink);
    void addFileTarget(const std::wstring& path, bool usePocoFileChannel, const std::wstring& keywordFolder,
                       int level);
    void close();
    /// Called with the targets lock held.
    void raiseTakenLevel(int level) noexcept {
        // An unknown level is filtered at the error priority (see ToPocoPriority).
        const int taken = (level >= kError && level <= kTrace) ? level : kError;
        if (taken > highestTakenLevel_.load()) highestTakenLevel_ = taken;
    }

    /// True when a root logger existed before this implementation and was kept.
    bool foundExistingRoot() const { return foundExistingRoot_; }

    /// Whether a message of the level can reach a target (see InstallLog::Takes).
    bool takes(int level) const noexcept {
        return level <= kError || level <= highestTakenLevel_.load(std::memory_order_relaxed);
    }

private:
    std::shared_ptr<Poco::Formatter> formatter_;
    std::shared_ptr<Poco::SplitterChannel> splitter_;
    std::vector<std::shared_ptr<Poco::Channel>> keptChannels_;
    std::string consolidatedErrorPath_;
    std::string keywordFolder_;
    std::string logPath_;
    std::shared_ptr<Poco::Logger> root_;
    bool foundExistingRoot_ = false;
    std::mutex targetsMutex_;
    // The highest level a target takes; raised when a target is added, back to none when the
    // targets are closed. A root logger made elsewhere keeps channels we cannot see, so then
    // every level counts as taken.
    std::atomic<int> highestTakenLevel_{-1};
};

InstallLog::Impl::Impl() {
    formatter_ = PocoWrapper::shareReference(Poco::Formatter::Ptr(new LogLineFormatter));
    splitter_ = PocoWrapper::shareReference(Poco::SplitterChannel::Ptr(new Poco::SplitterChannel));

    Poco::Logger* root = nullptr;
    try {
        root = &Poco::Logger::create("", Poco::Channel::Ptr(splitter_.get(), true), Poco::Message::PRIO_TRACE);
    } catch (const Poco::ExistsException&) {
        // Another log of this process made the root logger first: it stays as it is, and
        // targets added here receive nothing. Instance() reports this once we are in place.
        root = &Poco::Logger::get("");
        foundExistingRoot_ = true;
    }
    root_ = PocoWrapper::shareReference(Poco::Logger::Ptr(root, true));
    if (foundExistingRoot_) highestTakenLevel_ = kTrace;
    rememberProcessId();
}

void InstallLog::Impl::log(int level, const std::string& message) noexcept {
    try {
        const std::string* text = &message;  // handed on without a copy when unchanged
        std::string errorText;
        std::string prefixed;
        if (level == kError) {
            errorText = "Error: " + message;
            text = &errorText;
        }
        morvane::ConsolidatedErrorLog_BeforeMessage();
        if (level == kError) morvane::ConsolidatedErrorLog_AppendError(errorText);
        const Poco::NestedDiagnosticContext& context = threadContext();
        if (context.depth() > 0) {
            const std::string names = context.toString();
            prefixed.reserve(names.size() + text->size() + 3);
            prefixed.append("[").append(names).append("] ").append(*text);
            text = &prefixed;
        }
        Poco::Message::Priority priority;
        switch (level) {
            case kError: priority = Poco::Message::PRIO_ERROR; break;
            case kWarn: priority = Poco::Message::PRIO_WARNING; break;
            case kInfo: priority = Poco::Message::PRIO_INFORMATION; break;
            case kDebug: priority = Poco::Message::PRIO_DEBUG; break;
            case kTrace: priority = Poco::Message::PRIO_TRACE; break;
            default: return;
        }
        root_->log(rootMessage(*text, priority));
    } catch (const std::exception& e) {
        reportLogFailureOnce(e.what());
    } catch (...) {
        reportLogFailureOnce("unknown failure");
    }
}

void InstallLog::Impl::logException() noexcept {
    try {
        root_->error("InstallException caught");
    } catch (const std::exception& e) {
        reportLogFailureOnce(e.what());
    } catch (...) {
        reportLogFailureOnce("unknown failure");
    }
}

void InstallLog::Impl::dumpContext(int level) noexcept {
    const bool known = level >= kError && level <= kTrace;
    auto logLine = [&](const std::string& line) {
        if (!known) {
            log(kError, "Unrecognized priority.");
            log(kError, line);
        } else {
            log(level, line);
        }
    };
    try {
        logLine("Context Dump: ");
        std::ostringstream dump;
        threadContext().dump(dump);
        const std::string text = dump.str();
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            logLine("  " + text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    } catch (const std::exception& e) {
        reportLogFailureOnce(e.what());
    }
}

int InstallLog::Impl::ToPocoPriority(int level) {
    switch (level) {
        case kError: return Poco::Message::PRIO_ERROR;
        case kWarn: return Poco::Message::PRIO_WARNING;
        case kInfo: return Poco::Message::PRIO_INFORMATION;
        case kDebug: return Poco::Message::PRIO_DEBUG;
        case kTrace: return Poco::Message::PRIO_TRACE;
        default: break;
    }
    try {
        root_->error("Unrecognized priority.");
    } catch (const std::exception& e) {
        reportLogFailureOnce(e.what());
    }
    return Poco::Message::PRIO_ERROR;
}

void InstallLog::Impl::addConsoleTarget(int level) {
    std::lock_guard lock(targetsMutex_);
    Poco::Channel::Ptr console = Poco::LoggingFactory::defaultFactory().createChannel("ConsoleChannel");
    splitter_->addChannel(new PocoWrapper::FilterChannel(console, ToPocoPriority(level)));
    raiseTakenLevel(level);
}

void InstallLog::Impl::addLineTarget(int level, LineSink sink) {
    std::lock_guard lock(targetsMutex_);
    Poco::Channel::Ptr channel = new LineSinkChannel(sink);
    Poco::Channel::Ptr filter = new PocoWrapper::FilterChannel(channel, ToPocoPriority(level));
    splitter_->addChannel(filter);
    keptChannels_.push_back(PocoWrapper::shareReference(channel));
    keptChannels_.push_back(PocoWrapper::shareReference(filter));
    raiseTakenLevel(level);
}

void InstallLog::Impl::addFileTarget(const std::wstring& path, bool usePocoFileChannel,
                                     const std::wstring& keywordFolder, int level) {
    {
        std::lock_guard lock(targetsMutex_);
        const std::string logPath = PocoWrapper::toNarrow(path);

        consolidatedErrorPath_ = morvane::consolidatedErrorPathFor(logPath);
        keywordFolder_ = PocoWrapper::toNarrow(keywordFolder);

        Poco::Channel::Ptr fileChannel;
        if (usePocoFileChannel) {
            // POCO's own channel opens host paths, so it gets the mapped form of the path.
            fileChannel = Poco::LoggingFactory::defaultFactory().createChannel("FileChannel");
            fileChannel->setProperty("path", platform::toHostPath(std::string_view(logPath)).string());
        } else {
            fileChannel = new PocoWrapper::SimpleFileChannel_Win32;
            fileChannel->setProperty("path", logPath);
        }
        logPath_ = logPath;
        morvane::ConsolidatedErrorLog_SetPaths(consolidatedErrorPath_, keywordFolder_, logPath_);

        Poco::Channel::Ptr formatting =
            new Poco::FormattingChannel(Poco::Formatter::Ptr(formatter_.get(), true), fileChannel);
        Poco::Channel::Ptr filter = new PocoWrapper::FilterChannel(formatting, ToPocoPriority(level));
        splitter_->addChannel(filter);

        keptChannels_.push_back(PocoWrapper::shareReference(fileChannel));
        keptChannels_.push_back(PocoWrapper::shareReference(formatting));
        keptChannels_.push_back(PocoWrapper::shareReference(filter));
        raiseTakenLevel(level);
    }
    // Logged after the lock: message preparation may itself log (keyword file reading).
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char opened[128];
    const std::size_t length = std::strftime(opened, sizeof opened, "Log opened on %Y/%m/%d %H:%M:%S", &local);
    log(kInfo, std::string(opened, length));
}

void InstallLog::Impl::close() {
    std::lock_guard lock(targetsMutex_);
    splitter_->close();
    for (const auto& channel : keptChannels_) channel->close();
    keptChannels_.clear();
    highestTakenLevel_ = foundExistingRoot_ ? kTrace : -1;
}

namespace {
std::atomic<InstallLog::Impl*> gInstance{nullptr};

std::mutex& creationMutex() {
    static std::mutex mutex;
    return mutex;
}
}  // namespace

InstallLog::Impl& InstallLog::Instance() {
    if (Impl* existing = gInstance.load(std::memory_order_acquire)) return *existing;
    Impl* created = nullptr;
    {
        std::lock_guard lock(creationMutex());
        if (Impl* existing = gInstance.load(std::memory_order_acquire)) return *existing;
        // Lives until the process ends: modules may log from their own static destructors.
        created = std::make_unique<Impl>().release();
        gInstance.store(created, std::memory_order_release);
    }
    if (created->foundExistingRoot()) created->log(kWarn, "Multiple InstallLogs instantiated.");
    return *created;
}

namespace {
// The most bytes of one message that reach a line. A message is one line of the log; one far
// longer than any the installer writes itself (an action logging a value of megabytes, a
// damaged file's text quoted whole) is cut here, so that no input can make a single log call
// write without bound.
constexpr std::size_t kMaxMessageBytes = 64u << 10;

// `m` cut to at most kMaxMessageBytes bytes, never inside a UTF-8 character.
std::string leadingBytes(const std::string& m) {
    if (m.size() <= kMaxMessageBytes) return m;
    std::size_t end = kMaxMessageBytes;
    while (end > 0 && (static_cast<unsigned char>(m[end]) & 0xC0) == 0x80) --end;
    return m.substr(0, end);
}

std::string cutNote(std::size_t length, const char* unit) {
    return "... (cut: the message had " + std::to_string(length) + " " + unit + ")";
}

void logCut(InstallLog::Impl& log, int level, const std::string& m) {
    if (m.size() <= kMaxMessageBytes) log.log(level, m);
    else log.log(level, leadingBytes(m) + cutNote(m.size(), "bytes"));
}

// Only the start of a long wide message is converted at all.
void logCutWide(InstallLog::Impl& log, int level, const std::wstring& m) {
    if (m.size() <= kMaxMessageBytes) logCut(log, level, PocoWrapper::toNarrow(m));
    else log.log(level, leadingBytes(PocoWrapper::toNarrow(m.substr(0, kMaxMessageBytes))) + cutNote(m.size(), "characters"));
}

// A message no target takes is dropped here, before conversion or context prefixing: it could
// not reach any line. Error messages always go on (the consolidated error file keeps them).
void logNarrow(int level, const std::string& m) {
    InstallLog::Impl& log = InstallLog::Instance();
    if (log.takes(level)) logCut(log, level, m);
}
void logWide(int level, const std::wstring& m) {
    InstallLog::Impl& log = InstallLog::Instance();
    if (log.takes(level)) logCutWide(log, level, m);
}
}  // namespace

bool InstallLog::Takes(LogLevel level) { return Instance().takes(static_cast<int>(level)); }

void InstallLog::Error(const std::string& m) { logCut(Instance(), kError, m); }
void InstallLog::Error(const std::wstring& m) { logCutWide(Instance(), kError, m); }
void InstallLog::Warn(const std::string& m) { logNarrow(kWarn, m); }
void InstallLog::Warn(const std::wstring& m) { logWide(kWarn, m); }
void InstallLog::Info(const std::string& m) { logNarrow(kInfo, m); }
void InstallLog::Info(const std::wstring& m) { logWide(kInfo, m); }
void InstallLog::Debug(const std::string& m) { logNarrow(kDebug, m); }
void InstallLog::Debug(const std::wstring& m) { logWide(kDebug, m); }
void InstallLog::Trace(const std::string& m) { logNarrow(kTrace, m); }
void InstallLog::Trace(const std::wstring& m) { logWide(kTrace, m); }

void InstallLog::Exception(const InstallException&) { Instance().logException(); }

void InstallLog::PushContext(const std::string& name, int line, const char* sourceFile) {
    Instance();
    threadContext().push(name, line, sourceFile);
}

void InstallLog::PopContext() {
    Instance();
    // An unbalanced pop is ignored rather than corrupting the stack.
    Poco::NestedDiagnosticContext& context = threadContext();
    if (context.depth() > 0) context.pop();
}

void InstallLog::DumpContext(LogLevel level) { Instance().dumpContext(static_cast<int>(level)); }

void InstallLog::AddConsoleLogTarget(LogLevel level) { Instance().addConsoleTarget(static_cast<int>(level)); }

void InstallLog::AddLineTarget(LogLevel level, LineSink sink) {
    if (sink != nullptr) Instance().addLineTarget(static_cast<int>(level), sink);
}

void InstallLog::AddFileLogTarget(const std::wstring& logFilePath, bool usePocoFileChannel,
                                  const std::wstring& keywordFolder, LogLevel level) {
    Instance().addFileTarget(logFilePath, usePocoFileChannel, keywordFolder, static_cast<int>(level));
}

void InstallLog::close() { Instance().close(); }

InstallLog::AutoContext::AutoContext(const std::string& name, int line, const char* sourceFile) {
    PushContext(name, line, sourceFile);
}

InstallLog::AutoContext::AutoContext(const std::wstring& name, int line, const wchar_t* sourceFile)
    : wideSourceFile_(PocoWrapper::toNarrow(sourceFile != nullptr ? sourceFile : L"")) {
    PushContext(PocoWrapper::toNarrow(name), line, wideSourceFile_.c_str());
}

InstallLog::AutoContext::~AutoContext() { PopContext(); }

InstallLog::LineRun::LineRun() { morvane::ConsolidatedErrorLog_BeginLineRun(); }

InstallLog::LineRun::~LineRun() { morvane::ConsolidatedErrorLog_EndLineRun(); }
