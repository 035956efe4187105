// CorvakTestSupport.h — what the shared suites need in both builds: the build's text literals,
// a capture of assertion reports, and read access to a string's buffer header.
#pragma once

#include <corvak/CodeSets.h>
#include <corvak/SStringClasses.h>

#include "AssertObserver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// A literal of the build's general string unit: u"..." in the 16-bit build, "..." in the 8-bit.
#if defined(CORVAK_WIDE_UNITS)
#define LT(text) u"" text
#else
#define LT(text) text
#endif

namespace corvaktest {

using namespace CORVAK_NAMESPACE;

// Collects the assertion reports made while it lives.
class AssertCapture {
public:
    AssertCapture() {
        setAssertObserver([this](const std::string& report) { m_reports.push_back(report); });
    }
    ~AssertCapture() { setAssertObserver({}); }
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    const std::vector<std::string>& reports() const { return m_reports; }
    // True when a report names this expression (and message, when given).
    bool reported(const std::string& expression, const std::string& message = {}) const {
        for (const auto& r : m_reports)
            if (r.find("(" + expression + " : ") != std::string::npos &&
                (message.empty() || r.find(" : " + message + ").") != std::string::npos))
                return true;
        return false;
    }

private:
    std::vector<std::string> m_reports;
};

// Reads a string's buffer header through the template's protected accessor.
template <class C, int N>
struct BufferProbe : SString_t<C, N> {
    using Header = typename SString_t<C, N>::SStringBuffer;
    static const Header* header(const SString_t<C, N>& s) { return (s.*(&BufferProbe::bufferHeader))(); }
    static uint32_t capacity(const SString_t<C, N>& s) { return header(s)->m_capacity; }
    static uint32_t length(const SString_t<C, N>& s) { return header(s)->m_length; }
    static int32_t count(const SString_t<C, N>& s) { return header(s)->m_refCount.read(); }
    static bool onEmptyBuffer(const SString_t<C, N>& s) { return header(s)->m_capacity == 0xFFFFFFFFu; }
    static C* writable(SString_t<C, N>& s) { return (s.*(&BufferProbe::getString))(); }
};

using WProbe = BufferProbe<char16_t, 1>;
using AProbe = BufferProbe<char, 0>;
using AsciiProbe = BufferProbe<char, 1>;

// A string as 8-bit text for messages and comparisons (non-ASCII UTF-16 units shown as "?").
inline std::string show(const SWCharString& s) {
    std::string out;
    for (const char16_t* p = s; *p; ++p)
        out += *p < 128 ? static_cast<char>(*p) : '?';
    return out;
}
inline std::string show(const SAnsiString& s) { return std::string(static_cast<const char*>(s)); }

// The build's library string from 7-bit text, and back (each unit cut to 8 bits).
inline SLibString lib(const char* text) {
    std::basic_string<SLibUnit> units(text, text + std::strlen(text));
    return SLibString(units.c_str());
}
inline std::string narrow(const SLibString& s) {
    std::string out;
    for (const SLibUnit* p = s; *p; ++p)
        out += static_cast<char>(*p);
    return out;
}

// UTF-8 text as the build's general string (the 8-bit build runs in C.UTF-8).
inline SLibString libText(const char* utf8) {
#if defined(CORVAK_WIDE_UNITS)
    SUmbString s;
    EXPECT_TRUE(CUTFConverter::UTF8ToUTF16(reinterpret_cast<const unsigned char*>(utf8), s));
    return SLibString(static_cast<const char16_t*>(s));
#else
    return SLibString(utf8);
#endif
}

} // namespace corvaktest
