// SServerIDString.h — dotted server identifiers. A name is separated from the next by "."; a
// name that begins with a double quote runs to the next double quote, dots included, and keeps
// its quotes.
//
// SUmbServerIDString: the component architecture's identifiers, laid out as
//   <interface prefix of four names>.<descriptor>[.<second part>]."<machine>"[-<friendly name>]
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SServerIDString {
public:
    using iterator = SLibString::iterator;

    SServerIDString();
    SServerIDString(const SLibUnit* text);
    SServerIDString(const SServerIDString& other);
    ~SServerIDString();
    SServerIDString& operator=(const SServerIDString& other);
    SServerIDString& operator=(const SLibString& text);

    const SLibString& getText() const noexcept { return m_text; }
    operator const SLibUnit*() const noexcept { return m_text; }

    int getNNames() const;
    // The first character of name n (0-based); the end of the text when there are fewer.
    iterator getNthNamePosition(int n) const;
    // The name that starts at position (a "." there is skipped); quoted names keep their quotes.
    SLibString getNameAt(const iterator& position) const;
    SLibString getNameAt(int n) const;
    // Appends "." (when not empty) and the name, quoted when it holds a "." outside quotes or
    // alwaysQuote is set (a name that already begins with a quote is never quoted again).
    void addNextName(const SLibString& name, bool alwaysQuote = false);

protected:
    SLibString m_text;
};

class CORVAK_API SUmbServerIDString : public SServerIDString {
public:
    // The interface prefix, compared without regard to case.
    static const SLibUnit* const InterfacePrefix;

    SUmbServerIDString();
    // The prefix and "." are put before a text that does not begin with the prefix.
    SUmbServerIDString(const SLibUnit* text);
    SUmbServerIDString(const SUmbServerIDString& other);

    static bool isUmbServer(const SLibUnit* text);
    void FormatUmbServerID(const SLibUnit* descriptor, const SLibUnit* secondPart, const SLibUnit* machineName,
                           const SLibUnit* friendlyName);
    iterator getMachineName(SLibString& out) const;
    iterator getServerDescriptor(SLibString& out) const;
    iterator getFriendlyName(SLibString& out) const;
};

} // namespace CORVAK_NAMESPACE
