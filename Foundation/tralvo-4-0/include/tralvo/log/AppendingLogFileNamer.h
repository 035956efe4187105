// AppendingLogFileNamer.h — numbered files: stem "_trace." counter "." extension.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/log/BaseLogFileNamer.h>

#include <cstdint>

namespace Tralvo400 {

class TRALVO_API AppendingLogFileNamer : public BaseLogFileNamer {
public:
    using BaseLogFileNamer::BaseLogFileNamer;
    ~AppendingLogFileNamer() override;
    /// The folder's numbered files in counter order, except the highest, which becomes the
    /// pending name (continued by the next open) and sets the counter (0 when there is none).
    std::vector<std::string> existing_files() override;
    /// The pending name once, then the next counter in at least six digits.
    std::string next_name() override;
    /// stem "_trace." decimal digits "." extension in the folder.
    bool owns(const std::string& path) const override;
    std::uint64_t counter() const { return counter_; }

private:
    std::uint64_t counter_ = 0;
    std::string pending_;
};

}  // namespace Tralvo400
