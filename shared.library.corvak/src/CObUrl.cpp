// CObUrl.cpp — object URLs: a class name and typed properties in the name/value text form.
#include <corvak/CNameValuePairs.h>
#include <corvak/CObUrl.h>
#include <corvak/NeutralString.h>
#include <corvak/SDateTime.h>

#include "LibAssert.h"
#include "UrlText.h"

#include <limits>
#include <new>
#include <string>

namespace CORVAK_NAMESPACE {

namespace {

// The protocol text the default constructor puts in m_Protocol and MakeURL compares against, so
// both must go through here.
SLibString objectProtocol() { return urltext::lib("object"); }

// The range ends in the middle of a larger text, so it is copied into a terminated string first;
// the copy lives until the decode call has returned.
SLibString decodeRange(const SLibUnit* first, const SLibUnit* last) {
    return CNameValuePairs::URLStrDecode(SLibString(std::basic_string<SLibUnit>(first, last).c_str()));
}

// The general string of decoded 16-bit text.
SLibString libOfDecoded(const SDecodedString& text) { return urltext::libOf(text); }

// The shared walk of a pair text: name "=" value, pairs joined by "&". decode(first, last)
// gives the decoded text of a range. False at a syntax error (pairs before it are kept).
template <class U, class Decode, class Store>
bool parsePairs(const U* text, const U* end, Decode decode, Store store, bool& endedInName) {
    // Walks "a=1&b=2" like this: '=' decodes the name "a", '&' stores a/1 and moves start to "b",
    // and the last pair is stored after the loop because no '&' follows it. Splitting happens
    // before decoding, so a separator that was encoded inside a name or value does not break the
    // pair apart.
    const U* start = text;
    bool inValue = false;
    SLibString pendingName;
    endedInName = false;
    for (const U* p = text; p < end; ++p) {
        if (*p == U('=')) {
            // A second '=' inside a value is an error: "a=b=c" stops here with nothing stored, as
            // the pair is not complete yet.
            if (inValue)
                return false;
            pendingName = decode(start, p);
            inValue = true;
            start = p + 1;
        } else if (*p == U('&')) {
            // An '&' before the '=' means a name without a value, as in "a&b=1".
            if (!inValue)
                return false;
            store(pendingName, decode(start, p));
            inValue = false;
            start = p + 1;
        }
    }
    // The text stopped while a name was being read. "a=1&b" and "a=1&" both end here with a/1
    // already stored; "a=" does not, and stores an empty value. An empty text would fail here too,
    // so both callers accept it before the walk.
    if (!inValue) {
        endedInName = true;
        return false;
    }
    store(pendingName, decode(start, end));
    return true;
}

constexpr const char* kWrongCount = "Error: Wrong number of parameters in URL ";

// Appends the pair text of a map: name=value pairs in map order, each name and value appended
// by encode(out, text).
template <class S, class Encode>
void appendPairs(S& out, const CMapNameValuePair* map, Encode encode) {
    // A missing map appends nothing, so callers can pass the raw pointer unchecked.
    if (map == nullptr)
        return;
    bool first = true;
    for (const auto& [name, value] : map->map()) {
        // The '&' goes in front of each pair but the first, which leaves no trailing separator;
        // parsePairs would reject one.
        if (!first)
            out += typename S::char_type(typename S::unit_type('&'));
        first = false;
        encode(out, name);
        out += typename S::char_type(typename S::unit_type('='));
        encode(out, value);
    }
}

// Table 1 over the 16-bit form of a text (the 7-bit form of the URL in both builds).
template <class S>
void appendEncodedWide(S& out, const SLibString& text) {
    // The cast selects the overload for 16-bit text; the converted string stays alive until the
    // append has finished.
    CNameValuePairs::URLStrEncodeAppend(out, static_cast<const char16_t*>(urltext::wideOf(text)));
}

// The pair text in the build's general string: the 8-bit build encodes with the multibyte
// encoder, which leaves text with characters from 128 on as it is.
void appendLibPairs(SLibString& out, const CMapNameValuePair* map) {
#if defined(CORVAK_WIDE_UNITS)
    appendPairs(out, map, appendEncodedWide<SLibString>);
#else
    appendPairs(out, map, [](SLibString& o, const SLibString& text) { o += CNameValuePairs::URLStrEncode(text); });
#endif
}

#if defined(CORVAK_WIDE_UNITS)
bool asciiFrom(SAsciiString& out, const char16_t* text) { return out.fromUmb(text); }
#else
bool asciiFrom(SAsciiString& out, const char* text) { return out.fromMBCS(text); }
#endif

// Two overloads keep the sign information. Callers cast to one of these two types because an
// unsigned long or a short would convert equally well to either and the call would be ambiguous.
SLibString decimal(long long value) { return NeutralString::FromNumber(value); }
SLibString decimal(unsigned long long value) { return NeutralString::FromNumber(value); }

// A new map, or none when memory runs out (the object then works without pairs).
std::unique_ptr<CMapNameValuePair> makeMap() noexcept {
    // Only an allocation failure is turned into null. The function is noexcept, so another
    // exception would end the program. Users of the map have to test for null.
    try {
        return std::make_unique<CMapNameValuePair>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The zero point of stored dates, built on the first call. Properties hold signed milliseconds
// from it, so 86400000 is 2 January 1970.
const SDateTime& epoch() {
    static const SDateTime start(1970, 1, 1, 0);
    return start;
}

} // namespace

// ---- CMapNameValuePair ----

CMapNameValuePair::~CMapNameValuePair() = default;

bool CMapNameValuePair::SetNameValuePair(const SLibString& name, const SLibString& value) {
    // Names are wrapped in the map's key type, and lookups have to wrap them the same way to find
    // the entry.
    Insert(SMapStringCaseInsensitive(name), value);
    return true;
}

// Replaces the whole content; pairs from before the call are gone even when the parse fails.
// Because the map is cleared before the text is read, the text must not be a reference to a value
// held in this same map.
bool CMapNameValuePair::ParseParameter(const SLibString& text) {
    RemoveAll();
    const SLibUnit* p = text;
    const SLibUnit* end = p + std::char_traits<SLibUnit>::length(p);
    if (p == end)
        return true;
    bool endedInName = false;
    const bool ok = parsePairs(
        p, end, [](const SLibUnit* a, const SLibUnit* b) { return decodeRange(a, b); },
        [this](const SLibString& n, const SLibString& v) { SetNameValuePair(n, v); }, endedInName);
    if (!ok) {
        // The text is quoted only when it ended inside a name: "a=1&b" reports "... in URL
        // [a=1&b]". A misplaced '=' or '&' reports the fixed message alone.
        if (endedInName) {
            SLibString message = urltext::lib("Error: Wrong number of parameters in URL [");
            message += text;
            message += urltext::lib("]");
            CORVAK_REPORT_MSG("false", static_cast<const SLibUnit*>(message));
        } else {
            CORVAK_REPORT_MSG("false", kWrongCount);
        }
    }
    return ok;
}

bool CMapNameValuePair::ParseParameter(SAsciiString::iterator pos) {
    RemoveAll();
    const char* p = pos.cursor();
    // A null cursor counts as an empty text, which is valid and leaves the map empty.
    if (p == nullptr || *p == 0)
        return true;
    const char* end = p + std::char_traits<char>::length(p);
    bool endedInName = false;
    const bool ok = parsePairs(
        p, end,
        [](const char* a, const char* b) {
            // The two iterators bound the range themselves, so no terminated copy is needed here
            // as it is for the general string.
            return libOfDecoded(CNameValuePairs::URLStrDecode(SAsciiString::iterator(a), SAsciiString::iterator(b)));
        },
        [this](const SLibString& n, const SLibString& v) { SetNameValuePair(n, v); }, endedInName);
    if (!ok)
        CORVAK_REPORT_MSG("false", kWrongCount);
    return ok;
}

// ---- CObUrl ----

CObUrl::CObUrl() : m_pNameValuePairMap(makeMap()) { m_Protocol = objectProtocol(); }

// The map is held by a unique_ptr, so a copy needs a map of its own; changing the pairs of one
// object then leaves the other's map object alone. If either map is missing, the copy starts
// without pairs.
CObUrl::CObUrl(const CObUrl& other) : CUrlBase(other), m_pNameValuePairMap(makeMap()) {
    if (m_pNameValuePairMap && other.m_pNameValuePairMap)
        *m_pNameValuePairMap = *other.m_pNameValuePairMap;
}

// The default constructor runs first, so the protocol and the map are in place before parsing. A
// syntax error is not passed on to the caller; the pairs read before it stay.
CObUrl::CObUrl(const SLibString& text) : CObUrl() { SetQueryString(text); }

CObUrl::CObUrl(const SAsciiString& text) : CObUrl() { SetQueryString(text); }

CObUrl& CObUrl::operator=(const CObUrl& other) {
    // Without this test, self-assignment would replace the map with a new one before copying from
    // it, and the pairs would be lost.
    if (&other == this)
        return *this;
    CUrlBase::operator=(other);
    m_pNameValuePairMap = makeMap();
    if (m_pNameValuePairMap && other.m_pNameValuePairMap)
        *m_pNameValuePairMap = *other.m_pNameValuePairMap;
    return *this;
}

CObUrl::~CObUrl() = default;

// "Name?a=1" gives left "Name" and right "a=1". Without a '?' the whole text goes to right, left
// keeps its old value and the result is false.
bool CObUrl::SplitFullURL(const SLibString& full, SLibString& left, SLibString& right) {
    // Splitting into locals leaves the outputs untouched until the split has succeeded.
    SLibString before, after;
    if (!urltext::splitAt(full, urltext::lib("?"), before, after)) {
        right = full;
        return false;
    }
    left = before;
    right = after;
    return true;
}

// Splits at the first '?'. Only the left part is copied; rest points into the buffer of full, so
// full must outlive it and stay unchanged while it is used.
bool CObUrl::SplitFullURL(const SAsciiString& full, SLibString& left, SAsciiString::iterator& rest) {
    const char* p = full;
    const char* q = std::char_traits<char>::find(p, std::char_traits<char>::length(p), '?');
    if (q == nullptr) {
        rest = SAsciiString::iterator(p);
        return false;
    }
    SLibString head;
    head.concatFromAscii(p, static_cast<unsigned>(q - p));
    left = head;
    rest = SAsciiString::iterator(q + 1);
    return true;
}

void CObUrl::SetQueryString(const SLibString& text) {
    if (text.isEmpty()) {
        m_QueryString.empty();
        return;
    }
    SLibString className, pairs;
    // A text without '?' holds pairs only, so the class name set earlier is kept. The pairs
    // replace the current ones, since ParseParameter clears the map; Add is the way to merge.
    if (SplitFullURL(text, className, pairs))
        m_Path = className;
    // The allocation may have failed when the object was built, so it is tried again here.
    if (!m_pNameValuePairMap)
        m_pNameValuePairMap = makeMap();
    if (!m_pNameValuePairMap)
        return;
    (void)m_pNameValuePairMap->ParseParameter(pairs);  // a syntax error keeps the pairs before it
}

void CObUrl::SetQueryString(const SAsciiString& text) {
    if (text.isEmpty()) {
        m_QueryString.empty();
        return;
    }
    SLibString className;
    SAsciiString::iterator pairs;
    if (SplitFullURL(text, className, pairs))
        m_Path = className;
    if (!m_pNameValuePairMap)
        m_pNameValuePairMap = makeMap();
    if (!m_pNameValuePairMap)
        return;
    (void)m_pNameValuePairMap->ParseParameter(pairs);
}

// Builds the URL from the map each time and stores the pair text in m_QueryString, although the
// method is const; calls on one object from several threads therefore need a lock. The protocol is
// checked but not written: path "Name" with a=1 gives "Name?a=1", and an empty path gives "a=1"
// without the '?'.
SLibString CObUrl::MakeURL() const {
    if (m_Protocol.compareBinary(objectProtocol()) != 0)
        CORVAK_REPORT("m_Protocol.compareBinary(objectString)==0");
    SLibString pairs;
    if (m_pNameValuePairMap)
        pairs.setBufferSize(35 * m_pNameValuePairMap->GetCount());
    appendLibPairs(pairs, m_pNameValuePairMap.get());
    m_QueryString = pairs;
    if (m_Path.isEmpty())
        return m_QueryString;
    SLibString out = m_Path;
    out += SLibChar(SLibUnit('?'));
    out += m_QueryString;
    return out;
}

// The 7-bit counterpart of MakeURL. It encodes the pairs from their 16-bit form in both builds and
// leaves m_QueryString alone.
SAsciiString CObUrl::MakeURLA() const {
    SAsciiString out;
    const SLibUnit* name = m_Path;
    for (; *name; ++name)
        out += SAsciiString::char_type(static_cast<char>(*name));  // units taken as 7-bit characters
    if (!m_Path.isEmpty())
        out += SAsciiString::char_type('?');
    appendPairs(out, m_pNameValuePairMap.get(), appendEncodedWide<SAsciiString>);
    return out;
}

CObUrl::Iterator CObUrl::Begin() const { return m_pNameValuePairMap ? m_pNameValuePairMap->Begin() : Iterator(); }

// An end iterator has no entry to read, so it gives an empty name; GetValueString does the same
// for values.
SLibStringCI CObUrl::GetName(const Iterator& at) const {
    return m_pNameValuePairMap && !at.IsEnd() ? SLibStringCI(at.GetKey()) : SLibStringCI();
}

SLibString CObUrl::GetValueString(const Iterator& at) const {
    return m_pNameValuePairMap && !at.IsEnd() ? at.GetValue() : SLibString();
}

// False covers both a missing name and a missing map, so the getters built on this need no null
// test of their own.
bool CObUrl::lookup(const SLibStringCI& name, SLibString& value) const {
    return m_pNameValuePairMap && m_pNameValuePairMap->Lookup(SMapStringCaseInsensitive(name), value);
}

// The setters end here. Without a map the value is dropped, and the caller is not told.
void CObUrl::store(const SLibStringCI& name, const SLibString& value) {
    if (m_pNameValuePairMap)
        m_pNameValuePairMap->Insert(SMapStringCaseInsensitive(name), value);
}

// max is the largest value accepted for the property, which can be below what T holds. The
// converter also gets max / 10, for a byte 255 and 25.
template <class T>
bool CObUrl::getInteger(const SLibStringCI& name, T& out, bool allowNegative, T max) const {
    SLibString text;
    if (!lookup(name, text))
        return false;
    return StringConvToInteger(text, out, SLibUnit(0), max, static_cast<T>(max / 10), 10, allowNegative);
}

bool CObUrl::GetPropString(const SLibStringCI& name, SLibString& out) const { return lookup(name, out); }

bool CObUrl::GetPropString(const SLibStringCI& name, SAsciiString& out) const {
    SLibString text;
    if (!lookup(name, text))
        return false;
    // Converting into a local leaves out unchanged when the conversion fails.
    SAsciiString ascii;
    if (!asciiFrom(ascii, static_cast<const SLibUnit*>(text)))
        return false;
    out = ascii;
    return true;
}

bool CObUrl::GetPropByte(const SLibStringCI& name, unsigned char& out) const {
    return getInteger<unsigned char>(name, out, false, 255);
}

bool CObUrl::GetPropShort(const SLibStringCI& name, short& out) const {
    return getInteger<short>(name, out, true, std::numeric_limits<short>::max());
}

bool CObUrl::GetPropUShort(const SLibStringCI& name, unsigned short& out) const {
    return getInteger<unsigned short>(name, out, false, std::numeric_limits<unsigned short>::max());
}

// The limit is that of int32_t and not of long, so the upper bound stays 2147483647 where long has
// 64 bits.
bool CObUrl::GetPropLong(const SLibStringCI& name, long& out) const {
    return getInteger<long>(name, out, true, std::numeric_limits<int32_t>::max());  // a 32-bit value
}

bool CObUrl::GetPropInt64s(const SLibStringCI& name, long long& out) const {
    return getInteger<long long>(name, out, true, std::numeric_limits<long long>::max());
}

bool CObUrl::GetPropULong(const SLibStringCI& name, unsigned long& out) const {
    return getInteger<unsigned long>(name, out, false, std::numeric_limits<uint32_t>::max());  // a 32-bit value
}

bool CObUrl::GetPropDWord(const SLibStringCI& name, unsigned long& out) const { return GetPropULong(name, out); }

// Read as a byte, so "0" is false and "1" or "200" is true. If the byte cannot be read, out keeps
// its value.
bool CObUrl::GetPropBool(const SLibStringCI& name, bool& out) const {
    unsigned char value = 0;
    if (!GetPropByte(name, value))
        return false;
    out = value != 0;
    return true;
}

bool CObUrl::GetPropDouble(const SLibStringCI& name, double& out) const {
    SLibString text;
    return lookup(name, text) && NeutralStringToReal(text, out, SLibUnit(0));
}

// True means that the name exists, not that its text was a date: an empty or unreadable text sets
// out to a default SDateTime. SetPropDateTime writes the empty text for an invalid date.
bool CObUrl::GetPropDateTime(const SLibStringCI& name, SDateTime& out) const {
    SLibString text;
    if (!lookup(name, text))
        return false;
    long long ms = 0;
    if (text.isEmpty() ||
        !StringConvToInteger(text, ms, SLibUnit(0), std::numeric_limits<long long>::max(),
                             std::numeric_limits<long long>::max() / 10, 10, true))
        out = SDateTime();
    else
        out = epoch() + STimeSpan(ms);
    return true;
}

// An array is a pair text nested in one value, with the index as name: "0=x&1=y" gives x and y.
// The result is true even for a missing property, so it cannot be used to test for one.
bool CObUrl::GetPropStringArray(const SLibStringCI& name, SIArray<SLibString>* out) const {
    SLibString text;
    if (out == nullptr || !lookup(name, text))
        return true;
    CMapNameValuePair elements;
    (void)elements.ParseParameter(text);  // the elements read before a syntax error are kept
    SLibString element;
    // Reading stops at the first index not found, so with names 0, 1 and 3 only two elements are
    // delivered. The order of the pairs in the text does not matter.
    for (unsigned i = 0; elements.Lookup(SMapStringCaseInsensitive(decimal(static_cast<unsigned long long>(i))), element);
         ++i)
        out->InsertAt(i, element);
    return true;
}

bool CObUrl::GetPropDWordArray(const SLibStringCI& name, SIArray<unsigned long>* out) const {
    SIArray<SLibString> texts;
    if (out == nullptr)
        return true;
    GetPropStringArray(name, &texts);
    for (unsigned i = 0; i < texts.GetSize(); ++i) {
        // Starting from 0 for each element keeps the positions aligned: an unreadable element
        // still takes its place in the array.
        unsigned long value = 0;
        (void)StringConvToInteger(texts[i], value, SLibUnit(0), static_cast<unsigned long>(UINT32_MAX),
                                  static_cast<unsigned long>(UINT32_MAX / 10), 10, false);  // 0 when not a number
        out->InsertAt(i, value);
    }
    return true;
}

void CObUrl::SetPropString(const SLibStringCI& name, const SLibString& value) { store(name, value); }

void CObUrl::SetPropString(const SLibStringCI& name, const SAsciiString& value) {
    SLibString text;
    text.concatFromAscii(value, value.getNChars());
    store(name, text);
}

void CObUrl::SetPropByte(const SLibStringCI& name, unsigned char value) {
    store(name, decimal(static_cast<unsigned long long>(value)));
}
void CObUrl::SetPropShort(const SLibStringCI& name, short value) { store(name, decimal(static_cast<long long>(value))); }
void CObUrl::SetPropUShort(const SLibStringCI& name, unsigned short value) {
    store(name, decimal(static_cast<unsigned long long>(value)));
}
void CObUrl::SetPropLong(const SLibStringCI& name, long value) { store(name, decimal(static_cast<long long>(value))); }
void CObUrl::SetPropInt64s(const SLibStringCI& name, long long value) { store(name, decimal(value)); }
void CObUrl::SetPropULong(const SLibStringCI& name, unsigned long value) {
    store(name, decimal(static_cast<unsigned long long>(value)));
}
void CObUrl::SetPropDWord(const SLibStringCI& name, unsigned long value) { SetPropULong(name, value); }
// Written as a number because GetPropBool reads the property back through GetPropByte.
void CObUrl::SetPropBool(const SLibStringCI& name, bool value) { store(name, urltext::lib(value ? "1" : "0")); }
void CObUrl::SetPropDouble(const SLibStringCI& name, double value) { store(name, NeutralString::FromNumber(value)); }

void CObUrl::SetPropDateTime(const SLibStringCI& name, const SDateTime& value) {
    store(name, value.IsValid() ? decimal(static_cast<long long>((value - epoch()).GetTotalMilliseconds())) : SLibString());
}

// Elements are encoded here, and the finished text is encoded again as one value when the URL is
// made. Reading undoes one layer in ParseParameter and the other in GetPropStringArray, so an '&'
// in an element does not split it. An empty array stores an empty text, which reads back as no
// elements; a null pointer leaves the property as it was.
void CObUrl::SetPropStringArray(const SLibStringCI& name, const SIArray<SLibString>* value) {
    if (value == nullptr) {
        CORVAK_REPORT("pArray != NULL");
        return;
    }
    SLibString text;
    for (unsigned i = 0; i < value->GetSize(); ++i) {
        const SLibString index = decimal(static_cast<unsigned long long>(i));
        const SLibString element = value->GetAt(i);
        text = CNameValuePairs::ConcatPairs(static_cast<const SLibUnit*>(text),
                                            static_cast<const SLibUnit*>(CNameValuePairs::Encode(index, element)));
    }
    store(name, text);
}

// The numbers become decimal texts and share the nested form of string arrays, so 7 and 9 are
// stored as "0=7&1=9".
void CObUrl::SetPropDWordArray(const SLibStringCI& name, const SIArray<unsigned long>* value) {
    if (value == nullptr) {
        CORVAK_REPORT("pArray != NULL");
        return;
    }
    SIArray<SLibString> texts;
    for (unsigned i = 0; i < value->GetSize(); ++i)
        texts.Add(decimal(static_cast<unsigned long long>(value->GetAt(i))));
    SetPropStringArray(name, &texts);
}

void CObUrl::Add(const CObUrl& other) {
    if (!m_pNameValuePairMap)
        m_pNameValuePairMap = makeMap();
    if (!m_pNameValuePairMap) {
        CORVAK_REPORT("m_pNameValuePairMap!=NULL");
        return;
    }
    // Adding an object to itself is skipped, as the map would otherwise be inserted into while it
    // is being read.
    if (other.m_pNameValuePairMap && other.m_pNameValuePairMap.get() != m_pNameValuePairMap.get())
        m_pNameValuePairMap->Insert(*other.m_pNameValuePairMap);
}

} // namespace CORVAK_NAMESPACE
