// ProgressTicks.h — progress announcements in ticks. None of them moves a display here: each
// logs one Info line (with LogMessage's date and time) and returns 0. The tick exports write
// the texts that name their time counterparts, so the log reads the same whichever was called.
#pragma once

#include <zavrel/windows/TivoltExport.h>

#include <zavrel/shared/ILogger.h>

#include <cstdint>
#include <memory>

/// Logs "UseProgressTime: <ticks> ticks".
TIVOLT_API unsigned long UseProgressTicks(std::shared_ptr<ILogger> logger, std::int32_t ticks);
/// Logs "AddTimeToProgressBar: Adding <ticks> ticks".
TIVOLT_API unsigned long AddTicksToProgressBar(std::shared_ptr<ILogger> logger, std::int32_t ticks);
/// UseProgressTicks with time * 100000, wrapping in 32-bit arithmetic.
TIVOLT_API unsigned long UseProgressTime(std::shared_ptr<ILogger> logger, std::int32_t time);
/// AddTicksToProgressBar with time * 100000, wrapping in 32-bit arithmetic.
TIVOLT_API unsigned long AddTimeToProgressBar(std::shared_ptr<ILogger> logger, std::int32_t time);
