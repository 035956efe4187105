// SimpleFileChannel_Win32.h — the installer's own file channel: one line per message in a
// file named by a Windows path text, alternating between two files when a size limit is set.
//
// Properties: "path" (the primary file; also sets "secondaryPath" to path + ".0" while that
// is empty), "secondaryPath", "rotation" ("<n>", "<n> K", "<n> M", "never" or empty; any
// other unit throws Poco::InvalidArgumentException and changes nothing). A new path takes
// effect the next time the channel opens a file.
// Errors: `log` throws Poco::OpenFileException / Poco::WriteFileException with the path when
// the file cannot be opened or written; the next message tries again.
// Threads: every operation is serialised by the channel's own mutex.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <zavrel/shared/LogFile_Win32.h>

#include <Poco/Channel.h>
#include <Poco/Mutex.h>

#include <cstdint>
#include <memory>
#include <string>

namespace PocoWrapper {

class MORVANE_API SimpleFileChannel_Win32 : public Poco::Channel {
public:
    using Ptr = Poco::AutoPtr<SimpleFileChannel_Win32>;

    SimpleFileChannel_Win32();

    void setProperty(const std::string& name, const std::string& value) override;
    std::string getProperty(const std::string& name) const override;

    /// Chooses the more recently modified of the two files (the primary one on a tie);
    /// does nothing while a file is current.
    void open() override;
    /// Drops the current file; the next message opens again.
    void close() override;
    /// Appends the message text and "\r\n", switching files first when the limit is reached.
    void log(const Poco::Message& msg) override;

    /// The size limit in bytes; 0 means never switch.
    std::uint64_t limit() const { return limit_; }

protected:
    ~SimpleFileChannel_Win32() override;

private:
    void openLocked();
    static std::uint64_t parseRotation(const std::string& value);

    std::string path_;
    std::string secondaryPath_;
    std::string rotation_;
    std::uint64_t limit_ = 0;
    std::unique_ptr<LogFile_Win32> current_;
    mutable Poco::FastMutex mutex_;
};

}  // namespace PocoWrapper
