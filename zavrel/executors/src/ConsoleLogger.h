// ConsoleLogger.h — the agent's logger: lines on the process's standard streams.
#pragma once

#include <zavrel/shared/ILogger.h>

#include <iosfwd>

class ConsoleLogger final : public ILogger {
public:
    /// Lines below `minimum` are dropped.
    explicit ConsoleLogger(int minimum = 0);
    /// Writes to the given streams instead of the process's (for tests).
    ConsoleLogger(int minimum, std::ostream& out, std::ostream& err);

    /// Trace to Info on standard output; "Warning: " on standard output; "Error: " on standard
    /// error; anything above Error framed as unrecognized on standard error.
    void LogMessage(Severity severity, const std::wstring& message) override;

private:
    int minimum_;
    std::ostream& out_;
    std::ostream& err_;
};
