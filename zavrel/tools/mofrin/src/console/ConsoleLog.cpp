// ConsoleLog.cpp — prefixed console lines filtered by the process-wide console level.
#include <zavrel/tools/mofrin/console/ConsoleLog.h>

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <array>
#include <iostream>
#include <string_view>

namespace {

// Writes prefixed lines to the console, filtered by one level shared by the whole process. The log
// functions convert wide text to narrow and pass writeLine the least level at which they show.
// Errors go to standard error, the other lines to standard output. Banners bypass the filter.
constexpr int kError = 0;
constexpr int kWarn = 1;
constexpr int kInfo = 2;
constexpr int kDebug = 3;
constexpr int kTrace = 4;

// One process-wide level; the tool is single-threaded, so a plain int serves.
int g_consoleLevel = kInfo;

struct LevelWord {
    std::wstring_view word;
    int level;
};
constexpr std::array<LevelWord, 5> kLevelWords{{
    {L"error", kError}, {L"warn", kWarn}, {L"info", kInfo}, {L"debug", kDebug}, {L"trace", kTrace}}};

// A higher level shows more: at 2, lines of level 0 to 2 pass and debug at 3 is dropped.
void writeLine(std::ostream& stream, int leastLevel, std::string_view prefix, const std::string& text) {
    if (g_consoleLevel < leastLevel) return;
    stream << prefix << text << std::endl;
}

}  // namespace

// Words match exactly, case included; an unknown word leaves the level unchanged.
void setConsoleLogLevel(const std::wstring& word) {
    for (const auto& entry : kLevelWords) {
        if (entry.word == word) {
            g_consoleLevel = entry.level;
            return;
        }
    }
}

int consoleLogLevel() { return g_consoleLevel; }

void logError(const std::string& text) { writeLine(std::cerr, kError, "[Error] ", text); }
void logError(const std::wstring& text) { logError(PocoWrapper::toNarrow(text)); }
void logWarning(const std::wstring& text) { writeLine(std::cout, kWarn, "[Warning] ", PocoWrapper::toNarrow(text)); }
void logInfo(const std::string& text) { writeLine(std::cout, kInfo, "[Info] ", text); }
void logInfo(const std::wstring& text) { logInfo(PocoWrapper::toNarrow(text)); }
void logDebug(const std::wstring& text) { writeLine(std::cout, kDebug, "[Debug] ", PocoWrapper::toNarrow(text)); }
void logTrace(const std::wstring& text) { writeLine(std::cout, kTrace, "[Trace] ", PocoWrapper::toNarrow(text)); }
// Uses the lowest level, 0, so no level word can hide it.
void consolePrint(const std::wstring& text) { writeLine(std::cout, kError, "", PocoWrapper::toNarrow(text)); }

void logBanner(const std::string& text) {
    // The six extra stars cover "** " and " **": "abc" gets 9.
    const std::string stars(text.size() + 6, '*');
    std::cout << std::endl << stars << std::endl << "** " << text << " **" << std::endl << stars << std::endl;
}
void logBanner(const std::wstring& text) { logBanner(PocoWrapper::toNarrow(text)); }

void attachInstallLogToConsole() { InstallLog::AddConsoleLogTarget(InstallLog::LogLevel::Error); }
