// UniqueLogFileNamer.h — a new file for every name: stem, process id and local time.
#pragma once

#include <tralvo/TralvoExport.h>
#include <tralvo/log/BaseLogFileNamer.h>

namespace Tralvo400 {

class TRALVO_API UniqueLogFileNamer : public BaseLogFileNamer {
public:
    using BaseLogFileNamer::BaseLogFileNamer;
    ~UniqueLogFileNamer() override;
    /// Earlier runs' files are never counted (nor deleted).
    std::vector<std::string> existing_files() override { return {}; }
    /// stem "_" pid "_" local time year_month_day_hour_minute_second_millisecond "_trace." ext.
    std::string next_name() override;
    /// stem "_" this process id "_" ... "_trace." extension in the folder.
    bool owns(const std::string& path) const override;
};

}  // namespace Tralvo400
