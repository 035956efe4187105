// LogFileConfig.h — how a device manages its log file: size, rotation, flags, kind, folder.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <string>

namespace Tralvo400 {

class TRALVO_API LogFileConfig {
public:
    /// 10000 kB, keep nothing, neither always_close nor append, the library's default log
    /// extension and folder.
    LogFileConfig();

    /// The size limit in kB (1 kB = 1000 bytes): 0 becomes 1 and above 1000000 becomes
    /// 1000000, unless Qo_TRACE_TEST_FREEVARS is on.
    void size(std::uint32_t kB);
    std::uint32_t size() const { return size_; }
    /// 0 keeps no rotated file, -1 all, n > 0 that many.
    void keep_num(std::int32_t n) { keepNum_ = n; }
    std::int32_t keep_num() const { return keepNum_; }
    /// keep true stores keep_num -1, false 0.
    void keep(bool on) { keepNum_ = on ? -1 : 0; }
    bool keep() const { return keepNum_ != 0; }
    void always_close(bool on) { flags_ = on ? (flags_ | 1) : (flags_ & ~1u); }
    bool always_close() const { return (flags_ & 1) != 0; }
    void append(bool on) { flags_ = on ? (flags_ | 2) : (flags_ & ~2u); }
    bool append() const { return (flags_ & 2) != 0; }
    /// The registered extension for the text (the library default for an empty text, "glf"
    /// for an unregistered one).
    void logext(const std::string& text);
    const char* logext() const { return logext_; }
    /// The log folder; an empty text stands for the library's default log folder. A folder
    /// longer than 127 bytes does not fit: it is refused with a warning and the previous
    /// folder stays. Returns whether the folder was taken.
    [[nodiscard]] bool logdir(const std::string& folder);
    const char* logdir() const { return logdir_; }

    bool operator==(const LogFileConfig& other) const;

private:
    std::uint32_t size_ = 10000;
    std::int32_t keepNum_ = 0;
    std::uint32_t flags_ = 0;
    char logext_[8] = {};
    char logdir_[128] = {};
};

}  // namespace Tralvo400
