// WendraMain.cpp — the agent program: one action run out of the engine's process.
#include "AgentMain.h"
#include "ConsoleLogger.h"

#include <platform/Utf8.h>

#include <csignal>
#include <iostream>

int main(int argc, char** argv) {
    // A peer that closes the connection must end a send with an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::wstring> args;
    for (int i = 0; i < argc; ++i) args.push_back(platform::fromUtf8(argv[i]));
    // Only warnings and errors of the agent itself are written (its Info lines are not).
    return agentMain(args, std::cin, std::make_shared<ConsoleLogger>(3));
}
