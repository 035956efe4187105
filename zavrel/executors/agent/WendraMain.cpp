// WendraMain.cpp — the agent program: one action run out of the engine's process; or, with the
// one argument "spawner:3", the engine's spawner of agents, which forks a fresh agent per
// action (AgentStarter.h) that runs exactly as the program started with that action's arguments.
#include "AgentMain.h"
#include "AgentStarter.h"
#include "ConsoleLogger.h"

#include <platform/ChildSpawner.h>
#include <platform/Utf8.h>

#include <csignal>
#include <cstring>
#include <iostream>

namespace {

int runAgent(const std::vector<std::string>& arguments) {
    // A peer that closes the connection must end a send with an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::wstring> args;
    for (const std::string& argument : arguments) args.push_back(platform::fromUtf8(argument));
    // Only warnings and errors of the agent itself are written (its Info lines are not).
    return agentMain(args, std::cin, std::make_shared<ConsoleLogger>(3));
}

}  // namespace

int main(int argc, char** argv) {
    // The spawner runs no action itself: only its forked children do.
    if (argc == 2 && std::strcmp(argv[1], kAgentSpawnerArgument) == 0)
        return platform::serveChildSpawns(platform::kSpawnerControlDescriptor, runAgent);
    return runAgent(std::vector<std::string>(argv, argv + argc));
}
