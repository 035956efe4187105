// SIUri.h — the address of a server object, "vlix:iiop://server/name=value,name=value": a URL
// whose path is a list of named components. Values are URL-encoded (table 1 of the name/value
// text form, so "," and "=" inside a value are escaped); names are written as given.
//
// A component is found by its whole name at a component's start: "id" does not find "userid".
// A name that is empty or holds "," or "=" cannot be read back, so it is refused.
//
// Error contract: the constructor from a text throws, by value, the general string
// "\"<text>\" is not a valid URI." when the protocol is not "vlix:iiop" (in any case). Misuse of
// insertComponent and getComponent makes an assertion report and changes nothing.
#pragma once

#include <corvak/CUrlBase.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API SIUri : public CUrlBase {
public:
    explicit SIUri(const SLibString& uri);
    // Protocol "vlix:iiop", the server, the path name=encoded value, no query.
    SIUri(const SLibString& server, const SLibString& name, const SLibString& value);
    SIUri(const SIUri& other) = default;
    SIUri& operator=(const SIUri& other) = default;
    ~SIUri() override;

    // Appends the component, after "," when the path is not empty. A name already present,
    // or an empty name or value, is refused.
    void insertComponent(const SLibString& name, const SLibString& value);
    // The decoded value of the component; false with an empty value when there is none. An
    // empty name is reported and answers true with an empty value.
    bool getComponent(const SLibString& name, SLibString& value) const;
    // MakeURL of the plain URL: protocol "://" server "/" path ["?" query].
    SLibString makeURI() const { return CUrlBase::MakeURL(); }
};

} // namespace CORVAK_NAMESPACE
