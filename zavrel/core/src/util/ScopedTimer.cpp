// ScopedTimer.cpp — logs how long a stretch of work took.
#include <zavrel/core/util/ScopedTimer.h>

#include <zavrel/core/util/Format.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/NumberFormatter.h>

// Logs, under the given name, the time start_ has measured when the object is destroyed, so the
// scope of the object sets the stretch that is timed.
ScopedTimer::ScopedTimer(std::wstring name) : name_(std::move(name)) {}

ScopedTimer::~ScopedTimer() { LogElapsed(); }

void ScopedTimer::LogElapsed() {
    // elapsed() counts microseconds, so 1500000 is logged as 1.500.
    const double seconds = static_cast<double>(start_.elapsed()) / 1000000.0;
    const std::wstring secondsText = PocoWrapper::toWide(Poco::NumberFormatter::format(seconds, 3));
    InstallLog::Info(PocoWrapper::format(L"%s - took %s seconds.", name_, secondsText));
}
