// SIUri.cpp — component URIs: vlix:iiop://server/name=value,name=value.
#include <corvak/CNameValuePairs.h>
#include <corvak/SIUri.h>

#include "LibAssert.h"
#include "UrlText.h"

#include <string>

namespace CORVAK_NAMESPACE {

namespace {

SLibString uriProtocol() { return urltext::lib("vlix:iiop"); }

// The component whose whole name is name: the index of the text after its "=" and of its end
// (the next "," or the end of the path), in units. False when no component has that name.
bool findComponent(const SLibString& path, const SLibString& name, unsigned& valueStart, unsigned& valueEnd) {
    const SLibUnit* p = path;
    const auto n = static_cast<unsigned>(std::char_traits<SLibUnit>::length(p));
    const auto nameLength = static_cast<unsigned>(std::char_traits<SLibUnit>::length(name));
    const SLibUnit* wanted = name;
    unsigned start = 0;
    // In "a=1,bc=2" the name bc fails on the first part. The second starts at 4 and has its "=" at
    // 6, so the value runs from 7 to 8.
    while (start <= n) {
        unsigned end = start;
        while (end < n && p[end] != SLibUnit(','))
            ++end;
        // The part must be longer than the name, which leaves room for the "=" and keeps the index
        // inside it. Comparing from the start of the part stops c from matching bc.
        if (end - start > nameLength && p[start + nameLength] == SLibUnit('=') &&
            std::char_traits<SLibUnit>::compare(p + start, wanted, nameLength) == 0) {
            valueStart = start + nameLength + 1;
            valueEnd = end;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Names are stored unencoded, so a "," or "=" inside one would be read as a separator.
bool usableName(const SLibString& name) {
    return !name.isEmpty() && name.findFirst(SLibChar(SLibUnit(','))) == name.end() &&
           name.findFirst(SLibChar(SLibUnit('='))) == name.end();
}

} // namespace

// The protocol is compared without regard to case. The thrown object is an SLibString, so a
// handler for std::exception does not catch it.
SIUri::SIUri(const SLibString& uri) {
    ParseAndSetUrl(uri);
    if (!urltext::equalsNoCase(m_Protocol, uriProtocol())) {
        SLibString message = urltext::lib("\"");
        message += uri;
        message += urltext::lib("\" is not a valid URI.");
        throw message;
    }
}

SIUri::SIUri(const SLibString& server, const SLibString& name, const SLibString& value)
    : CUrlBase(uriProtocol(), server, name + urltext::lib("=") + CNameValuePairs::URLStrEncode(value), SLibString()) {}

SIUri::~SIUri() = default;

// An unusable name, an empty value or a name already present is reported and leaves the path
// unchanged, which keeps component names unique.
void SIUri::insertComponent(const SLibString& name, const SLibString& value) {
    unsigned valueStart = 0, valueEnd = 0;
    if (!usableName(name) || value.isEmpty() || findComponent(m_Path, name, valueStart, valueEnd)) {
        CORVAK_REPORT("false");
        return;
    }
    if (!m_Path.isEmpty())
        m_Path += SLibChar(SLibUnit(','));
    m_Path += name;
    m_Path += SLibChar(SLibUnit('='));
    m_Path += CNameValuePairs::URLStrEncode(value);
}

bool SIUri::getComponent(const SLibString& name, SLibString& value) const {
    value.empty();
    if (name.isEmpty()) {
        CORVAK_REPORT("false");
        return true;
    }
    unsigned valueStart = 0, valueEnd = 0;
    if (!findComponent(m_Path, name, valueStart, valueEnd))
        return false;
    const SLibUnit* p = m_Path;
    // The encoded value is cut out first, as decoding the whole path could turn encoded characters
    // into separators.
    const std::basic_string<SLibUnit> encoded(p + valueStart, p + valueEnd);
    value = CNameValuePairs::URLStrDecode(SLibString(encoded.c_str()));
    return true;
}

} // namespace CORVAK_NAMESPACE
