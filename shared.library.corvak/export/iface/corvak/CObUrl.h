// CObUrl.h — object URLs: "ClassName?name=value&name=value", a class name and its properties,
// each name and value URL-encoded (table 1 of the name/value text form). Property names are
// compared without regard to case; a name keeps the spelling of its first insertion, and pairs
// are written in the map's order: shorter names first, then without regard to case.
//
// Typed values are stored as texts: integers in decimal, bools "1"/"0", doubles in the
// locale-neutral form, dates as decimal milliseconds since 1970-01-01 UTC, arrays as a nested
// pair text "0=first&1=second" (encoded once more when the whole URL is written).
//
// Error contract: nothing here throws except std::bad_alloc. Getters answer false for a missing
// property (out unchanged) and for a text that does not convert; a syntax error of a pair text
// makes ParseParameter answer false after an assertion report, keeping the pairs read before it.
#pragma once

#include <corvak/CUrlBase.h>
#include <corvak/SIArray.h>
#include <corvak/SIMap.h>
#include <corvak/SMapStringCaseInsensitive.h>

#include <memory>

namespace CORVAK_NAMESPACE {

class SDateTime;

class CORVAK_API CMapNameValuePair : public SIMap<SMapStringCaseInsensitive, SLibString> {
public:
    CMapNameValuePair() = default;
    CMapNameValuePair(const CMapNameValuePair& other) = default;
    CMapNameValuePair& operator=(const CMapNameValuePair& other) = default;
    ~CMapNameValuePair() override;

    // Replaces the pairs by those of a pair text, names and values decoded leniently. An
    // empty text gives no pairs and true; "a=1&", "a", "&a=1" and "a=1=2" are syntax errors.
    bool ParseParameter(const SLibString& text);
    // The same over 7-bit text up to its NUL.
    bool ParseParameter(SAsciiString::iterator pos);

protected:
    // Inserts or replaces; true.
    bool SetNameValuePair(const SLibString& name, const SLibString& value);
};

class CORVAK_API CObUrl : public CUrlBase {
public:
    using Iterator = SIMap<SMapStringCaseInsensitive, SLibString>::Iterator;

    // Protocol "object", no class name, no pairs.
    CObUrl();
    CObUrl(const CObUrl& other);
    // Protocol "object", then SetQueryString with the text.
    explicit CObUrl(const SLibString& text);
    explicit CObUrl(const SAsciiString& text);
    CObUrl& operator=(const CObUrl& other);
    ~CObUrl() override;

    void SetClassName(const SLibStringCI& name) { m_Path = name; }
    SLibString GetClassNameW() const { return m_Path; }
    void SetObjectUrl(const SLibString& text) { SetQueryString(text); }
    // The pair text of the last MakeURL.
    SLibString GetObjectUrl() const { return m_QueryString; }

    // An empty text empties the query string field only. Otherwise "Class?pairs" sets the class
    // name and the pairs, a text without "?" only the pairs. A syntax error keeps the pairs
    // read before it.
    void SetQueryString(const SLibString& text) override;
    virtual void SetQueryString(const SAsciiString& text);

    // The pair text (also kept as the query string field), after "ClassName?" when there is a
    // class name ("Cls?" with no pairs).
    SLibString MakeURL() const override;
    // The same characters as 7-bit text; the query string field is not changed.
    SAsciiString MakeURLA() const;

    CMapNameValuePair* GetNameValuePairMap() { return m_pNameValuePairMap.get(); }
    Iterator Begin() const;
    SLibStringCI GetName(const Iterator& at) const;
    SLibString GetValueString(const Iterator& at) const;

    bool GetPropString(const SLibStringCI& name, SLibString& out) const;
    // Fails (with an assertion report) when the value has characters above 127.
    bool GetPropString(const SLibStringCI& name, SAsciiString& out) const;
    bool GetPropByte(const SLibStringCI& name, unsigned char& out) const;
    bool GetPropShort(const SLibStringCI& name, short& out) const;
    bool GetPropUShort(const SLibStringCI& name, unsigned short& out) const;
    bool GetPropLong(const SLibStringCI& name, long& out) const;
    bool GetPropInt64s(const SLibStringCI& name, long long& out) const;
    bool GetPropULong(const SLibStringCI& name, unsigned long& out) const;
    bool GetPropDWord(const SLibStringCI& name, unsigned long& out) const;
    // True with the value when the text is a decimal 0 to 255 (true when not 0); out unchanged
    // otherwise.
    bool GetPropBool(const SLibStringCI& name, bool& out) const;
    bool GetPropDouble(const SLibStringCI& name, double& out) const;
    // True whenever the property exists; an empty or unconvertible text gives an invalid value.
    bool GetPropDateTime(const SLibStringCI& name, SDateTime& out) const;
    // The elements "0", "1", ... up to the first missing index, inserted before out's own
    // elements. Always true.
    bool GetPropStringArray(const SLibStringCI& name, SIArray<SLibString>* out) const;
    bool GetPropDWordArray(const SLibStringCI& name, SIArray<unsigned long>* out) const;

    void SetPropString(const SLibStringCI& name, const SLibString& value);
    void SetPropString(const SLibStringCI& name, const SAsciiString& value);
    void UpdatePropString(const SLibStringCI& name, const SLibString& value) { SetPropString(name, value); }
    void SetPropByte(const SLibStringCI& name, unsigned char value);
    void SetPropShort(const SLibStringCI& name, short value);
    void SetPropUShort(const SLibStringCI& name, unsigned short value);
    void SetPropLong(const SLibStringCI& name, long value);
    void SetPropInt64s(const SLibStringCI& name, long long value);
    void SetPropULong(const SLibStringCI& name, unsigned long value);
    void SetPropDWord(const SLibStringCI& name, unsigned long value);
    void SetPropBool(const SLibStringCI& name, bool value);
    void SetPropDouble(const SLibStringCI& name, double value);
    // Empty for an invalid date or time.
    void SetPropDateTime(const SLibStringCI& name, const SDateTime& value);
    // The array must not be null.
    void SetPropStringArray(const SLibStringCI& name, const SIArray<SLibString>* value);
    void SetPropDWordArray(const SLibStringCI& name, const SIArray<unsigned long>* value);

    // Every pair of other into this map, replacing values of names already present.
    void Add(const CObUrl& other);
    void Update(const CObUrl& other) { Add(other); }

    // left = before the first "?", right = after it: true. Without "?": right = full, left
    // unchanged, false.
    static bool SplitFullURL(const SLibString& full, SLibString& left, SLibString& right);
    static bool SplitFullURL(const SAsciiString& full, SLibString& left, SAsciiString::iterator& rest);

private:
    bool lookup(const SLibStringCI& name, SLibString& value) const;
    void store(const SLibStringCI& name, const SLibString& value);
    template <class T>
    bool getInteger(const SLibStringCI& name, T& out, bool allowNegative, T max) const;

    std::unique_ptr<CMapNameValuePair> m_pNameValuePairMap;
};

} // namespace CORVAK_NAMESPACE
