// SEventLog.cpp — the text-file form of the event log.
#include <corvak/SEventLog.h>
#include <corvak/SResManager.h>
#include <corvak/STrace.h>

#include "LibAssert.h"

#include <cstdio>
#include <ctime>

namespace CORVAK_NAMESPACE {
namespace {

constexpr int kTruncateFlags = SFile::create | SFile::truncate | SFile::writeOnly;  // 0x301
// With append, each write lands at the file's current end, so reopening a log keeps the lines
// already there.
constexpr int kAppendFlags = SFile::create | SFile::append | SFile::writeOnly;      // 0x109

SLibString ascii(const char* text) {
    SLibString s;
    s.concatFromAscii(text, static_cast<unsigned>(std::char_traits<char>::length(text)));
    return s;
}

bool isSeparator(SLibUnit c) { return c == SLibUnit('\\') || c == SLibUnit('/') || c == SLibUnit(':'); }

// The library's text from a 16-bit text.
SLibString libOf(const SWCharString& text) {
#if defined(CORVAK_WIDE_UNITS)
    return text;
#else
    SLibString out;
    (void)out.copyFrom(static_cast<const char16_t*>(text));
    return out;
#endif
}

SWCharString wideOf(const SLibUnit* text) {
#if defined(CORVAK_WIDE_UNITS)
    return SWCharString(text);
#else
    SWCharString out;
    (void)out.copyFrom(text);
    return out;
#endif
}

} // namespace

SEventLog::SEventLog() : SEventLog(SLibString(), 1024000) {}

SEventLog::SEventLog(const SLibString& fileName, uint64_t) {
    // An empty name falls back to "event.log", which is stored as base "event" and extension
    // ".log".
    splitLogFileName(fileName.isEmpty() ? ascii("event.log") : fileName);
}

SEventLog::~SEventLog() { (void)closeSource(); }

// Opens in append mode unless the disk file is already in use. openLogFile swallows a failed open,
// so the result has to come from asking useDiskFile() again afterwards.
bool SEventLog::openSource(const SLibString&, const SLibString&, long, long) {
    if (!useDiskFile())
        openLogFile(false);
    return useDiskFile();
}

bool SEventLog::closeSource() {
    closeLogFile();
    return true;
}

bool SEventLog::reportEvent(unsigned short type, const SLibUnit* const* strings, unsigned short category,
                            unsigned short numStrings, unsigned long eventId, const void*, unsigned long,
                            const void*) {
    if (!useDiskFile())
        return false;
    // The event id picks the message text from the resources, and the strings are then fed to it
    // in order. A null array counts as no strings, and a null entry adds nothing.
    SResString message(static_cast<unsigned>(eventId), SResChar(u'%'));
    for (unsigned short i = 0; strings != nullptr && i < numStrings; ++i)
        if (strings[i] != nullptr)
            message << wideOf(strings[i]);
    return report(type, category, libOf(static_cast<SWCharString>(message)));
}

bool SEventLog::reportEvent(unsigned short type, const SLibString& text, unsigned short category, const void*,
                            unsigned long, const void*) {
    if (!useDiskFile())
        return false;
    return report(type, category, text);
}

bool SEventLog::report(unsigned short type, unsigned short category, const SLibString& message) {
    switch (type) {
    case ErrorType:
    case WarningType:
    case InformationType:
    case AuditSuccess:
    case AuditFailure:
    case DebugType:
        break;
    default:
        // An unknown type is reported but not refused: the line is still written with the number
        // as given.
        CORVAK_REPORT_MSG("wType", "the type must be one of 1 (error), 2 (warning), 4 (information), "
                                   "8 (audit success), 16 (audit failure) or 256 (debug)");
        break;
    }
    return writeToFile(formatString(type, category, message));
}

// The three pieces are later joined with nothing between them, so the extension must bring its own
// dot. New names take effect at the next openLogFile; a file already open stays as it is.
void SEventLog::setLogFileNameComponents(const SLibString& base, const SLibString& middle,
                                         const SLibString& extension) {
    m_base = base;
    m_middle = middle;
    m_extension = extension;
}

void SEventLog::getLogFileNameComponents(SLibString& base, SLibString& middle, SLibString& extension) const {
    base = m_base;
    middle = m_middle;
    extension = m_extension;
}

void SEventLog::splitLogFileName(const SLibString& fileName) {
    const SLibUnit* units = fileName;
    const SLibUnit* dot = nullptr;
    for (const SLibUnit* p = units; *p != SLibUnit(0); ++p) {
        // A dot before a separator belongs to a directory, so it is forgotten: "logs.d/event" has
        // no extension, while "logs.d/event.log" splits into "logs.d/event" and ".log". With
        // several dots in the file name the last one counts.
        if (isSeparator(*p))
            dot = nullptr;
        else if (*p == SLibUnit('.'))
            dot = p;
    }
    if (dot == nullptr) {
        setLogFileNameComponents(fileName, SLibString(), SLibString());
        return;
    }
    const unsigned at = static_cast<unsigned>(dot - units);
    // The extension keeps its dot, so joining the pieces again gives back the original name.
    setLogFileNameComponents(fileName.left(at), SLibString(), SLibString(dot));
}

SLibString SEventLog::getLogFileName() const { return m_base + m_middle + m_extension; }

// Closes the former file first. A failed open is traced and not thrown, which leaves the log
// closed, and later events are then turned away by the useDiskFile() checks.
void SEventLog::openLogFile(bool truncate) {
    closeLogFile();
    try {
        m_file.open(getLogFileName(), truncate ? kTruncateFlags : kAppendFlags, SFile::ownerRWXMask, SFile::denyNothing);
    } catch (const SFileException&) {
        STraceObj(2, "seventlog", __LINE__, 0)("seventlog: can't open logfile");
    }
}

void SEventLog::closeLogFile() { m_file.close(); }

// True once at least one byte went out. File errors end here as false, so a full disk does not
// throw into the code that logs an event.
bool SEventLog::writeToFile(const SLibString& line) {
    if (!useDiskFile())
        return false;
    try {
        return m_file.writeString(line) > 0;
    } catch (const SFileException&) {
        STraceObj(2, "seventlog", __LINE__, 0)("seventlog: can't write to logfile");
        return false;
    }
}

bool SEventLog::writeStrToLog(const SLibString& text) {
    // Event id 0 has no resource text to fill: the text is written as it stands.
    return reportEvent(InformationType, text, 0, nullptr, 0, nullptr);
}

SLibString SEventLog::formatString(unsigned short type, unsigned short category, const SLibString& message) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char head[96];
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100: 13 March 2024 at
    // 9:05:07 with type 4 and category 0 begins "3/13/24   9:05:07    4    0".
    std::snprintf(head, sizeof head, "%d/%d/%02d   %d:%02d:%02d    %u    %u      ", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec, unsigned(type), unsigned(category));
    return ascii(head) + message + ascii("\n");
}

} // namespace CORVAK_NAMESPACE
