// StepId.h — where and when a step was entered: host, process, thread, context record, count.
#pragma once

#include <tralvo/TralvoExport.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Tralvo400::Context {

struct TRALVO_API StepId {
    std::string host;
    std::int32_t pid = 0;
    std::int32_t tid = 0;
    std::int32_t data_id = 0;
    std::int32_t step_id = 0;

    bool empty() const { return host.empty() && pid == 0 && tid == 0 && data_id == 0 && step_id == 0; }
    /// host ":" pid ":" tid "." data_id ":" step_id, or "-" for the default StepId.
    void print(std::ostream& os) const;
    bool operator==(const StepId& other) const = default;
};

TRALVO_API std::ostream& operator<<(std::ostream& os, const StepId& id);

}  // namespace Tralvo400::Context
