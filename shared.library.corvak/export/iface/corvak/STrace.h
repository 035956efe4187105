// STrace.h — the library's trace calls: the trace-off flag, the level table, trace
// parameters, trace records and message-log entries.
//
// A trace site works in three steps: it tests g_traceIsOff, asks ShouldTrace_slowpath with
// its level, file and line, and only then builds an STraceObj and calls it with a format and
// up to twelve parameters (CORVAK_TRACE_ON below spells the first two steps). printf-style
// conversions in the format become numbered placeholders; parameters are inserted as data,
// never read as a format. Records go to the trace library through the trace bridge, which
// the first trace question creates, so tracing works before and without SLogger::Initialize.
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

class SDateTime;

// False at load; set by the trace bridge's option "nevertrace". Read without a lock.
CORVAK_API extern bool g_traceIsOff;

namespace SLogger {
// Trace levels 0 to 18; each maps to an event of the trace library (see the level table in
// docs/corvak.md). Level 1 is the request trace, 3 the SDK request trace, 10 assertions.
enum tracelevel : int32_t {
    TraceDefault = 0,
    TraceRequest = 1,
    TraceWarning = 2,
    TraceSdkRequest = 3,
    TraceImportance0 = 4,
    TraceImportance1 = 5,
    TraceImportance2 = 6,
    TraceImportance3 = 7,
    TraceImportance4 = 8,
    TraceError3 = 9,
    TraceAssert = 10,
    TraceError = 11,
    TraceImportance2b = 12,
    TraceNone = 13,
    TraceImportance0b = 14,
    TraceSevError = 15,
    TraceSevInfo = 16,
    TraceSevPath = 17,
    TraceSevDebug = 18,
};
} // namespace SLogger

// One rendered parameter: its text and whether it is empty (an empty one takes no number).
class CORVAK_API STraceParameter {
public:
    // The empty parameter: IsEmpty is true and the parameter is skipped.
    STraceParameter();
    STraceParameter(const SLibString& text);
#if defined(CORVAK_WIDE_UNITS)
    STraceParameter(char16_t unit);
    STraceParameter(const char16_t* text);
#endif
    STraceParameter(char unit);
    // Multibyte text of the current C locale; null or "" give the empty text.
    STraceParameter(const char* text);
    STraceParameter(const wchar_t* text);
    STraceParameter(int value);
    STraceParameter(long value);
    STraceParameter(unsigned int value);
    STraceParameter(unsigned long value);
    STraceParameter(long long value);
    STraceParameter(unsigned long long value);
    // Six digits of precision.
    STraceParameter(double value);
    // Hexadecimal.
    STraceParameter(const void* pointer);
    // "yyyy-MM-dd@HH:mm:ss.SS" in local time; "invalid-date-time" for the invalid value.
    STraceParameter(const SDateTime& value);
    STraceParameter(bool value);

    bool IsEmpty() const noexcept { return m_isEmpty; }
    SLibString GetString() const { return m_text; }
    const SLibString& GetText() const noexcept { return m_text; }

private:
    SLibString m_text;
    bool m_isEmpty;
};

// The format of a trace call in the build's string; 8-bit formats are the C locale's
// multibyte text ("?" when that does not convert).
class CORVAK_API char_or_wchar {
public:
    char_or_wchar(const char* format);
#if defined(CORVAK_WIDE_UNITS)
    char_or_wchar(const char16_t* format);
#endif
    char_or_wchar(const wchar_t* format);
    char_or_wchar(const SLibString& format) : m_text(format) {}
    const SLibString& text() const noexcept { return m_text; }

private:
    SLibString m_text;
};

// A trace record under construction. Flag bit 0: the text is a finished message; bit 1: put
// "(file:line) " in front of the text. A call without parameters traces the format as it
// stands; with parameters it converts and substitutes (STraceHelper). Never throws.
class CORVAK_API STraceObj {
public:
    STraceObj(int level, const char* sourceFile, int line, uint32_t flags) noexcept;

    void operator()(const char* format) const noexcept;
    void operator()(const wchar_t* format) const noexcept;
#if defined(CORVAK_WIDE_UNITS)
    void operator()(const char16_t* format) const noexcept;
#endif
    void operator()(const SLibString& format) const noexcept;
    void operator()(const char_or_wchar& format, const STraceParameter& p1, const STraceParameter& p2 = STraceParameter(),
                    const STraceParameter& p3 = STraceParameter(), const STraceParameter& p4 = STraceParameter(),
                    const STraceParameter& p5 = STraceParameter(), const STraceParameter& p6 = STraceParameter(),
                    const STraceParameter& p7 = STraceParameter(), const STraceParameter& p8 = STraceParameter(),
                    const STraceParameter& p9 = STraceParameter(), const STraceParameter& p10 = STraceParameter(),
                    const STraceParameter& p11 = STraceParameter(),
                    const STraceParameter& p12 = STraceParameter()) const noexcept;

private:
    void write(const SLibString& text) const noexcept;

    int m_level;
    const char* m_sourceFile;
    int m_line;
    uint32_t m_flags;
};

// The format unchanged.
CORVAK_API SLibString STraceHelper(const char_or_wchar& format);
// printf-style conversions become %1, %2 ... in order, then the non-empty parameters are
// substituted as data ("%N" without a parameter stays; "^" escapes the next character).
CORVAK_API SLibString STraceHelper(const char_or_wchar& format, const STraceParameter& p1,
                                   const STraceParameter& p2 = STraceParameter(),
                                   const STraceParameter& p3 = STraceParameter(),
                                   const STraceParameter& p4 = STraceParameter(),
                                   const STraceParameter& p5 = STraceParameter(),
                                   const STraceParameter& p6 = STraceParameter(),
                                   const STraceParameter& p7 = STraceParameter(),
                                   const STraceParameter& p8 = STraceParameter(),
                                   const STraceParameter& p9 = STraceParameter(),
                                   const STraceParameter& p10 = STraceParameter(),
                                   const STraceParameter& p11 = STraceParameter(),
                                   const STraceParameter& p12 = STraceParameter());

// Only the conversion of printf-style conversions to numbered placeholders.
CORVAK_API SLibString STraceConvertFormat(const SLibString& format);

// Whether a record of that level from that place would be written (creates the bridge).
CORVAK_API bool ShouldTrace_slowpath(int level, const char* sourceFile, int line);

// Traces a finished message as it stands, with flags 1; makes no decision of its own.
CORVAK_API void STraceMsg(int level, const char* sourceFile, int line, const SLibString& message) noexcept;

} // namespace CORVAK_NAMESPACE

// The first two steps of a trace site: the flag test, then the decision.
#define CORVAK_TRACE_ON(level, file, line)                                                   \
    (!::CORVAK_NAMESPACE::g_traceIsOff && ::CORVAK_NAMESPACE::ShouldTrace_slowpath((level), (file), (line)))
