// ScopedTimer.h — logs how long a stretch of work took.
#pragma once

#include <Poco/Timestamp.h>

#include <string>

/// Times the work from its construction to its destruction and then logs at Info
/// "<name> - took <seconds> seconds." with three digits after the decimal point.
class ScopedTimer {
public:
    /// Starts timing; `name` names the work, typically the qualified function name.
    explicit ScopedTimer(std::wstring name);
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    /// Logs the time elapsed since construction; the destructor calls it.
    void LogElapsed();

private:
    Poco::Timestamp start_;
    std::wstring name_;
};
