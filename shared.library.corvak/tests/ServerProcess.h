// ServerProcess.h — a real server program for the network client tests (a mail, FTP or SSH
// server on loopback): started with its standard input and output on pipes, it announces what
// the test needs on its output ("PORT 12345") and runs until its input closes or the object
// ends (then it is asked to stop, and killed after a few seconds).
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace corvaktest {

// The system's Python with the Debian server packages (not a user's own interpreter).
inline const char* const kSystemPython = "/usr/bin/python3";

// Sets the server port of an FTP or SFTP client (SetPortW in the 16-bit build, SetPortA in the
// 8-bit one).
template <class Client>
bool setServerPort(Client& client, int port) {
#if defined(CORVAK_WIDE_UNITS)
    return client.SetPortW(port);
#else
    return client.SetPortA(port);
#endif
}

inline std::filesystem::path testScript(const char* name) { return std::filesystem::path(CORVAK_TEST_SCRIPT_DIR) / name; }

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> argv) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return m_pid > 0; }

    // One line of the server's output (without its line feed); empty after timeoutMs or at its end.
    std::string readLine(int timeoutMs = 15000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t lf = m_buffer.find('\n');
            if (lf != std::string::npos) {
                std::string line = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
                return {};
            char b[512];
            const ssize_t n = ::read(m_out, b, sizeof b);
            if (n <= 0)
                return {};
            m_buffer.append(b, static_cast<std::size_t>(n));
        }
    }
    // The value after "KEY " of the next line that begins so; empty when none comes.
    std::string announced(const std::string& key) {
        for (;;) {
            const std::string line = readLine();
            if (line.empty())
                return {};
            if (line.rfind(key + " ", 0) == 0)
                return line.substr(key.size() + 1);
        }
    }

    void stop() {
        if (m_in >= 0)
            ::close(m_in);
        m_in = -1;
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 50 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (::waitpid(m_pid, &status, WNOHANG) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
            }
        }
        m_pid = -1;
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

} // namespace corvaktest
