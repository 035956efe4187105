// SStackWalk.cpp — stack dumps. The debugger engine ("dbgeng.dll", entry "DebugCreate") does
// not exist on this host, so preparation stops at its first step and every dump carries the
// error lines; the collector keeps the engine's line rules for output it would receive.
#include <corvak/SStackWalk.h>

#include "HostText.h"
#include "StackOutput.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {
constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
}

void StringOutputCallbacks::Reset(int skip) {
    m_text = detail::libFromWide(L"\n");
    m_keep = 2;
    m_drop = skip + 1;
    m_started = true;
}

int StringOutputCallbacks::Output(unsigned long, const char* text) {
    if (!m_started)
        Reset(2);
    if (text == nullptr)
        return 0;
    std::wstring wide;
    if (!detail::mbToWideText(text, std::strlen(text), wide))
        wide = L"?";
    std::wstring line;
    const auto flush = [&] {
        if (line.empty())
            return;
        bool retain = true;
        if (m_keep > 0)
            --m_keep;
        else if (m_drop > 0) {
            --m_drop;
            retain = false;
        }
        if (retain)
            m_text += detail::libFromWide(line + L"\n");
        line.clear();
    };
    for (const wchar_t c : wide) {
        if (c == L'\r' || c == L'\n')
            flush();
        else
            line.push_back(c);
    }
    flush();
    return 0;
}

struct SStackWalk::Impl {
    int32_t status = 0;
    std::string error;
    StringOutputCallbacks output;

    void dump(int skip) {
        output.Reset(skip);
        if (status >= 0)
            return;  // attaching and printing need the engine, which preparation did not find
    }
    void reportError() {
        (void)output.Output(1, "Could not generate the stack dump because of an error: ");
        (void)output.Output(1, error.c_str());
    }
};

SStackWalk::SStackWalk() : m_impl(std::make_unique<Impl>()) {
    // The engine entry point: not present on this host.
    m_impl->status = kEFail;
    m_impl->error = "Could not load dbgeng.dll. Ensure that the windbg sdk is installed and on the path";
}

SStackWalk::~SStackWalk() = default;

bool SStackWalk::StackWalkAll(SLibString& text, int skip) { return StackWalkAll(nullptr, text, skip); }

bool SStackWalk::StackWalkAll(_EXCEPTION_POINTERS*, SLibString& text, int skip) {
    m_impl->dump(skip);
    if (m_impl->status < 0)
        m_impl->reportError();
    text = m_impl->output.Text();
    return true;
}

} // namespace CORVAK_NAMESPACE
