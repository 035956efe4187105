// NetworkRecords.h — record types of the networking layer that the containers carry: one SOCKS
// server entry, the list of them with its "socks://" route text, and the case-insensitive
// name/value map.
//
// A route text is "socks://" and one item per server joined by "&": the version digit and ";",
// for version 5 with authentication "user:password@", then host ":" port. The route carries the
// password because readers of the stored routes need it; it is never traced.
#pragma once

#include <corvak/SIArray.h>
#include <corvak/SIMap.h>
#include <corvak/SMapStringCaseInsensitive.h>
#include <corvak/SStringClasses.h>

#include <cstdint>

namespace CORVAK_NAMESPACE {

// One SOCKS server entry, copied member by member in this order.
struct Registry_SocksServer {
    int32_t m_version = 0;           // SOCKS protocol version, 4 or 5
    SLibString m_host;               // server name or address
    int32_t m_port = 1080;           // server port
    bool m_useAuthentication = false; // whether user name and password are sent
    SLibString m_userName;
    SLibString m_password;

    bool operator==(const Registry_SocksServer& other) const {
        return m_version == other.m_version && m_host == other.m_host && m_port == other.m_port &&
               m_useAuthentication == other.m_useAuthentication && m_userName == other.m_userName &&
               m_password == other.m_password;
    }

    // Version 4 or 5, a host, a port from 1 to 65535 (else an assertion report) and, with
    // authentication, user name and password of at most 255 characters each.
    CORVAK_API bool Verify() const;
};

class Registry_SocksServers : public SIArray<Registry_SocksServer> {
public:
    Registry_SocksServers() = default;
    Registry_SocksServers(const Registry_SocksServers&) = default;
    Registry_SocksServers& operator=(const Registry_SocksServers&) = default;
    ~Registry_SocksServers() override = default;

    // The route text of the servers in order; empty for an empty list, and empty (with an
    // assertion report) when a server's version is neither 4 nor 5.
    CORVAK_API SLibString ToSocksURI() const;
};

// Name/value pairs with names compared without regard to case.
class CMapNameValuePair : public SIMap<SMapStringCaseInsensitive, SLibString> {
public:
    CMapNameValuePair() = default;
    CMapNameValuePair(const CMapNameValuePair& other) = default;
    // Replaces every entry by copies of the other's; self-assignment does nothing.
    CMapNameValuePair& operator=(const CMapNameValuePair& other) {
        SIMap<SMapStringCaseInsensitive, SLibString>::operator=(other);
        return *this;
    }
};

} // namespace CORVAK_NAMESPACE
