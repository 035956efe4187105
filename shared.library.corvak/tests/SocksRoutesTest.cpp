// SOCKS server records and their route text, the SOCKS and web connector lists in the machine
// database of a temporary system root, the route text helpers and the integer-cast exceptions.
#include "CorvakTestSupport.h"

#include <corvak/IntCast.h>
#include <corvak/SocksHelpers.h>
#include <registrykeys/SocksServerRegistry.h>
#include <registrykeys/WebConnectorRegistry.h>

#include "HostText.h"

#include <platform/Registry.h>

#include "TempSystemRoot.h"

#include <functional>
#include <string>

using namespace corvaktest;
namespace reg = platform::registry;

namespace {

const std::wstring kTransport = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Transport";
const std::wstring kWebConnector = L"Software\\Quenex Vormil\\Suite Yarvel 4.0\\Web Connector";

// Credentials are stored even when auth is false, so that a test can build records whose
// credentials must be ignored.
Registry_SocksServer server(int version, const char* host, int port, bool auth = false, const char* user = "",
                            const char* password = "") {
    Registry_SocksServer s;
    s.m_version = version;
    s.m_host = lib(host);
    s.m_port = port;
    s.m_useAuthentication = auth;
    s.m_userName = lib(user);
    s.m_password = lib(password);
    return s;
}

Registry_SocksServers list(std::initializer_list<Registry_SocksServer> servers) {
    Registry_SocksServers out;
    for (const auto& s : servers)
        out.Add(s);
    return out;
}

// Numbers are turned into decimal text, so a check works for both value types: a DWORD 1080 and
// the string "1080" read alike. The marker keeps a missing value apart from an empty one.
std::wstring text(const std::wstring& path, const std::wstring& name) {
    reg::Value v;
    if (reg::readValue(reg::Hive::LocalMachine, path, name, v) != 0)
        return L"<missing>";
    return v.type == reg::ValueType::DWord ? std::to_wstring(v.number) : v.text;
}
bool keyThere(const std::wstring& path) { return reg::openKey(reg::Hive::LocalMachine, path) == 0; }
// Relies on writeValue creating the missing keys of the path. The ASSERT needs a function
// returning void, and its failure leaves only this helper, not the calling test.
void put(const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    reg::Value v;
    v.type = reg::ValueType::String;
    v.text = value;
    ASSERT_EQ(reg::writeValue(reg::Hive::LocalMachine, path, name, v), 0u);
}

// GoogleTest builds a new fixture for each test, so every test gets its own system root and sees
// no keys of another. The root has to live as long as the test uses the registry.
class SocksRegistryTest : public ::testing::Test {
protected:
    testsupport::TempSystemRoot root;
};

} // namespace

