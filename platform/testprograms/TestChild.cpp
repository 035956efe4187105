// TestChild.cpp — a small program that the tests start as a child process.
//
// It writes what it received to the file named by ZAVREL_TEST_CHILD_OUT, one item a line:
// "argv0:" and its program text, "arg:" and each argument, "sigint:" and "sigterm:" with
// "default" or "ignored", and "fds:" with the number of open descriptors beyond 0, 1 and 2.
// An argument "--exit=N" makes it end with code N; "--sleep=MS" makes it wait first.
// "--lock=PATH" holds the file in use (a shared flock, as platform/FileInUse.h defines "in
// use") until the child ends; "--ready=PATH" creates that file, telling the test that the
// options before it are in effect; "--wait-for=PATH" waits until that file exists (at most a
// minute, so a failed test never leaves the child behind). Options act in their order.
// It stands for the maker's tools too: "--out=TEXT" and "--err=TEXT" write the text to standard
// output or error (escapes: \0 a zero byte, \n a line feed, \\ a backslash, \xHH a byte);
// "--echo-stdin" copies standard input to standard output; "--env-to=PATH" writes its
// environment to that file, one entry a line; "--ignore-sigterm" ignores SIGTERM from then on;
// "--times=N" repeats each later "--out" and "--err" N times; "--write-mb=N" writes N MiB of text lines to standard output. The report ends with "cwd:" and
// the current folder.
// ZAVREL_TEST_CHILD_EXIT_WHEN="TEXT=N" makes it end with code N when one of its arguments is
// TEXT (a tool that answers one of its commands with an error).
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* dispositionOf(int signalNumber) {
    struct sigaction current {};
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_IGN ? "ignored" : current.sa_handler == SIG_DFL ? "default" : "handled";
}

int countExtraDescriptors() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return -1;
    const int own = dirfd(folder);
    while (dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd > 2 && fd != own) ++count;
    }
    closedir(folder);
    return count;
}

std::string unescape(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == '0') bytes += '\0';
        else if (next == 'n') bytes += '\n';
        else if (next == 'x' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else bytes += next;
    }
    return bytes;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void writeMegabytes(int count) {
    std::string line(99, 'x');
    line += '\n';
    std::string block;
    while (block.size() + line.size() <= 1 << 20) block += line;
    block.resize(1 << 20, '\n');
    for (int i = 0; i < count; ++i) writeAll(1, block);
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    int times = 1;
    std::vector<int> held;  // closed by the process's end
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg.rfind("--exit=", 0) == 0) exitCode = std::atoi(arg.c_str() + 7);
        if (arg.rfind("--sleep=", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str() + 8)));
        if (arg.rfind("--lock=", 0) == 0) {
            const int fd = open(arg.c_str() + 7, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || flock(fd, LOCK_SH) != 0) return 90;
            held.push_back(fd);
        }
        if (arg.rfind("--times=", 0) == 0) times = std::atoi(arg.c_str() + 8);
        for (int i = 0; i < times && arg.rfind("--out=", 0) == 0; ++i) writeAll(1, unescape(arg.substr(6)));
        for (int i = 0; i < times && arg.rfind("--err=", 0) == 0; ++i) writeAll(2, unescape(arg.substr(6)));
        if (arg == "--echo-stdin") {
            char buffer[4096];
            for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;) writeAll(1, std::string(buffer, static_cast<std::size_t>(n)));
        }
        if (arg.rfind("--env-to=", 0) == 0) {
            std::ofstream env(arg.substr(9), std::ios::binary);
            for (char** entry = environ; *entry != nullptr; ++entry) env << *entry << '\n';
        }
        if (arg == "--ignore-sigterm") std::signal(SIGTERM, SIG_IGN);
        if (arg.rfind("--write-mb=", 0) == 0) writeMegabytes(std::atoi(arg.c_str() + 11));
        if (arg.rfind("--ready=", 0) == 0) std::ofstream(arg.substr(8)) << "ready\n";
        if (arg.rfind("--wait-for=", 0) == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!std::filesystem::exists(arg.substr(11)) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (const char* outPath = std::getenv("ZAVREL_TEST_CHILD_OUT")) {
        const int descriptors = countExtraDescriptors();
        std::ofstream out(outPath, std::ios::binary | std::ios::app);
        out << "argv0:" << argv[0] << '\n';
        for (int i = 1; i < argc; ++i) out << "arg:" << argv[i] << '\n';
        out << "sigint:" << dispositionOf(SIGINT) << '\n';
        out << "sigterm:" << dispositionOf(SIGTERM) << '\n';
        out << "fds:" << descriptors << '\n';
        out << "cwd:" << std::filesystem::current_path().string() << '\n';
    }
    if (const char* rule = std::getenv("ZAVREL_TEST_CHILD_EXIT_WHEN")) {
        const std::string text = rule;
        const std::size_t equals = text.rfind('=');
        if (equals != std::string::npos)
            for (int i = 1; i < argc; ++i)
                if (text.compare(0, equals, argv[i]) == 0) exitCode = std::atoi(text.c_str() + equals + 1);
    }
    return exitCode;
}
