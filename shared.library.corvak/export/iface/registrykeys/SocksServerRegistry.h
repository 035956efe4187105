// SocksServerRegistry.h — the transport area of the company key and the SOCKS server lists kept
// below it, with the function templates that store one server or a whole list under a key class.
//
// Layout of a list for a key class K: K(list path) with list path "[list subkey\]SocksServer";
// below it one subkey per server ("SocksServer0", "SocksServer1", ...; reading takes subkeys of
// any name, in the registry's enumeration order) holding "ServerName", "ServerPort", "Version",
// "Authentication" ("true"/"false") and, with authentication, "UserName" and "Password".
// Passwords stay in that stored form because the suite's other programs read it.
//
// Every call answers true or false and reports failures as assertions; nothing throws.
#pragma once

#include <corvak/NetworkRecords.h>
#include <registrykeys/CompanyRegistry.h>

namespace CORVAK_NAMESPACE {

// company key\Transport[\subkey].
class CORVAK_API TransportRegistry : public CompanyRegistry {
public:
    explicit TransportRegistry(const SLibString& subkey = SLibString());
    TransportRegistry(const TransportRegistry&) = default;
    TransportRegistry& operator=(const TransportRegistry&) = default;
    ~TransportRegistry() override;
};

// company key\Transport[\subkey]; its own list lives under company key\Transport\SocksServer.
class CORVAK_API SocksServerRegistry : public TransportRegistry {
public:
    explicit SocksServerRegistry(const SLibString& subkey = SLibString());
    SocksServerRegistry(const SocksServerRegistry&) = default;
    SocksServerRegistry& operator=(const SocksServerRegistry&) = default;
    ~SocksServerRegistry() override;

    // The list under an empty list subkey.
    bool Get(Registry_SocksServers& servers);
    bool Set(const Registry_SocksServers& servers);
};

// One server from / into the values of key. Get does not verify what it read; Set writes only a
// record that passes Verify, and writes "UserName"/"Password" only with authentication.
template <class K>
bool RegistrySocksServer_Get(K& key, Registry_SocksServer& server);
template <class K>
bool RegistrySocksServer_Set(K& key, const Registry_SocksServer& server);
// A whole list below K(list path); key contributes only its remote machine. Set removes the old
// list key first, then writes the servers one by one (a failure leaves the servers before it).
template <class K>
bool RegistrySocksServer_Get(const K& key, const SLibString& listSubkey, Registry_SocksServers& servers);
template <class K>
bool RegistrySocksServer_Set(const K& key, const SLibString& listSubkey, const Registry_SocksServers& servers);

extern template CORVAK_API bool RegistrySocksServer_Get<SocksServerRegistry>(SocksServerRegistry&, Registry_SocksServer&);
extern template CORVAK_API bool RegistrySocksServer_Set<SocksServerRegistry>(SocksServerRegistry&,
                                                                              const Registry_SocksServer&);
extern template CORVAK_API bool RegistrySocksServer_Get<SocksServerRegistry>(const SocksServerRegistry&,
                                                                              const SLibString&, Registry_SocksServers&);
extern template CORVAK_API bool RegistrySocksServer_Set<SocksServerRegistry>(const SocksServerRegistry&,
                                                                              const SLibString&,
                                                                              const Registry_SocksServers&);

} // namespace CORVAK_NAMESPACE
