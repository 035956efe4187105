// WebConnectorRegistry.h — the web connector area of the company key and its list of hosts,
// each with the chain of SOCKS servers in front of it.
//
// Layout below company key\Web Connector[\subkey]\WCSHosts: per entry i a value "WCSHost<i>"
// holding the route text (route + "/" + host, or the host alone) for route readers, and a
// subkey "WCSHost<i>" with the value "WCSHost" (host name) and the SOCKS list "SocksServer".
// GetWCSHosts returns the entries in the order they were written.
#pragma once

#include <registrykeys/SocksServerRegistry.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API WebConnectorRegistry : public CompanyRegistry {
public:
    struct CORVAK_API WCSHost {
        SLibString m_hostName;
        Registry_SocksServers m_socksServers;
    };

    explicit WebConnectorRegistry(const SLibString& subkey = SLibString());
    WebConnectorRegistry(const WebConnectorRegistry&) = default;
    WebConnectorRegistry& operator=(const WebConnectorRegistry&) = default;
    ~WebConnectorRegistry() override;

    // Replaces the stored list; false at the first failure (entries written before it stay).
    bool SetWCSHosts(const SIArray<WCSHost>& hosts);
    // Reads the list in writing order (shorter entry names first); a missing key gives an empty
    // list and true; an entry without a host name gives false and an empty list.
    bool GetWCSHosts(SIArray<WCSHost>& hosts);
};

} // namespace CORVAK_NAMESPACE
