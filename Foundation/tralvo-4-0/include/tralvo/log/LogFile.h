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

    /// Stores the record's logger info and rank and clears the closing flag.
    void reset(const void* loggerInfo, int rank);
    /// reset, prepare, begin_record; returns the stream for the record text.
    std::ostream& header(const void* loggerInfo, int rank);
    /// Stores the closing flag, then end_record and finish.
    void footer(bool closing);

    const void* logger_info() const { return loggerInfo_; }
    int rank() const { return rank_; }
    bool closing() const { return closing_; }

protected:
    virtual std::ostream& stream() = 0;
    /// Makes the file ready for a record; nothing in the base.
    virtual void prepare();
    virtual void begin_record() = 0;
    virtual void end_record() = 0;
    /// Nothing in the base; file writers flush or close.
    virtual void finish();

private:
    const void* loggerInfo_ = nullptr;
    int rank_ = 0;
    bool closing_ = false;
};

}  // namespace Tralvo400
