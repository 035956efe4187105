// ConsoleLogger.cpp — severities to standard output and error, in UTF-8.
#include "ConsoleLogger.h"

#include <platform/Utf8.h>

#include <iostream>

// Filters messages by numeric severity, converts them to UTF-8 and writes them to one of two
// streams held by reference, which must outlive the logger.
ConsoleLogger::ConsoleLogger(int minimum) : ConsoleLogger(minimum, std::cout, std::cerr) {}

ConsoleLogger::ConsoleLogger(int minimum, std::ostream& out, std::ostream& err) : minimum_(minimum), out_(out), err_(err) {}

void ConsoleLogger::LogMessage(Severity severity, const std::wstring& message) {
    const int level = static_cast<int>(severity);
    // Checked before the conversion, so a dropped message costs none; with minimum 3, level 2 is
    // dropped and 3 is written.
    if (level < minimum_) return;
    const std::string text = platform::toUtf8(message);
    // std::endl flushes each line, so it does not linger in the stream's buffer if the process
    // then crashes.
    if (level <= 2) out_ << text << std::endl;
    else if (level == 3) out_ << "Warning: " << text << std::endl;
    else if (level == 4) err_ << "Error: " << text << std::endl;
    else
        err_ << "****************************\nUnrecognized severity level.\n****************************\n"
             << text << std::endl;
}
