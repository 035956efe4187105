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
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <sys/file.h>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    std::vector<int> held;  // closed by the process's end
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--exit=", 0) == 0) exitCode = std::atoi(arg.c_str() + 7);
        if (arg.rfind("--sleep=", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str() + 8)));
        if (arg.rfind("--lock=", 0) == 0) {
            const int fd = open(arg.c_str() + 7, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || flock(fd, LOCK_SH) != 0) return 90;
            held.push_back(fd);
        }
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
    }
    return exitCode;
}
