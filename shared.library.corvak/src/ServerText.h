// ServerText.h — texts of the server framework by message id (the language module's text, else
// the built-in English), placeholder filling, log records and traces. Internal.
#pragma once

#include <corvak/ParamLineArgs.h>
#include <corvak/SLogger.h>
#include <corvak/SResManager.h>
#include <corvak/STrace.h>

#include "HostText.h"
#include "NetText.h"
#include "WideText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace CORVAK_NAMESPACE::detail {

inline constexpr unsigned long kMsgPlain = 35100;
inline constexpr unsigned long kMsgPlainError = 35101;
inline constexpr unsigned long kMsgService = 35500;

inline const char* defaultServerText(unsigned id) {
    switch (id) {
    case 35102: return "The root server reported an error %1. (Reason: %2).";
    case 35103: return "The root server reported an error %1.";
    case 45200: return "Internal Error";
    case 45201: return "Out of Memory";
    case 45202: return "Initialization Failure";
    case 45203: return "Shutdown Problem";
    case 45204: return "Configuration Problem";
    case 45205: return "Unknown";
    case 45206: return "Console Initialization Problem";
    case 45207: return "NT Service Initialization Problem";
    case 45208: return "Server Instantiation Problem";
    case 45211: return "Unknown exception caught in server";
    case 45212: return "Cannot update status to NT Service Control Manager";
    case 45213: return "%1 started";
    case 45214: return "%1 stopped";
    case 45215: return "Command line option '%1' is missing";
    default: return nullptr;
    }
}

inline SLibString libOfWchar(const SWCharString& s) { return libFromWide(wideOf(s)); }
inline SWCharString wcharOfLib(const SLibString& s) { return wcharOfWide(hostWide(s)); }

// The module's text of id; the built-in English text when the module lacks it (or, with
// fallback, that text instead).
inline SLibString serverText(unsigned id, const char* fallback = nullptr) {
    SWCharString loaded;
    try {
        loaded = SResManager::LoadStringW(id);
    } catch (...) {
        loaded = SWCharString();
    }
    if (!loaded.isEmpty())
        return libOfWchar(loaded);
    const char* text = fallback != nullptr ? fallback : defaultServerText(id);
    return libAscii(text != nullptr ? text : "");
}

// The text of id with %1 (and %2) filled.
inline SLibString serverText(unsigned id, const SLibString& p1, const SLibString* p2 = nullptr) {
    SResString text(wcharOfLib(serverText(id)));
    text << wcharOfLib(p1);
    if (p2 != nullptr)
        text << wcharOfLib(*p2);
    return libOfWchar(static_cast<SWCharString>(text));
}

// Ends the process at once with the exit code (output flushed); used where the framework gives
// up while other threads still hold the controller's monitors, so no static destructor runs.
[[noreturn]] inline void endProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

// An option's base-10 integer; a value that does not convert gives 0, a missing one the default.
inline int integerOption(const CParamLineArgs& options, const char* name, int defaultValue) {
    SLibString text;
    if (!options.Lookup(libAscii(name), text))
        return defaultValue;
    const detail::LibText t = detail::textOf(text);
    long long value = 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < t.size() && t[i] != ' ' && t[i] != '.'; ++i) {
        if (t[i] < '0' || t[i] > '9')
            return 0;
        value = value * 10 + (t[i] - '0');
        if (value > 2147483647)
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

inline void serverLog(SLogger::loglevel level, SLogger::logcategory category, unsigned long id, const SLibString& text) {
    (void)SLog(level, category, id, static_cast<const SLibUnit*>(text));
}

template <class... P>
void serverTrace(const char* source, int line, const char* format, const P&... parameters) {
    if (!CORVAK_TRACE_ON(0, source, line))
        return;
    if constexpr (sizeof...(P) == 0)
        STraceObj(0, source, line, 0)(format);
    else
        STraceObj(0, source, line, 0)(format, STraceParameter(parameters)...);
}

} // namespace CORVAK_NAMESPACE::detail
