// HeldPort.h — test support: a TCP port of the loopback address that the test holds (bound and
// listening) for its lifetime, and a port that was free a moment ago. Header only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testsupport {

/// A listening IPv4 loopback socket on a port the system chose.
class HeldPort {
public:
    HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { close(fd_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int number() const { return port_; }
    std::wstring text() const { return std::to_wstring(port_); }

private:
    int fd_;
    int port_ = 0;
};

/// A port that was free a moment ago: the system chose it and the socket was closed again.
inline std::wstring FreePort() {
    const HeldPort gone;
    return gone.text();
}

}  // namespace testsupport
