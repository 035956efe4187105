// LoopbackServer.h — the peer of the network benchmarks: a listener on 127.0.0.1 whose thread
// serves one connection at a time with serve(fd), until the object ends. SIGPIPE is ignored,
// so a client that goes away makes the peer's writes fail instead of ending the program.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace benchsupport {

class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(int)> serve) : m_serve(std::move(serve)) {
        std::signal(SIGPIPE, SIG_IGN);
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(m_fd, 16);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    continue;
                m_serve(c);
                ::close(c);
            }
        });
    }
    ~LoopbackServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    unsigned short port() const { return m_port; }

private:
    std::function<void(int)> m_serve;
    int m_fd = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace benchsupport
