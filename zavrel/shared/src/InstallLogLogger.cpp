// InstallLogLogger.cpp — ILogger over the process's InstallLog, and exception reports.
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <mutex>

// Sends each message to the InstallLog function that matches its severity, and writes a POCO
// exception with its nested causes as a run of log lines. FormatExceptionText goes through
// whichever ILogger it is given, so its report takes the same path as ordinary messages.
void InstallLogLogger::LogMessage(Severity severity, const std::wstring& message) {
    switch (severity) {
        case Severity::Trace: InstallLog::Trace(message); return;
        case Severity::Debug: InstallLog::Debug(message); return;
        case Severity::Info: InstallLog::Info(message); return;
        case Severity::Warning: InstallLog::Warn(message); return;
        case Severity::Error: InstallLog::Error(message); return;
    }
    // Reached only by a value outside the five cases, such as a cast integer. The message is still
    // logged, as an error below a three-line banner.
    const std::string frame(28, '*');
    InstallLog::Error(frame);
    InstallLog::Error("Unrecognized severity level.");
    InstallLog::Error(frame);
    InstallLog::Error(message);
}

std::shared_ptr<ILogger> InstallLogLogger::GetInstallLogLogger() {
    static std::mutex mutex;
    static std::shared_ptr<ILogger> instance;
    // Covers both the test and the creation, so two first callers cannot each make a logger.
    std::lock_guard lock(mutex);
    if (!instance) instance = std::make_shared<InstallLogLogger>();
    return instance;
}

void FormatExceptionText(const Poco::Exception& e, const std::shared_ptr<ILogger>& logger, Severity severity) {
    // Goes from the outermost exception inwards; one nested cause gives five lines: two, the
    // separator, two.
    for (const Poco::Exception* current = &e; current != nullptr; current = current->nested()) {
        logger->LogMessage(severity, L"Class name:   " + PocoWrapper::toWide(current->className()));
        logger->LogMessage(severity, L"Display text: " + PocoWrapper::toWide(current->displayText()));
        if (current->nested() != nullptr) logger->LogMessage(severity, L"Nested Exception: ");
    }
}
