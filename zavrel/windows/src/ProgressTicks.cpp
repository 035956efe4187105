// ProgressTicks.cpp — tick announcements, logged only.
#include <zavrel/windows/Logging.h>
#include <zavrel/windows/ProgressTicks.h>

#include <string>

namespace {

// The product of a time and 100000 in 32-bit arithmetic, wrapping as the tick counts do.
std::int32_t timeToTicks(std::int32_t time) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(time) * 100000u);
}

}  // namespace

unsigned long UseProgressTicks(std::shared_ptr<ILogger> logger, std::int32_t ticks) {
    LogMessage(std::move(logger), CString(L"UseProgressTime: " + std::to_wstring(ticks) + L" ticks"));
    return 0;
}

unsigned long AddTicksToProgressBar(std::shared_ptr<ILogger> logger, std::int32_t ticks) {
    LogMessage(std::move(logger), CString(L"AddTimeToProgressBar: Adding " + std::to_wstring(ticks) + L" ticks"));
    return 0;
}

unsigned long UseProgressTime(std::shared_ptr<ILogger> logger, std::int32_t time) {
    return UseProgressTicks(std::move(logger), timeToTicks(time));
}

unsigned long AddTimeToProgressBar(std::shared_ptr<ILogger> logger, std::int32_t time) {
    return AddTicksToProgressBar(std::move(logger), timeToTicks(time));
}
