// CSISocket.h — the socket layer: start-up, thin socket calls, IPv4 and IPv6 address records,
// resolution in a fixed address order, host:port texts, connections with retries and parallel
// probes, and the texts of resolver errors.
//
// Error contract: nothing here throws except isReadable/isWriteable (IntCastException for a
// handle that does not fit select's int). Calls report by result: socket calls -1 with the
// thread's last socket error (getLastError, Windows numbers), resolvers their error code
// (11001 not found, 11002 try again, 11003 failure, 8 no memory), the rest false or -1.
//
// Address families are the Windows numbers: 2 (IPv4) and 23 (IPv6); records are the host's
// sockaddr records (16, 28 or 128 bytes) and getFamily/setFamily translate. Ports are unsigned
// 1-65535 throughout. The resolved-address order: the first non-loopback IPv4 address, the first
// non-loopback IPv6 address, the other non-loopback IPv4 and IPv6 addresses; only when there is
// no other address, the IPv4 and then the IPv6 loopback addresses.
#pragma once

#include <corvak/SIArray.h>
#include <corvak/SISet.h>
#include <corvak/SStringClasses.h>

#include <list>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>

namespace CORVAK_NAMESPACE {

class CORVAK_API CSISocket {
public:
    static constexpr unsigned int kInvalidSocket = 0xFFFFFFFFu;
    static constexpr int kSocketError = -1;

    struct CORVAK_API Address {
        SAnsiString host;
        int port = 0;
        int family = 0;
    };

    class CORVAK_API ServerToPing {
    public:
        explicit ServerToPing(const std::list<Address>& addresses);
        explicit ServerToPing(const Address& address);
        SLibString getHost() const;
        SAnsiString getAnsiHost() const { return m_host; }
        int getPort() const { return m_port; }
        int getFamily() const { return m_family; }
        const std::list<Address>& getAddresses() const { return m_addresses; }
        void setPingedAddress(const Address& address);

        bool m_reachable = false;  // the result of ping

    private:
        std::list<Address> m_addresses;
        SAnsiString m_host;
        int m_port = 0;
        int m_family = 0;
    };

    enum _splitNamePort_RC { splitOK = 0, splitBadPort = 1, splitBadBrackets = 2 };

    // ---- start-up and plain socket calls ----
    // One start-up of the socket interface for the caller.
    static bool initialize();
    // Ends the caller's own start-up only; the starts of other users of the process stay.
    static void uninitialize();
    static bool haveStack(unsigned short family);
    // A socket that child processes do not inherit; kInvalidSocket on failure.
    static unsigned int socket(int family, int type, int protocol);
    // accept, repeated while interrupted; the new socket is not inherited.
    static unsigned int accept(unsigned int s, sockaddr* addr, int* len);
    static int bind(unsigned int s, const sockaddr* addr, int len);
    static int listen(unsigned int s, int backlog);
    static int connect(unsigned int s, const sockaddr* addr, int len);
    static int recv(unsigned int s, char* buffer, int len, int flags);
    static int send(unsigned int s, const char* buffer, int len, int flags);
    static int shutdown(unsigned int s, int how);
    static int getsockname(unsigned int s, sockaddr* addr, int* len);
    static int close(unsigned int s);
    static int getLastError();
    // value 0 or less does nothing and returns 0; otherwise the receive time-out in
    // milliseconds (the unit the Windows interface gives it).
    static int setTimeout(unsigned int s, int value);

    // ---- address records ----
    static void setAny(sockaddr& addr);
    static int getSize(const sockaddr& addr);
    static void setFamily(sockaddr& addr, unsigned short family);
    static int getFamily(const sockaddr& addr);
    static void setPort(sockaddr& addr, unsigned short port);
    static unsigned short getPort(const sockaddr& addr);
    static bool isLoopback(const sockaddr& addr);
    static SLibString getipstring(const sockaddr& addr);
    static SLibString appendPort(const SLibString& host, int port);
    static SLibString appendPort(const SLibString& host, const SLibString& port);

