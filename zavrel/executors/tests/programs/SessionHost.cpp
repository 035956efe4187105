// SessionHost.cpp — an engine stand-in for the tests of an agent session's lifetime. It runs
// actions out of process through GetKelvash, in the engine folder C:\Zavrel\ of the system
// root it inherits: first "ReportProcess", after which it writes "agent <process id>" on its
// standard output; then, as its first argument says:
//   "exit"  returns from main, so the process ends normally;
//   "idle"  waits to be killed, its agent waiting for the next request;
//   "hang"  runs "Hang" with the marker file named by its second argument (a host path), an
//           action that never ends, and is killed in it.
#include "ExecutorTestSupport.h"

#include <zavrel/executors/Kelvash.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const auto executor = GetKelvash(L"");
    const std::wstring actions = executortest::EngineFolder::kAgentActions;

    auto report = std::make_shared<executortest::RecordingContext>();
    report->arguments[L"$zavrel$folder"] = executortest::EngineFolder::kEngineFolder;
    if (executor->ExecuteAction(report, executortest::actionData(actions, L"ReportProcess")) != 0) return 3;
    const std::wstring agent = report->property(L"Process");
    std::printf("agent %s\n", std::string(agent.begin(), agent.end()).c_str());
    std::fflush(stdout);

    if (mode == "exit") return 0;
    if (mode == "hang" && argc > 2) {
        auto hang = std::make_shared<executortest::RecordingContext>();
        hang->arguments[L"$zavrel$folder"] = executortest::EngineFolder::kEngineFolder;
        const std::string marker = argv[2];
        hang->arguments[L"Marker"] = std::wstring(marker.begin(), marker.end());
        (void)executor->ExecuteAction(hang, executortest::actionData(actions, L"Hang"));
    }
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}
