// SocksServerRegistry.cpp — SOCKS server records, their route text, the transport and web
// connector key classes and the list templates that store servers under them.
#include <registrykeys/SocksServerRegistry.h>
#include <registrykeys/WebConnectorRegistry.h>

#include <corvak/NeutralString.h>

#include "LibAssert.h"
#include "NetText.h"

#include <map>

namespace CORVAK_NAMESPACE {
namespace {

using detail::libAscii;
using detail::libDecimal;

// Applies to the user name and the password separately; Verify tests it before a write and the
// single-server Get after a read, so both directions accept the same lengths.
constexpr unsigned kMaxCredentialLength = 255;

SLibString joinedPath(const SLibString& a, const SLibString& b) {
    SLibString out(a);
    out += libAscii("\\");
    out += b;
    return out;
}

// Gives "SocksServer" for an empty subkey, and "WCSHosts\WCSHost0\SocksServer" for the subkey
// "WCSHosts\WCSHost0". The list Get and Set both build their path here, so they meet at the same
// key.
SLibString listPath(const SLibString& listSubkey) {
    return listSubkey.isEmpty() ? libAscii("SocksServer") : joinedPath(listSubkey, libAscii("SocksServer"));
}

// A signed 32-bit decimal value as stored; an empty or missing value is 0.
bool readSigned(const SLibString& text, int32_t& out) {
    out = 0;
    if (text.isEmpty())
        return true;
    return StringConvToInteger(text, out, SLibUnit(0), int32_t(0x7FFFFFFF), int32_t(0x7FFFFFFF / 10), 10, true);
}

// Opens another key of the same class on the same machine as `connection`. Only the machine name
// is taken over, so `path` has to be complete from the key that K's constructor starts at, and is
// not relative to the place where `connection` stands.
template <class K>
K onMachineOf(const K& connection, const SLibString& path) {
    K key(path);
    if (connection.IsRemoteReg())
        key.SetRemoteMachine(connection.GetRemoteMachineName());
    return key;
}

} // namespace

// The rule a server must meet before it is stored: version 4 or 5, a host, and a port from 1 to
// 65535. The credential lengths count only when authentication is on, because otherwise the
// credentials are not written at all.
bool Registry_SocksServer::Verify() const {
    if ((m_version != 4 && m_version != 5) || m_host.isEmpty())
        return false;
    if (m_port < 1 || m_port > 65535) {
        CORVAK_REPORT_MSG("0", "Registry_SocksServer::Verify: Is out of range");
        return false;
    }
    if (m_useAuthentication &&
        (m_userName.getNChars() > kMaxCredentialLength || m_password.getNChars() > kMaxCredentialLength))
        return false;
    return true;
}

SLibString Registry_SocksServers::ToSocksURI() const {
    if (GetSize() == 0)
        return SLibString();
    SLibString uri = libAscii("socks://");
    for (unsigned i = 0; i < GetSize(); ++i) {
        const Registry_SocksServer server = GetAt(i);
        if (i > 0)
            uri += libAscii("&");
        if (server.m_version == 4) {
            uri += libAscii("4;");
        } else if (server.m_version == 5) {
            uri += libAscii("5;");
            if (server.m_useAuthentication) {
                uri += server.m_userName;
                uri += libAscii(":");
                uri += server.m_password;
                uri += libAscii("@");
            }
        } else {
            CORVAK_REPORT("0");
            // One unknown version discards the whole route, including the servers already
            // appended, so no caller gets a route with a hop left out.
            return SLibString();
        }
        uri += server.m_host;
        uri += libAscii(":");
        uri += libDecimal(server.m_port);
    }
    return uri;
}

TransportRegistry::TransportRegistry(const SLibString& subkey) : CompanyRegistry(libAscii("Transport"), true) {
    if (!subkey.isEmpty())
        appendKey(subkey);
}
TransportRegistry::~TransportRegistry() = default;

// The base is built without a subkey and the subkey appended here, which ends at the same key as
// passing it on. A path handed to this constructor therefore starts below "Transport".
SocksServerRegistry::SocksServerRegistry(const SLibString& subkey) : TransportRegistry() {
    if (!subkey.isEmpty())
        appendKey(subkey);
}
SocksServerRegistry::~SocksServerRegistry() = default;

// The empty list subkey selects the overload for whole lists and makes listPath choose plain
// "SocksServer".
bool SocksServerRegistry::Get(Registry_SocksServers& servers) {
    return RegistrySocksServer_Get(*this, SLibString(), servers);
}
bool SocksServerRegistry::Set(const Registry_SocksServers& servers) {
    return RegistrySocksServer_Set(*this, SLibString(), servers);
}

// Reads one server from its own key and stops at the first value that does not fit, so after false
// the record may be partly filled and should not be used. The caller gets only the bool; the cause
// goes to the report.
template <class K>
bool RegistrySocksServer_Get(K& key, Registry_SocksServer& server) {
    server.m_port = 1080;
    server.m_useAuthentication = false;
    server.m_host = key.ReadValue(libAscii("ServerName"));
    if (server.m_host.isEmpty()) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Get Invalid value for server name");
        return false;
    }
    if (!readSigned(key.ReadValue(libAscii("ServerPort")), server.m_port)) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Get Invalid value for server port");
        return false;
    }
    if (!readSigned(key.ReadValue(libAscii("Version")), server.m_version)) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Get Invalid value for version");
        return false;
    }
    // The value must be "true" or "false" in either case. A missing value reads as empty, matches
    // neither and fails the read, so it does not count as "off".
    const detail::LibText authentication = detail::textOf(key.ReadValue(libAscii("Authentication")));
    if (detail::equalsNoCase(authentication, "true")) {
        server.m_useAuthentication = true;
    } else if (detail::equalsNoCase(authentication, "false")) {
        server.m_useAuthentication = false;
    } else {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Get Unknown value");
        return false;
    }
    // Without authentication the credentials are not read, and the two fields keep what they held
    // before the call.
    if (!server.m_useAuthentication)
        return true;
    server.m_userName = key.ReadValue(libAscii("UserName"));
    if (server.m_userName.getNChars() > kMaxCredentialLength) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Get User name too long");
        return false;
    }
    server.m_password = key.ReadValue(libAscii("Password"));
    if (server.m_password.getNChars() > kMaxCredentialLength) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Get Password too long");
        return false;
    }
    return true;
}

