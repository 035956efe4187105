// PortCheck.cpp — the bind test of `Dazzik` over the host's sockets.
//
// Only a loopback address is ever bound: the resolver is asked with no host name and without
// the passive flag. Every address it answers is tried, so a port that another program holds on
// either family (127.0.0.1 or ::1) counts as taken.
#include <zavrel/tools/dazzik/PortCheck.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>

namespace dazzik {

int ParsePort(std::string_view text) noexcept {
    // The value as atoi reads it: blanks, an optional sign, the leading digits.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > 65535) break;  // out of range whatever follows
    }
    if (negative) value = -value;
    if (value < 1 || value > 65535) return 0;
    // Then the whole text must be digits: "+80", " 80" and "8o" are refused here.
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    return static_cast<int>(value);
}

namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int CheckPort(std::string_view portText) noexcept {
    const std::string service(portText);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* raw = nullptr;
    if (getaddrinfo(nullptr, service.c_str(), &hints, &raw) != 0 || raw == nullptr) return kLookupFailed;
    const std::unique_ptr<addrinfo, AddressListDeleter> list(raw);

    bool anySocket = false;
    for (const addrinfo* address = list.get(); address != nullptr; address = address->ai_next) {
        Descriptor socket{::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol)};
        if (socket.fd < 0) continue;  // a family this host does not offer
        anySocket = true;
        if (bind(socket.fd, address->ai_addr, address->ai_addrlen) != 0) return kBindFailed;
    }
    return anySocket ? kPortFree : kNoSocket;
}

int Run(int argc, const char* const* argv, std::ostream& out) noexcept {
    if (argc < 2) {
        out << "usage:\n  Dazzik portNumber\n\n";
        out.flush();
        return kUsage;
    }
    const std::string_view portText = argv[1];
    if (ParsePort(portText) == 0) return kBadPort;
    return CheckPort(portText);
}

}  // namespace dazzik
