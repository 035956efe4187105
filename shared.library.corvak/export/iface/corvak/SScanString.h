// SScanString.h — matches a text against a format with numbered placeholders ("%1", "%2", ...)
// once, then hands out the captured values in order, recording whether each could be read.
#pragma once

#include <corvak/SIArray.h>
#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SScanString {
public:
    struct strEntry {
        SLibString value;
        bool read = false;
    };

    SScanString(const SLibString& text, const SLibString& format);
    ~SScanString();

    long getNumVars() const noexcept { return m_found; }

    SScanString& operator>>(SLibString& out);
    SScanString& operator>>(SLibChar& out);
    SScanString& operator>>(long& out);
    SScanString& operator>>(unsigned long& out);
    SScanString& operator>>(short& out);
    SScanString& operator>>(unsigned short& out);
    SScanString& operator>>(double& out);

    // Whether placeholder n (1-based) was read; false above the highest placeholder found.
    bool varOut(long n) const;

private:
    static long isTag(SLibUnit c) noexcept;
    // The entry at next (advancing next), or null when there is no value to read.
    strEntry* take();
    template <class T>
    SScanString& readInteger(T& out, bool allowNegative);

    long m_found = 0;
    long m_next = 0;
    long m_highest = -1;
    int m_growth = 5;
    SIArray<strEntry> m_values;
};

} // namespace CORVAK_NAMESPACE
