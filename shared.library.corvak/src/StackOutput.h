// StackOutput.h — the collector of a stack dump's output: keeps the first lines (thread
// header and column names), drops the frames of the dump machinery and the skipped ones, and
// keeps the rest. Internal.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class StringOutputCallbacks {
public:
    // The collected text "\n", two lines to keep, then `skip` + 1 lines to drop.
    void Reset(int skip);
    // One piece of output (multibyte text of the C locale), split into lines at carriage
    // returns and line feeds, empty pieces dropped; the counters run across pieces.
    int Output(unsigned long mask, const char* text);
    const SLibString& Text() const noexcept { return m_text; }

private:
    SLibString m_text{};
    int m_keep = 2;
    int m_drop = 3;
    bool m_started = false;
};

} // namespace CORVAK_NAMESPACE
