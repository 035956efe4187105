// LogFile.h — the protocol between a device and the log file it writes each record into.
//
// Per record the device calls header(), writes the record text into the returned stream and
// calls footer(). The writers of the file kinds implement the operations below.
#pragma once

#include <tralvo/TralvoExport.h>

#include <iosfwd>

namespace Tralvo400 {

class TRALVO_API LogFile {
public:
    LogFile();
    virtual ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    /// Stores the record's logger info and rank and clears the nested-lost flag.
    void reset(const void* loggerInfo, int rank);
    /// reset, open_record, write_head; returns the stream for the record text.
    std::ostream& header(const void* loggerInfo, int rank);
    /// Stores the nested-lost flag (a trace made while this record was written was dropped),
    /// then write_tail and close_record.
    void footer(bool nestedLost);

    const void* logger_info() const { return loggerInfo_; }
    int rank() const { return rank_; }
    bool nested_lost() const { return nestedLost_; }

protected:
    /// The stream that receives the message text.
    virtual std::ostream& record_stream() = 0;
    /// Makes sure an output stream is open (formats add their file header); nothing in the base.
    virtual void open_record();
    virtual void write_head() = 0;
    virtual void write_tail() = 0;
    /// Size check and optional close after the record; nothing in the base.
    virtual void close_record();

private:
    const void* loggerInfo_ = nullptr;
    int rank_ = 0;
    bool nestedLost_ = false;
};

}  // namespace Tralvo400
