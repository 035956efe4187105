// SEventLog.h — writes records to the event log under an event source: a message from the
// library's resource texts (by event id, filled with insertion strings) or a ready text.
//
// This platform has no system event log, so the records are appended as lines to a text file
// instead: "month/day/yy   h:mm:ss    type    category      message", in UTF-8, one a line.
//
// Nothing here throws: every operation answers with a bool, and failures of the text file
// are traced. One object is used by one thread at a time.
#pragma once

#include <corvak/SFile.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class CORVAK_API SEventLog {
public:
    // The record types.
    enum EventType : unsigned short {
        ErrorType = 1,
        WarningType = 2,
        InformationType = 4,
        AuditSuccess = 8,
        AuditFailure = 16,
        DebugType = 256
    };

    // An empty file name becomes "event.log"; the size is accepted and not used.
    SEventLog();
    SEventLog(const SLibString& fileName, uint64_t maxSize);
    SEventLog(const SEventLog&) = delete;
    SEventLog& operator=(const SEventLog&) = delete;
    // closeSource().
    ~SEventLog();

    // Opens the text file for appending (server and source name the system log's source,
    // which this platform has not); whether the file is open.
    [[nodiscard]] bool openSource(const SLibString& serverName, const SLibString& sourceName, long, long);
    // Closes the text file; true.
    bool closeSource();

    // The resource text of eventId with "%1", "%2", ... filled by the insertion strings in
    // order (null entries skipped). A type other than those of EventType is an assertion
    // report, and the record is written anyway. False when the source is not open or the
    // record cannot be written. The security id and raw data have no place in the text form.
    [[nodiscard]] bool reportEvent(unsigned short type, const SLibUnit* const* strings, unsigned short category,
                     unsigned short numStrings, unsigned long eventId, const void* userSid, unsigned long rawDataSize,
                     const void* rawData);
    // Reports the text as it stands, with event id 0.
    [[nodiscard]] bool reportEvent(unsigned short type, const SLibString& text, unsigned short category, const void* userSid,
                     unsigned long rawDataSize, const void* rawData);

protected:
    void setLogFileNameComponents(const SLibString& base, const SLibString& middle, const SLibString& extension);
    void getLogFileNameComponents(SLibString& base, SLibString& middle, SLibString& extension) const;
    // Splits a file name into its base (drive, directory and name) and extension (from the
    // last dot of the name); the middle part becomes empty.
    void splitLogFileName(const SLibString& fileName);
    SLibString getLogFileName() const;
    // Opens the file for writing, creating it, truncating it or appending to it; a failure is
    // traced and leaves the file closed.
    void openLogFile(bool truncate);
    void closeLogFile();
    bool writeToFile(const SLibString& line);
    // Reports the text as an information record of category 0 and event id 0.
    bool writeStrToLog(const SLibString& text);
    bool useDiskFile() const noexcept { return m_file.isOpened(); }
    // One line of the text file.
    static SLibString formatString(unsigned short type, unsigned short category, const SLibString& message);

private:
    bool report(unsigned short type, unsigned short category, const SLibString& message);

    SFile m_file;
    SLibString m_base;
    SLibString m_middle;
    SLibString m_extension;
};

} // namespace CORVAK_NAMESPACE
