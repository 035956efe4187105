// NetworkRecords.h — record types of the networking layer that the containers carry: one SOCKS
// server entry, the list of them, and the case-insensitive name/value map.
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
};

class Registry_SocksServers : public SIArray<Registry_SocksServer> {};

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
