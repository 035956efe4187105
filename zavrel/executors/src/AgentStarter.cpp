// AgentStarter.cpp — the spawners of the agent programs this process uses, and the direct start
// they fall back to.
#include "AgentStarter.h"

#include "AgentSettings.h"

#include <platform/ChildSpawner.h>
#include <zavrel/shared/InstallLog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The longest wait for a spawner's ready word or its answer to a request. An agent program
// that is no spawner costs this once; a working one answers within milliseconds.
constexpr int kMaxSpawnerWaitMs = 10000;

bool spawnersEnabled() {
    const char* setting = std::getenv("ZAVREL_AGENT_SPAWNER");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

int spawnerWaitMs() { return std::min(AgentSettings::connectTimeoutMs(), kMaxSpawnerWaitMs); }

// One entry per agent program path: the program file it was made for, and its spawner or none
// after the spawner failed (direct starts from then on, until the program file changes).
struct SpawnerEntry {
    std::string programKey;
    std::unique_ptr<platform::ChildSpawner> spawner;
    bool failed = false;
};

class AgentSpawners {
public:
    platform::PipedChildProcess start(const std::wstring& agentPath, const std::vector<std::string>& arguments) {
        std::lock_guard<std::mutex> guard(lock_);
        const std::string programKey = platform::ChildSpawner::programKey(agentPath);
        if (programKey.empty()) return {};  // no program: the direct start reports it
        SpawnerEntry& entry = entries_[agentPath];
        if (entry.programKey != programKey) entry = SpawnerEntry{programKey, nullptr, false};
        if (entry.failed) return {};
        if (!entry.spawner) {
            std::uint32_t error = 0;
            entry.spawner = platform::ChildSpawner::start(agentPath, {kAgentSpawnerArgument}, spawnerWaitMs(), error);
            if (!entry.spawner) {
                fail(entry, agentPath, L"could not be started (system error " + std::to_wstring(error) + L")");
                return {};
            }
        }
        std::uint32_t error = 0;
        platform::PipedChildProcess agent = entry.spawner->spawn(arguments, spawnerWaitMs(), error);
        if (!agent.valid() && !entry.spawner->alive())
            fail(entry, agentPath, L"ended or stopped answering (system error " + std::to_wstring(error) + L")");
        return agent;
    }

private:
    static void fail(SpawnerEntry& entry, const std::wstring& agentPath, const std::wstring& why) {
        InstallLog::Warn(L"The action agent spawner of " + agentPath + L" " + why +
                         L"; the agent program is started directly from now on.");
        entry.spawner.reset();
        entry.failed = true;
    }

    std::mutex lock_;
    std::map<std::wstring, SpawnerEntry> entries_;
};

AgentSpawners& spawners() {
    // Destroyed at the process's end, which closes every spawner's socket and reaps it.
    static AgentSpawners instance;
    return instance;
}

}  // namespace

platform::PipedChildProcess startAgentProcess(const std::wstring& agentPath, const std::vector<std::string>& arguments,
                                              std::uint32_t& errorCode) {
    if (spawnersEnabled()) {
        platform::PipedChildProcess agent = spawners().start(agentPath, arguments);
        if (agent.valid()) {
            errorCode = 0;
            return agent;
        }
    }
    return platform::PipedChildProcess::start(agentPath, arguments, errorCode);
}
