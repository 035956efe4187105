// LogFileNamer.h — names the files a log file writer opens.
#pragma once

#include <tralvo/TralvoExport.h>

#include <memory>
#include <string>
#include <vector>

namespace Tralvo400 {

class DerodInfo;

class TRALVO_API LogFileNamer {
public:
    virtual ~LogFileNamer();
    /// The files that count as earlier rotated files when the log file is created.
    virtual std::vector<std::string> existing_files() = 0;
    /// The full path of the next file to open.
    virtual std::string next_name() = 0;
    virtual bool to_stderr() const = 0;
    /// True: no file and no rotation.
    virtual bool is_standard_stream() const = 0;
    /// Whether `path` is a name this namer makes, in its own folder; rotation deletes no other
    /// file. False in the base.
    virtual bool owns(const std::string& path) const;

    /// The namer for a folder: standard output for "-", standard error for "--", else an
    /// appending namer with the append flag, a unique namer without. `alternative` names into
    /// the user log folder instead of the configured one.
    static std::unique_ptr<LogFileNamer> make(const DerodInfo& info, bool alternative);
};

}  // namespace Tralvo400
