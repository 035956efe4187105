// EchoChild.cpp — a small program that the process tests start: it writes "arg:" and each of
// its arguments, one a line, to standard output, so a test sees exactly what it received.
// "--exit=N" makes it end with code N, "--sleep=MS" makes it wait first, "--lines=N" writes N
// further lines of 100 characters each ("line " and the number, padded with dots).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    int exitCode = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--exit=", 0) == 0) {
            exitCode = std::atoi(arg.c_str() + 7);
        } else if (arg.rfind("--sleep=", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str() + 8)));
        } else if (arg.rfind("--lines=", 0) == 0) {
            const int lines = std::atoi(arg.c_str() + 8);
            for (int n = 0; n < lines; ++n) {
                std::string line = "line " + std::to_string(n);
                line.resize(99, '.');
                std::printf("%s\n", line.c_str());
            }
        } else {
            std::printf("arg:%s\n", arg.c_str());
        }
    }
    return exitCode;
}
