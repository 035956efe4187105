// SLogger.h — the process's logger: use-counted start and end, the merged logging options,
// delivery of log records to the logger plug-ins, and the entry points through which every
// trace question and record reaches the trace bridge.
//
// The options of a process are one merged set: the registry value "CmdLine" of the logging
// key, then the environment variable Brivo_LOGGER_ENVIRONMENT, then the caller's options. The
// plug-in folder is read from the registry value "loggingPluginDir" of the logging key only.
#pragma once

#include <corvak/ParamLineArgs.h>
#include <corvak/SIArray.h>
#include <corvak/STrace.h>

#include <cstdint>
#include <memory>

namespace CORVAK_NAMESPACE {

// Log levels and categories of the older SLog overload; passed through unchanged.
enum loglevel : int32_t {};
enum logcategory : int32_t {};

namespace SLogger {

enum loglevel : int32_t { LogError = 0, LogWarning = 2, LogInfo = 3 };
enum logcategory : int32_t { CategoryGeneral = 1, CategoryService = 14 };

// Starts the logger, or joins a running one (the use count rises by one).
[[nodiscard]] CORVAK_API bool Initialize();
// Starts the logger, or runs the start-up again on a running one with these options.
[[nodiscard]] CORVAK_API bool Initialize(const CParamLineArgs& args);
[[nodiscard]] CORVAK_API bool Initialize(const CParamLineArgs& args, bool unused);
// Ends one use; true only when this ended the logger.
CORVAK_API bool Terminate();

// Delivers a log record to the initialised plug-ins; false before Initialize and when called
// from within a delivery on the same thread.
CORVAK_API bool Log(loglevel level, logcategory category, unsigned long messageId, const SIArray<SLibString>& texts);

CORVAK_API bool ShouldTrace(int level, const char* file, int line);
CORVAK_API bool ShouldTrace(int level, const char* file);
CORVAK_API bool ShouldAssert();
CORVAK_API bool Trace(tracelevel level, const SLibString message, const char* file, int line, unsigned int flags);

// Call contexts passed between processes (8-bit texts, passed through unchanged).
CORVAK_API bool BeforeOutgoingCall(const SAnsiString& callName, SAnsiString& context);
CORVAK_API bool BeforeIncomingCall(const SAnsiString& callName, const SAnsiString& context);
CORVAK_API bool AfterIncomingCall(SAnsiString& reply);
CORVAK_API bool AfterOutgoingCall(const SAnsiString& reply);
CORVAK_API bool AfterOutgoingCallNoResponse();
// Whether the calling thread has a real call context, and whether it carries a passport.
CORVAK_API bool HasLogContext();
CORVAK_API bool HasPassport();

// The calling thread's call context: its major tick (0 without a context) and its variables
// (texts in UTF-8 there; a variable not set reads empty). Setting a variable on a thread
// without a call context has no effect.
CORVAK_API unsigned long GetMajorTick();
CORVAK_API SLibString GetActionID();
CORVAK_API SLibString GetContextVar(const SLibString& name);
CORVAK_API void SetContextVar(const SLibString& name, const SLibString& value);

CORVAK_API bool CanStackDump();
CORVAK_API bool IsNativeAssert();
// The current device's name, "_" and the process id.
CORVAK_API SLibString GetLogFile();
// The logging option line: the plug-ins' parameters, the consulted options, loggingPath.
CORVAK_API SLibString GetCmdLine();

} // namespace SLogger

// A log record with up to ten texts: the leading non-null ones, in order.
CORVAK_API bool SLog(SLogger::loglevel level, SLogger::logcategory category, unsigned long messageId,
                     const SLibUnit* t1 = nullptr, const SLibUnit* t2 = nullptr, const SLibUnit* t3 = nullptr,
                     const SLibUnit* t4 = nullptr, const SLibUnit* t5 = nullptr, const SLibUnit* t6 = nullptr,
                     const SLibUnit* t7 = nullptr, const SLibUnit* t8 = nullptr, const SLibUnit* t9 = nullptr,
                     const SLibUnit* t10 = nullptr);
CORVAK_API bool SLog(loglevel level, logcategory category, unsigned long messageId, const SLibUnit* t1 = nullptr,
                     const SLibUnit* t2 = nullptr, const SLibUnit* t3 = nullptr, const SLibUnit* t4 = nullptr,
                     const SLibUnit* t5 = nullptr, const SLibUnit* t6 = nullptr, const SLibUnit* t7 = nullptr,
                     const SLibUnit* t8 = nullptr, const SLibUnit* t9 = nullptr, const SLibUnit* t10 = nullptr);

// Keeps the trace library's statistics module started while it lives.
class CORVAK_API SInstrumentationInitialize {
public:
    explicit SInstrumentationInitialize(const CParamLineArgs& args);
    ~SInstrumentationInitialize();
    SInstrumentationInitialize(const SInstrumentationInitialize&) = delete;
    SInstrumentationInitialize& operator=(const SInstrumentationInitialize&) = delete;

private:
    struct Guard;
    std::unique_ptr<Guard> m_guard;
};

} // namespace CORVAK_NAMESPACE
