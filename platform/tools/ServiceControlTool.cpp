// ServiceControlTool.cpp — zavrel_sc, the command-line control of the service stand-in:
//   zavrel_sc create <name> <display name> <command line>
//   zavrel_sc delete <name>
//   zavrel_sc start <name> [argument ...]
//   zavrel_sc stop <name> | interrogate <name>
//   zavrel_sc query <name>
// It prints the status after each command ("STATE", "ACCEPTED", "CHECKPOINT", "WAIT_HINT",
// "PID"). A failing call prints "error <Windows number>: <text>" on standard error; the exit
// code is 0 on success, 1 on a failing call and 2 for bad usage.
#include <platform/Services.h>
#include <platform/SystemMessages.h>
#include <platform/Utf8.h>

#include <cstdio>
#include <string>
#include <vector>

namespace svc = platform::services;

namespace {

int report(const std::wstring& name, std::uint32_t result) {
    if (result != 0) {
        std::fprintf(stderr, "error %u: %s\n", result, platform::toUtf8(platform::systemMessage(result)).c_str());
        return 1;
    }
    svc::Status status;
    if (svc::queryStatus(name, status) == 0)
        std::printf("STATE %u\nACCEPTED %u\nCHECKPOINT %u\nWAIT_HINT %u\nPID %d\n", status.currentState,
                    status.controlsAccepted, status.checkPoint, status.waitHint, svc::servicePid(name));
    return 0;
}

int usage() {
    std::fprintf(stderr, "usage: zavrel_sc create|delete|start|stop|interrogate|query <name> ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const std::wstring name = platform::fromUtf8(argv[2]);
    svc::Status status;
    if (command == "create" && argc == 5) {
        svc::Config config;
        config.name = name;
        config.displayName = platform::fromUtf8(argv[3]);
        config.commandLine = platform::fromUtf8(argv[4]);
        const std::uint32_t result = svc::createService(config);
        return result == 0 ? 0 : report(name, result);
    }
    if (command == "delete" && argc == 3) {
        const std::uint32_t result = svc::deleteService(name);
        return result == 0 ? 0 : report(name, result);
    }
    if (command == "start") {
        std::vector<std::wstring> arguments;
        for (int i = 3; i < argc; ++i)
            arguments.push_back(platform::fromUtf8(argv[i]));
        return report(name, svc::startService(name, arguments));
    }
    if ((command == "stop" || command == "interrogate") && argc == 3)
        return report(name, svc::controlService(name, command == "stop" ? svc::kControlStop : svc::kControlInterrogate,
                                                status));
    if (command == "query" && argc == 3)
        return report(name, svc::queryStatus(name, status));
    return usage();
}
