// STrace.h — trace records and message-log entries of the library.
//
// This build carries no logger: a trace record and a message-log entry are written nowhere
// (SLog answers false), while STraceHelper formats its text as every build does.
#pragma once

#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

// One value for a trace placeholder: its text and whether it is empty.
class CORVAK_API STraceParameter {
public:
    // The empty parameter: IsEmpty is true.
    STraceParameter();
    STraceParameter(const SLibString& text);
    STraceParameter(const SLibUnit* text);
    // The number in decimal.
    STraceParameter(unsigned long number);

    bool IsEmpty() const noexcept { return m_isEmpty; }
    const SLibString& GetText() const noexcept { return m_text; }

private:
    SLibString m_text;
    bool m_isEmpty;
};

// A trace record under construction: level, source file, line and a fourth value. Its call
// operator takes the text (with "%1", "%2" placeholders) and up to two parameters and writes
// one record; it never throws.
class CORVAK_API STraceObj {
public:
    STraceObj(int level, const char* sourceFile, int line, uint32_t extra) noexcept;

    void operator()(const char* text, const STraceParameter& p1 = STraceParameter(),
                    const STraceParameter& p2 = STraceParameter()) const noexcept;
    void operator()(const char16_t* text, const STraceParameter& p1 = STraceParameter(),
                    const STraceParameter& p2 = STraceParameter()) const noexcept;

private:
    int m_level;
    const char* m_sourceFile;
    int m_line;
    uint32_t m_extra;
};

// The format with "%1", "%2" and "%3" replaced by the parameters' texts.
CORVAK_API SLibString STraceHelper(const SLibString& format, const STraceParameter& p1 = STraceParameter(),
                                   const STraceParameter& p2 = STraceParameter(),
                                   const STraceParameter& p3 = STraceParameter());

// Writes one message-log record with a message id and up to ten insertion texts; whether it
// was written (never, in this build). Never throws.
CORVAK_API bool SLog(int level, int category, unsigned long messageId, const SLibUnit* t1 = nullptr,
                     const SLibUnit* t2 = nullptr, const SLibUnit* t3 = nullptr, const SLibUnit* t4 = nullptr,
                     const SLibUnit* t5 = nullptr, const SLibUnit* t6 = nullptr, const SLibUnit* t7 = nullptr,
                     const SLibUnit* t8 = nullptr, const SLibUnit* t9 = nullptr,
                     const SLibUnit* t10 = nullptr) noexcept;

} // namespace CORVAK_NAMESPACE
