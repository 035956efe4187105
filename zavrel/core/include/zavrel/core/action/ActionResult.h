// ActionResult.h — the result of every action and executor, and one line of a disk-cost answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ActionResult {

/// Values are stored and compared as integers; an executor may return others, which the
/// engine passes on unchanged.
enum ResultType : std::int32_t {
    Success = 0,          ///< the action did its work
    Failed = 1,           ///< the action failed, or no executor could run it
    Rollback = 2,         ///< the action asks the sequence to roll back
    UnsupportedType = 3,  ///< the executor cannot run this kind of action
};

}  // namespace ActionResult

/// One line of the product context's disk-cost answer.
struct DiskCostInfo {
    /// The root folder, resolved from the disk coster's folder key.
    std::shared_ptr<std::wstring> folder;
    /// Net space of that folder in kilobytes.
    std::int64_t size = 0;
};