    // ---- readiness: 1 ready, 0 timed out, -1 error; -1 seconds waits for ever ----
    static int isReadable(unsigned int s, long seconds);
    static int isWriteable(unsigned int s, long seconds, long microseconds);
    static int isWriteableMS(unsigned int s, long ms);

    // ---- resolution ----
    // Every address of name (both families) in the resolved-address order. 0, the resolver's
    // error, or 8 when there is no address.
    static int gethostsbyname(const SAnsiString& name, std::unique_ptr<sockaddr_storage[]>& list, unsigned int& count);
    // The n-th address for family (0 both) in the resolved-address order.
    static bool gethostbyname(const SLibString& name, unsigned short family, sockaddr& addr, unsigned short n);
    static bool gethostbyname(const SLibString& name, unsigned short family, sockaddr_storage& addr, unsigned short n);
    // IPv4 addresses in host byte order.
    static bool gethostbyname(const SLibString& name, unsigned long& addr, unsigned short n);
    static bool gethostbyname(const SLibString& name, SIArray<unsigned long>& addrs);
    static bool gethostbyname(const SLibString& name, SLibString& canonical);
    // The local host's canonical name: 0, -1 (no host name) or the resolver's error.
    static int gethostbyname(SLibString& name);
    static bool getcanonicalname(const SLibString& name, SLibString& canonical);
    static bool getipaddresses(const SLibString& name, unsigned long family, SIArray<SLibString>& out);
    static bool getipaddresses(const SLibString& name, SIArray<SLibString>& out);
    static bool getnthipstring(unsigned short n, SLibString& out);
    static bool getnthipnumeric(unsigned short n, unsigned long& addr);
    static int gethostbyaddr(unsigned long addr, SLibString& name);
    // The official name and aliases; true only when there is at least one alias.
    static bool gethostnames(const SLibString& name, SISet<SLibString>& names);
    static bool gethostnames(SISet<SLibString>& names);
    static short getportbyname(const char* service, short defaultPort);

    // ---- text tests ----
    static bool isNumericIPv4(const SLibString& text);
    static bool isNumericIPv6(const SLibString& text);
    static bool isNumericAddress(const SLibString& text);
#if defined(CORVAK_WIDE_UNITS)
    static bool isNumericIPv4(const SAnsiString& text);
    static bool isNumericIPv6(const SAnsiString& text);
    static bool isNumericAddress(const SAnsiString& text);
#endif
    static bool isValidIPAddrString(const SLibString& text, unsigned long* addr);
    static bool isValidIPAddrString(const SLibString& text);
    static bool isLoopbackIPv4(const SLibString& text);
    static bool isLoopbackIPv6(const SLibString& text);
    static bool splitNamePort(const SLibString& text, SLibString& host, int& port);
    // A "socks://" route in front is dropped; port -1 when the text has none.
    static _splitNamePort_RC splitNamePortDetailed(const SLibString& text, SLibString& host, int& port);
    static bool matchhosts(const SLibString& a, const SLibString& b, int defaultPort, bool* sameShortName);

    // ---- connections ----
    // Tries every address in order; 0 with the connected socket, else the last socket error.
    static int connectMulti(const SLibString& name, unsigned short port, unsigned int& s, unsigned short& family);
    static int connectMulti(const SLibString& name, unsigned short port, unsigned int& s);
    static int connectEx(unsigned int s, const SLibString& name, unsigned short port);
    static int connectEx(unsigned int s, const SLibString& name, unsigned short port, unsigned short family);
    // Retries a refused connection once a second; maxRetries -1 retries for ever.
    static bool connectNonBlocking(unsigned int s, sockaddr* addr, int len, short waitSeconds, short maxRetries);
    // Whether a bind to the port (1-65535) fails on IPv4, then IPv6.
    static bool is_port_in_use(const char* service, unsigned short port);
    static bool is_port_in_use(bool alsoIPv6, const char* service, unsigned short port);
    // Probes every server at once within seconds in all; sets each server's m_reachable.
    static void ping(std::list<ServerToPing>& servers, short seconds);

    // ---- errors ----
    static SLibString getErrorStr(int code);
    static SLibString getLastErrorStr();
};

} // namespace CORVAK_NAMESPACE
