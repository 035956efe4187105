// STrace.cpp — trace parameters, trace records and message-log entries. There is no logger
// in this build, so records go nowhere; placeholders are still filled by STraceHelper.
#include <corvak/STrace.h>

#include <cstdio>

namespace CORVAK_NAMESPACE {

STraceParameter::STraceParameter() : m_isEmpty(true) {}

STraceParameter::STraceParameter(const SLibString& text) : m_text(text), m_isEmpty(false) {}

STraceParameter::STraceParameter(const SLibUnit* text) : m_text(text), m_isEmpty(false) {}

STraceParameter::STraceParameter(unsigned long number) : m_isEmpty(false) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lu", number);
    m_text.concatFromAscii(digits, static_cast<unsigned>(n));
}

STraceObj::STraceObj(int level, const char* sourceFile, int line, uint32_t extra) noexcept
    : m_level(level), m_sourceFile(sourceFile), m_line(line), m_extra(extra) {}

void STraceObj::operator()(const char*, const STraceParameter&, const STraceParameter&) const noexcept {}

void STraceObj::operator()(const char16_t*, const STraceParameter&, const STraceParameter&) const noexcept {}

SLibString STraceHelper(const SLibString& format, const STraceParameter& p1, const STraceParameter& p2,
                        const STraceParameter& p3) {
    const STraceParameter* parameters[] = {&p1, &p2, &p3};
    SLibString result;
    const SLibUnit* text = format;
    const SLibUnit* runStart = text;
    const SLibUnit* p = text;
    while (*p != SLibUnit(0)) {
        if (p[0] == SLibUnit('%') && p[1] >= SLibUnit('1') && p[1] <= SLibUnit('3')) {
            result.concat(runStart, static_cast<unsigned>(p - runStart));
            result += parameters[p[1] - SLibUnit('1')]->GetText();
            p += 2;
            runStart = p;
        } else {
            ++p;
        }
    }
    result.concat(runStart, static_cast<unsigned>(p - runStart));
    return result;
}

bool SLog(int, int, unsigned long, const SLibUnit*, const SLibUnit*, const SLibUnit*, const SLibUnit*,
          const SLibUnit*, const SLibUnit*, const SLibUnit*, const SLibUnit*, const SLibUnit*,
          const SLibUnit*) noexcept {
    return false;
}

} // namespace CORVAK_NAMESPACE