// Stores one server in its own key. The key should be new or empty: with authentication off no
// credentials are written, and old ones would stay. The list version below sees to this by
// deleting the whole list first.
template <class K>
bool RegistrySocksServer_Set(K& key, const Registry_SocksServer& server) {
    // Checked before the first write, so an invalid server leaves the key untouched. A write that
    // fails further down leaves the values written before it.
    if (!server.Verify()) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Invalid sock server");
        return false;
    }
    if (!key.WriteValue(libAscii("ServerName"), server.m_host)) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing server name");
        return false;
    }
    if (!key.WriteValue(libAscii("ServerPort"), static_cast<unsigned long>(server.m_port))) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing server port");
        return false;
    }
    if (!key.WriteValue(libAscii("Version"), static_cast<unsigned long>(server.m_version))) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing version");
        return false;
    }
    if (!key.WriteValue(libAscii("Authentication"), libAscii(server.m_useAuthentication ? "true" : "false"))) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing uses authentication");
        return false;
    }
    if (!server.m_useAuthentication)
        return true;
    if (!key.WriteValue(libAscii("UserName"), server.m_userName)) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing user name");
        return false;
    }
    return key.WriteValue(libAscii("Password"), server.m_password);
}

// Replaces the whole stored list by one subkey per server: "SocksServer\SocksServer0",
// "SocksServer\SocksServer1" and so on. An empty list just removes what was there. If an item
// fails, the items before it stay stored and the old list is already gone.
template <class K>
bool RegistrySocksServer_Set(const K& key, const SLibString& listSubkey, const Registry_SocksServers& servers) {
    const SLibString path = listPath(listSubkey);
    K listKey = onMachineOf(key, path);
    // The old list has to go first. Storing one server over a list of three would otherwise leave
    // SocksServer1 and SocksServer2 behind, and the next Get would return them as well.
    if (listKey.KeyExists() && (!listKey.DeleteKeyRecursive(false) || !listKey.DeleteKey())) {
        CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set: Could not delete subkey");
        return false;
    }
    for (unsigned i = 0; i < servers.GetSize(); ++i) {
        K itemKey = onMachineOf(listKey, joinedPath(path, libAscii("SocksServer") + libDecimal(i)));
        // Two arguments choose the overload for one server; the three-argument call would come
        // back to this function.
        if (!RegistrySocksServer_Set(itemKey, servers[i]))
            return false;
    }
    return true;
}

// Takes each subkey of the list as one server, whatever its name. A list that does not exist has
// no subkeys to visit and gives an empty result. The first server that cannot be read ends the
// loop with false, and `servers` keeps the ones before it; GetWCSHosts relies on that.
template <class K>
bool RegistrySocksServer_Get(const K& key, const SLibString& listSubkey, Registry_SocksServers& servers) {
    servers.RemoveAll();
    const SLibString path = listPath(listSubkey);
    K listKey = onMachineOf(key, path);
    for (Registry::KeyIterator it = listKey.EnumSubKeys(); it; ++it) {
        K itemKey = onMachineOf(listKey, joinedPath(path, it.GetKey()));
        Registry_SocksServer server;
        if (!RegistrySocksServer_Get(itemKey, server))
            return false;
        servers.Add(server);
    }
    return true;
}

