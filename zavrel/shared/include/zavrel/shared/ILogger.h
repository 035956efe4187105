// ILogger.h — the one-operation logging interface handed to libraries and actions.
#pragma once

#include <zavrel/shared/MorvaneExport.h>

#include <memory>
#include <string>

namespace Poco { class Exception; }

/// Severities count in the reverse order of InstallLog::LogLevel.
enum class Severity : int { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4 };

/// One operation and no virtual destructor: action contexts derive from it first, so
/// LogMessage is the first slot of their tables. Owners hold loggers through shared pointers
/// made for the concrete class.
class MORVANE_API ILogger {
public:
    /// Logs a message at a severity.
    virtual void LogMessage(Severity severity, const std::wstring& message) = 0;

protected:
    ~ILogger() = default;
};

/// Forwards to the process's InstallLog.
class MORVANE_API InstallLogLogger final : public ILogger {
public:
    void LogMessage(Severity severity, const std::wstring& message) override;
    /// The process's one instance; every call returns the same object.
    static std::shared_ptr<ILogger> GetInstallLogLogger();
};

/// Writes the chain of a caught POCO exception to a logger: "Class name:   ...",
/// "Display text: ..." and, for a nested exception, "Nested Exception: " and the same again.
MORVANE_API void FormatExceptionText(const Poco::Exception& e, const std::shared_ptr<ILogger>& logger, Severity severity);