TEST(SocksRecordTest, VerifyAndRouteText) {
    AssertCapture reports;
    Registry_SocksServer fresh;
    EXPECT_EQ(fresh.m_version, 0);
    EXPECT_EQ(fresh.m_port, 1080);
    // A new record has a usable port but version 0 and no host, so it must be filled before it
    // verifies.
    EXPECT_FALSE(fresh.Verify());
    EXPECT_TRUE(server(5, "h", 1080).Verify());
    EXPECT_TRUE(server(4, "h", 65535).Verify());
    EXPECT_TRUE(reports.reports().empty());

    for (int port : {0, 65536}) {
        SCOPED_TRACE(port);
        // A new capture for each pass holds only that pass's reports, so the report for port 0
        // cannot satisfy the check for 65536.
        AssertCapture outOfRange;
        EXPECT_FALSE(server(5, "h", port).Verify());
        EXPECT_TRUE(outOfRange.reported("0", "Registry_SocksServer::Verify: Is out of range"));
    }
    // 256 is one more than SOCKS 5 can carry, as its user name and password lengths are single
    // bytes with a maximum of 255.
    const std::string longName(256, 'u');
    AssertCapture credentials;
    EXPECT_FALSE(server(5, "h", 1080, true, longName.c_str(), "p").Verify());
    EXPECT_FALSE(server(3, "h", 1080).Verify());
    EXPECT_FALSE(server(5, "", 1080).Verify());
    // A bad name length, version or host makes Verify return false silently; only the port range
    // raises a report.
    EXPECT_TRUE(credentials.reports().empty());

    // Servers are joined by "&", each as version, ";", then host and port. Credentials appear only
    // for version 5 with authentication on; version 4 drops them even when the flag is set.
    const struct {
        const char* name;
        Registry_SocksServers servers;
        const char* uri;
    } cases[] = {
        {"empty", list({}), ""},
        {"one v4", list({server(4, "h", 1080)}), "socks://4;h:1080"},
        {"two", list({server(4, "proxy", 1080), server(5, "gate", 1081)}), "socks://4;proxy:1080&5;gate:1081"},
        {"v4 ignores credentials", list({server(4, "h", 1, true, "u", "p")}), "socks://4;h:1"},
        {"v5 credentials", list({server(5, "h", 2, true, "u", "p")}), "socks://5;u:p@h:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(narrow(c.servers.ToSocksURI()), c.uri);
    }
    AssertCapture badVersion;
    // One bad record empties the whole text. A route with just the valid first server would
    // silently skip a hop.
    EXPECT_EQ(narrow(list({server(4, "a", 1), server(3, "b", 2)}).ToSocksURI()), "");
    EXPECT_TRUE(badVersion.reported("0"));
}

TEST_F(SocksRegistryTest, ListsAreReplacedAndReadBack) {
    // An older, longer list leaves nothing behind.
    put(kTransport + L"\\SocksServer\\SocksServer2", L"ServerName", L"stale");
    const Registry_SocksServers servers = list({server(4, "proxy", 1080), server(5, "gate", 1081, true, "u", "pw")});
    SocksServerRegistry key;
    // Set replaces the list as a whole: with two servers written, items 0 and 1 exist and the
    // older item 2 must be gone.
    ASSERT_TRUE(key.Set(servers));
    EXPECT_FALSE(keyThere(kTransport + L"\\SocksServer\\SocksServer2"));
    const std::wstring first = kTransport + L"\\SocksServer\\SocksServer0";
    EXPECT_EQ(text(first, L"ServerName"), L"proxy");
    EXPECT_EQ(text(first, L"ServerPort"), L"1080");
    EXPECT_EQ(text(first, L"Version"), L"4");
    EXPECT_EQ(text(first, L"Authentication"), L"false");
    // Without authentication no user name is written at all, which differs from writing an empty
    // one.
    EXPECT_EQ(text(first, L"UserName"), L"<missing>");
    EXPECT_EQ(text(kTransport + L"\\SocksServer\\SocksServer1", L"Password"), L"pw");

    Registry_SocksServers back;
    ASSERT_TRUE(key.Get(back));
    ASSERT_EQ(back.GetSize(), 2u);
    EXPECT_TRUE(back[0] == servers[0]);
    EXPECT_TRUE(back[1] == servers[1]);

    // A key built with a subkey still keeps its own list under Transport\SocksServer.
    SocksServerRegistry withSubkey(lib("Other"));
    ASSERT_TRUE(withSubkey.Get(back));
    EXPECT_EQ(back.GetSize(), 2u);

    // An empty list removes the SocksServer key itself. Reading then finds no key, which counts as
    // success with no servers, and the two entries still in back are cleared.
    ASSERT_TRUE(key.Set(list({})));
    EXPECT_FALSE(keyThere(kTransport + L"\\SocksServer"));
    ASSERT_TRUE(key.Get(back));
    EXPECT_EQ(back.GetSize(), 0u);

    AssertCapture reports;
    // Version 3 is not supported, so Set refuses the list and reports it rather than storing a
    // server that cannot be used.
    EXPECT_FALSE(key.Set(list({server(3, "x", 1)})));
    EXPECT_TRUE(reports.reported("FALSE", "SocksServerRegistry::Set Invalid sock server"));
}

TEST_F(SocksRegistryTest, ReadingStoredValues) {
    // The item name ends in no number, yet the read finds it, so items are found by listing the
    // subkeys and not by counting up from 0.
    const std::wstring item = kTransport + L"\\SocksServer\\SocksServerX";
    // The stored flag is compared without regard to case, but a word other than true or false
    // fails the read instead of counting as false.
    const struct {
        const char* name;
        const wchar_t* authentication;
        bool ok;
        const char* report;
    } cases[] = {
        {"TRUE in capitals", L"TRUE", true, nullptr},
        {"yes", L"yes", false, "SocksServerRegistry::Get Unknown value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)reg::deleteKey(reg::Hive::LocalMachine, item);
        // The item was deleted just before, so each pass starts from these two values alone; the
        // first pass has nothing to delete, which is why that result is ignored.
        put(item, L"ServerName", L"h");
        put(item, L"Authentication", c.authentication);
        AssertCapture reports;
        Registry_SocksServers back;
        EXPECT_EQ(SocksServerRegistry().Get(back), c.ok);
        if (c.ok) {
            // No port and no version stored: both read as 0, without a report.
            ASSERT_EQ(back.GetSize(), 1u);
            EXPECT_EQ(back[0].m_port, 0);
            EXPECT_EQ(back[0].m_version, 0);
            EXPECT_TRUE(back[0].m_useAuthentication);
            EXPECT_TRUE(reports.reports().empty());
        } else {
            EXPECT_TRUE(reports.reported("FALSE", c.report));
        }
    }
    // Without authentication the stored credentials of an earlier write stay and are ignored.
    SocksServerRegistry key;
    ASSERT_TRUE(key.Set(list({server(5, "h", 1, true, "u", "secret")})));
    ASSERT_TRUE(key.Set(list({server(5, "h", 1)})));
    Registry_SocksServers back;
    ASSERT_TRUE(key.Get(back));
    EXPECT_TRUE(back[0].m_userName.isEmpty());
}

TEST_F(SocksRegistryTest, WebConnectorHostsKeepTheirWritingOrder) {
    SIArray<WebConnectorRegistry::WCSHost> hosts;
    WebConnectorRegistry::WCSHost a;
    a.m_hostName = lib("A");
    WebConnectorRegistry::WCSHost b;
    b.m_hostName = lib("B");
    b.m_socksServers = list({server(4, "p", 1080)});
    hosts.Add(a);
    hosts.Add(b);
    // Twelve entries bring in two-digit numbers. In plain text order WCSHost10 and WCSHost11 come
    // before WCSHost2, so a read that followed name order would mix up the list.
    for (int i = 2; i < 12; ++i) {
        WebConnectorRegistry::WCSHost h;
        h.m_hostName = lib(("host" + std::to_string(i)).c_str());
        hosts.Add(h);
    }
    WebConnectorRegistry key;
    ASSERT_TRUE(key.SetWCSHosts(hosts));
    const std::wstring hostsKey = kWebConnector + L"\\WCSHosts";
    EXPECT_EQ(text(hostsKey, L"WCSHost0"), L"A");
    // Each host is stored twice: the value under WCSHosts holds the full route text, while the
    // host's own subkey holds the bare name and, if there are any, its SOCKS servers.
    EXPECT_EQ(text(hostsKey, L"WCSHost1"), L"socks://4;p:1080/B");
    EXPECT_EQ(text(hostsKey + L"\\WCSHost1", L"WCSHost"), L"B");
    // Host A has no SOCKS servers, so no empty SocksServer key may be left under it.
    EXPECT_FALSE(keyThere(hostsKey + L"\\WCSHost0\\SocksServer"));
    EXPECT_EQ(text(hostsKey + L"\\WCSHost1\\SocksServer\\SocksServer0", L"ServerName"), L"p");

    SIArray<WebConnectorRegistry::WCSHost> back;
    ASSERT_TRUE(key.GetWCSHosts(back));
    ASSERT_EQ(back.GetSize(), 12u);
    // Names show the order, and the server counts show that a route stays with its own host: only
    // entry 1 has one.
    for (unsigned i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(narrow(back[i].m_hostName), narrow(hosts[i].m_hostName));
        EXPECT_EQ(back[i].m_socksServers.GetSize(), hosts[i].m_socksServers.GetSize());
    }

    // An entry without its host name fails the whole read.
    ASSERT_EQ(reg::deleteValue(reg::Hive::LocalMachine, hostsKey + L"\\WCSHost3", L"WCSHost"), 0u);
    AssertCapture reports;
    EXPECT_FALSE(key.GetWCSHosts(back));
    // back held twelve hosts before this call. A failed read must hand out neither those nor the
    // three entries that precede the damaged one.
    EXPECT_EQ(back.GetSize(), 0u);
    EXPECT_TRUE(reports.reported("FALSE", "WebConnectorRegistry::Get Invalid value for host name"));

    // An entry whose SOCKS server is invalid fails after its name and route were written.
    SIArray<WebConnectorRegistry::WCSHost> bad;
    WebConnectorRegistry::WCSHost c;
    c.m_hostName = lib("C");
    // Port 0 is outside 1 to 65535, so this server fails its verification.
    c.m_socksServers = list({server(4, "q", 0)});
    bad.Add(c);
    EXPECT_FALSE(key.SetWCSHosts(bad));
    // SetWCSHosts does not roll back: after a false result the old list is already replaced, here
    // A by C, and the new one is incomplete. Callers cannot count on the former hosts still being
    // there.
    EXPECT_EQ(text(hostsKey + L"\\WCSHost0", L"WCSHost"), L"C");

    ASSERT_TRUE(key.SetWCSHosts({}));
    EXPECT_FALSE(keyThere(hostsKey));
    ASSERT_TRUE(key.GetWCSHosts(back));
    EXPECT_EQ(back.GetSize(), 0u);
    // A key that was never written reads as an empty list, so callers need no check for its
    // existence.
    ASSERT_TRUE(WebConnectorRegistry(lib("absent")).GetWCSHosts(back));
}

TEST(SocksHelpersTest, RouteTexts) {
    // Without a route the target stands alone, with no leading slash, so the result is again a
    // plain host text.
    EXPECT_EQ(narrow(SocksHelpers::MakeURI(lib(""), lib("srv"))), "srv");
    EXPECT_EQ(narrow(SocksHelpers::MakeURI(lib("socks://4;proxy:1080"), lib("srv:6400"))),
              "socks://4;proxy:1080/srv:6400");
    // The split is at the first slash after the scheme. Without one the whole text is route and
    // the target is empty; without the scheme it is all target. The scheme is matched in either
    // case but returned as written.
    const struct {
        const char* uri;
        const char* prefix;
        const char* target;
    } splits[] = {
        {"socks://4;proxy:1080/srv:6400", "socks://4;proxy:1080", "srv:6400"},
        {"SOCKS://4;proxy:1080/srv", "SOCKS://4;proxy:1080", "srv"},
        {"socks://4;proxy:1080", "socks://4;proxy:1080", ""},
        {"srv:6400", "", "srv:6400"},
    };
    for (const auto& c : splits) {
        SCOPED_TRACE(c.uri);
        // Both outputs start as "x", so a side that should be empty must really be cleared.
        SLibString prefix = lib("x");
        SLibString target = lib("x");
        SocksHelpers::SplitURI(lib(c.uri), prefix, target);
        EXPECT_EQ(narrow(prefix), c.prefix);
        EXPECT_EQ(narrow(target), c.target);
    }
    // Lists in the registry separate their items by ";", so the one inside a route is stored as
    // "#" and turned back on reading. Text without either sign passes unchanged.
    EXPECT_EQ(narrow(SocksHelpers::QuoteForRegistry(lib("socks://4;p:1/t"))), "socks://4#p:1/t");
    EXPECT_EQ(narrow(SocksHelpers::UnquoteForRegistry(lib("socks://4#p:1/t"))), "socks://4;p:1/t");
    EXPECT_EQ(narrow(SocksHelpers::QuoteForRegistry(lib("socks://4"))), "socks://4");
    EXPECT_EQ(narrow(SocksHelpers::UnquoteForRegistry(lib("socks://4"))), "socks://4");

    // Only the target is lowered, since a route may hold case-sensitive credentials. A list with a
    // route comes back with a ";" after every item, a plain list without a final one.
    const struct {
        const char* list;
        const char* lowered;
    } lists[] = {
        {"SRV1;SRV2", "srv1;srv2"},
        {"socks://4#P:1/SRV1;SRV2", "socks://4#P:1/srv1;srv2;"},
        // Only the first ";" of a route is protected: a second one splits the item.
        {"socks://4#P:1&5;Q:2/SRV", "socks://4#P:1&5/;q:2/srv;"},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(narrow(SocksHelpers::CMSListToLower(lib(c.list))), c.lowered);
    }
}

TEST(IntCastTest, FitsOrThrowsTheTypedException) {
    // 2147483647 is the largest int and must still pass; the next value up is the first to throw.
    EXPECT_EQ(int_cast<int>(2147483647u), 2147483647);
    EXPECT_EQ(int_cast<unsigned>(5), 5u);
    try {
        (void)int_cast<int>(2147483648u);
        FAIL() << "no exception";
    } catch (const PositiveOverflowException& e) {
        // A copy rethrown keeps every field.
        try {
            // Throwing the base type cuts the object down to IntCastException, so the kind, value,
            // type names and message must all be kept there to survive.
            throw IntCastException(e);
        } catch (const IntCastException& copy) {
            EXPECT_EQ(copy.kind(), 1);
            EXPECT_EQ(copy.value(), 2147483648u);
            EXPECT_STREQ(copy.sourceType(), "unsigned int");
            EXPECT_STREQ(copy.targetType(), "int");
            EXPECT_STREQ(copy.what(), "int_cast error: positive overflow");
        }
    }
    const struct {
        const char* name;
        // Each cast has its own pair of types, so the rows hold them as callables and share one
        // set of checks.
        std::function<void()> cast;
        uint64_t value;
        const char* source;
    } negatives[] = {
        {"int", [] { (void)int_cast<unsigned>(-1); }, ~uint64_t(0), "int"},
        {"short", [] { (void)int_cast<unsigned short>(short(-2)); }, ~uint64_t(0) - 1, "short"},
        {"int64 into 32 bits", [] { (void)int_cast<unsigned>(int64_t(-1)); }, ~uint64_t(0), nullptr},
    };
    // The value is the negative number extended to 64 bits: -1 gives 2^64 - 1 and the short -2
    // gives 2^64 - 2. A negative source is reported as such, even when it is also wider than the
    // target.
    for (const auto& c : negatives) {
        SCOPED_TRACE(c.name);
        try {
            c.cast();
            ADD_FAILURE() << "no exception";
        } catch (const UnsignedNegativeException& e) {
            EXPECT_EQ(e.kind(), 3);
            EXPECT_EQ(e.value(), c.value);
            // The int64 row gives no source name, because int64_t is long on some platforms and
            // long long on others.
            if (c.source != nullptr) {
                EXPECT_STREQ(e.sourceType(), c.source);
            }
            EXPECT_STREQ(e.what(), "int cast error: storing negative in unsigned data type");
        }
    }
    // 2^33 is 8589934592, above the 32-bit maximum of 4294967295; being positive, it is an
    // overflow and not a sign error.
    EXPECT_THROW((void)int_cast<unsigned>(int64_t(1) << 33), PositiveOverflowException);
    // The comparison is exact, so the space at the end belongs to the message.
    EXPECT_STREQ(NegativeOverflowException(0, "a", "b").what(), "int_cast error: negative overflow ");
}