// The template bodies are in this source file, so code elsewhere can link only to the versions
// instantiated here. Another key class used from outside needs its own four lines. The
// WebConnectorRegistry versions arise from their use further down.
template CORVAK_API bool RegistrySocksServer_Get<SocksServerRegistry>(SocksServerRegistry&, Registry_SocksServer&);
template CORVAK_API bool RegistrySocksServer_Set<SocksServerRegistry>(SocksServerRegistry&, const Registry_SocksServer&);
template CORVAK_API bool RegistrySocksServer_Get<SocksServerRegistry>(const SocksServerRegistry&, const SLibString&,
                                                                       Registry_SocksServers&);
template CORVAK_API bool RegistrySocksServer_Set<SocksServerRegistry>(const SocksServerRegistry&, const SLibString&,
                                                                       const Registry_SocksServers&);

// ---- web connector hosts ----

WebConnectorRegistry::WebConnectorRegistry(const SLibString& subkey) : CompanyRegistry(libAscii("Web Connector"), true) {
    if (!subkey.isEmpty())
        appendKey(subkey);
}
WebConnectorRegistry::~WebConnectorRegistry() = default;

// Stores each host in two forms: a value "WCSHost0" in the key "WCSHosts" with the host and its
// route as one text, and a subkey of the same name with the host name and the server list in
// separate values. GetWCSHosts reads only the subkeys, so the two forms must be written together.
bool WebConnectorRegistry::SetWCSHosts(const SIArray<WCSHost>& hosts) {
    const SLibString hostsPath = libAscii("WCSHosts");
    WebConnectorRegistry hostsKey = onMachineOf(*this, hostsPath);
    // Removing the old key clears the values and the subkeys alike, so a shorter list leaves no
    // hosts of a longer one.
    if (hostsKey.KeyExists() && (!hostsKey.DeleteKeyRecursive(false) || !hostsKey.DeleteKey()))
        return false;
    for (unsigned i = 0; i < hosts.GetSize(); ++i) {
        const WCSHost host = hosts.GetAt(i);
        const SLibString name = libAscii("WCSHost") + libDecimal(i);
        const SLibString entryPath = joinedPath(hostsPath, name);
        WebConnectorRegistry entryKey = onMachineOf(*this, entryPath);
        if (!entryKey.WriteValue(libAscii("WCSHost"), host.m_hostName)) {
            CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing server name");
            return false;
        }
        const SLibString route = host.m_socksServers.ToSocksURI();
        SLibString text = host.m_hostName;
        if (!route.isEmpty()) {
            text = route;
            text += libAscii("/");
            text += host.m_hostName;
        }
        if (!hostsKey.WriteValue(name, text)) {
            CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing socks uri");
            return false;
        }
        // The entry's path serves as the list subkey, so the servers land under
        // "WCSHosts\WCSHost0\SocksServer".
        if (!RegistrySocksServer_Set(*this, entryPath, host.m_socksServers)) {
            CORVAK_REPORT_MSG("FALSE", "SocksServerRegistry::Set Error writing server name");
            return false;
        }
    }
    return true;
}

// A missing connector key or a missing "WCSHosts" key means no hosts and counts as success. An
// entry without a host name fails the whole read and empties `hosts`, so the caller does not get
// part of the list.
bool WebConnectorRegistry::GetWCSHosts(SIArray<WCSHost>& hosts) {
    hosts.RemoveAll();
    if (!KeyExists())
        return true;
    const SLibString hostsPath = libAscii("WCSHosts");
    WebConnectorRegistry hostsKey = onMachineOf(*this, hostsPath);
    if (!hostsKey.KeyExists())
        return true;
    // Entry names ordered by length, then unit by unit: WCSHost2 before WCSHost10.
    auto byLengthThenUnits = [](const detail::LibText& a, const detail::LibText& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    };
    // Sorting puts the hosts back in the order SetWCSHosts numbered them, whatever order the
    // enumeration uses. A plain text comparison would place WCSHost10 before WCSHost2.
    std::map<detail::LibText, WCSHost, decltype(byLengthThenUnits)> entries(byLengthThenUnits);
    for (Registry::KeyIterator it = hostsKey.EnumSubKeys(); it; ++it) {
        const SLibString name = it.GetKey();
        const SLibString entryPath = joinedPath(hostsPath, name);
        WebConnectorRegistry entryKey = onMachineOf(*this, entryPath);
        WCSHost host;
        host.m_hostName = entryKey.ReadValue(libAscii("WCSHost"));
        if (host.m_hostName.isEmpty()) {
            CORVAK_REPORT_MSG("FALSE", "WebConnectorRegistry::Get Invalid value for host name");
            hosts.RemoveAll();
            return false;
        }
        // A SOCKS list that fails to read keeps the servers read before it (reported there).
        (void)RegistrySocksServer_Get(*this, entryPath, host.m_socksServers);
        entries[detail::textOf(name)] = host;
    }
    for (const auto& [name, host] : entries)
        hosts.Add(host);
    return true;
}

} // namespace CORVAK_NAMESPACE
