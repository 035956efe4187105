// HeldPort.h — test support: a TCP port of the loopback address that the test holds (bound and
// listening) for its lifetime, and a port that was free a moment ago. Header only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>

namespace testsupport {

/// A listening IPv4 loopback socket. The port is drawn below the system's range of ephemeral
/// ports (where outgoing connections of parallel tests take their local ports), and the port
/// above it was free when it was drawn, so a search that goes upwards from the held port finds
/// the next one free. When no such pair turns up, the system chooses the port.
class HeldPort {
public:
    HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        std::mt19937 draw(std::random_device{}());
        std::uniform_int_distribution<int> below(20000, 31999);
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int candidate = below(draw);
            if (bindTo(fd_, candidate) && freeNow(candidate + 1)) break;
            close(fd_);
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
        }
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        if (ntohs(address.sin_port) == 0) bindTo(fd_, 0);
        listen(fd_, 1);
        length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { close(fd_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    int number() const { return port_; }
    std::wstring text() const { return std::to_wstring(port_); }

private:
    static bool bindTo(int fd, int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<unsigned short>(port));
        return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    static bool freeNow(int port) {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        const bool free = bindTo(probe, port);
        close(probe);
        return free;
    }

    int fd_;
    int port_ = 0;
};

/// A port that was free a moment ago: the system chose it and the socket was closed again.
inline std::wstring FreePort() {
    const HeldPort gone;
    return gone.text();
}

}  // namespace testsupport
