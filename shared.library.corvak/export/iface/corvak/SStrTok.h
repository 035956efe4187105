// SStrTok.h — splits a text at every occurrence of a separator string, one piece per call.
#pragma once

#include <corvak/SStringClasses.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SStrTok {
public:
    SStrTok(const SLibString& text, const SLibString& separator);
    SStrTok(const SLibUnit* text, const SLibUnit* separator);
    SStrTok(const SStrTok& other);
    SStrTok& operator=(const SStrTok& other);
    virtual ~SStrTok();

    // The rest up to the next separator (the rest moves past it), or the whole rest.
    SLibString Next();
    SLibString LeftStr() { return Next(); }
    // Takes the next piece away and returns what remains.
    SLibString RightStr();
    SLibString GetString() const { return m_rest; }
    bool IsEmpty() const noexcept { return m_rest.isEmpty(); }

    void SetString(const SLibString& text) { m_rest = text; }
    void SetString(const SLibUnit* text);
    // An empty separator is refused (assertion, separator unchanged): it would never advance.
    void SetToken(const SLibString& separator);
    void SetToken(SLibChar separator);
    void SetToken(const SLibUnit* separator);
    void Set(const SLibString& text, const SLibString& separator);

protected:
    SStrTok();

private:
    SLibString m_separator;
    SLibString m_rest;
};

} // namespace CORVAK_NAMESPACE
