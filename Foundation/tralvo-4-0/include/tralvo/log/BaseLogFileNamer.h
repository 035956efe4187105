// BaseLogFileNamer.h — what the file-based namers share: folder and name stem.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/log/LogFileNamer.h>

#include <optional>
#include <string>

namespace Tralvo400 {

class TRALVO_API BaseLogFileNamer : public LogFileNamer {
public:
    /// `fixedFolder` replaces the device's log folder (the alternative namer's user log folder).
    BaseLogFileNamer(const DerodInfo& info, std::optional<std::string> fixedFolder);
    ~BaseLogFileNamer() override;
    bool to_stderr() const override { return false; }
    bool is_standard_stream() const override { return false; }

    /// Process name and "_" (devices other than the main one), the device name, and "_cxx"
    /// when files are tagged; file-safe.
    const std::string& stem() const { return stem_; }
    const std::string& folder() const;
    /// `name` inside the folder.
    std::string in_folder(const std::string& name) const;
    /// The last component of `path` when `path` lies directly in the folder, else empty.
    std::string own_name(const std::string& path) const;

protected:
    const DerodInfo& info_;

private:
    std::optional<std::string> fixedFolder_;
    std::string stem_;
};

}  // namespace Tralvo400
