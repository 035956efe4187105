// TestChild.cpp — a small program that the tests start as a child process.
//
// It writes what it received to the file named by ZAVREL_TEST_CHILD_OUT, one item a line:
// "argv0:" and its program text, "arg:" and each argument, "sigint:" and "sigterm:" with
// "default" or "ignored", and "fds:" with the number of open descriptors beyond 0, 1 and 2.
// An argument "--exit=N" makes it end with code N; "--sleep=MS" makes it wait first.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--exit=", 0) == 0) exitCode = std::atoi(arg.c_str() + 7);
        if (arg.rfind("--sleep=", 0) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str() + 8)));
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
