// StdLogFileNamer.h — the "file" of a device that writes to standard output or error.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/log/LogFileNamer.h>

namespace Tralvo400 {

class TRALVO_API StdLogFileNamer : public LogFileNamer {
public:
    explicit StdLogFileNamer(bool toStderr) : stderr_(toStderr) {}
    ~StdLogFileNamer() override;
    std::vector<std::string> existing_files() override { return {}; }
    std::string next_name() override { return {}; }
    bool to_stderr() const override { return stderr_; }
    bool is_standard_stream() const override { return true; }

private:
    bool stderr_;
};

}  // namespace Tralvo400
