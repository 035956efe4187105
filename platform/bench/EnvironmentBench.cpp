// EnvironmentBench.cpp — what the action agent does to its environment around every action,
// beside the host's own calls for the same result: taking over the engine's environment when it
// is the one the agent has already (as for every action after the first), beside clearing the
// environment and putting every entry back; and setting PATH then putting it back (the action's
// library folder before it), beside setenv of the same name and values.
#include <platform/Environment.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 50;  // about what an engine started from a shell hands over

// An environment of kEntries variables as the engine's, in place for the benchmark's length; the
// process's own is put back afterwards.
class EngineEnvironment {
public:
    EngineEnvironment() : saved_(platform::hostEnvironmentEntries()) {
        for (int i = 0; i < kEntries - 1; ++i)
            entries_.push_back("ZAVREL_BENCH_VARIABLE_" + std::to_string(i) + "=value of variable " + std::to_string(i));
        entries_.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
        if (platform::replaceHostEnvironment(entries_) != 0) std::abort();
    }
    ~EngineEnvironment() { (void)platform::replaceHostEnvironment(saved_); }
    EngineEnvironment(const EngineEnvironment&) = delete;
    EngineEnvironment& operator=(const EngineEnvironment&) = delete;

    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> saved_;
    std::vector<std::string> entries_;
};

bool environmentIs(const std::vector<std::string>& entries) { return platform::hostEnvironmentEntries() == entries; }

void BM_TakeOverUnchangedEnvironment(benchmark::State& state) {
    EngineEnvironment engine;
    for (auto _ : state) {
        if (platform::replaceHostEnvironment(engine.entries()) != 0) return state.SkipWithError("take-over failed");
    }
    if (!environmentIs(engine.entries())) state.SkipWithError("the environment is not the engine's");
}
BENCHMARK(BM_TakeOverUnchangedEnvironment);

// Reference: the host's calls that give the same environment from scratch.
void BM_ClearAndPutEveryEntry(benchmark::State& state) {
    EngineEnvironment engine;
    std::vector<std::string> texts = engine.entries();  // putenv keeps the texts themselves
    for (auto _ : state) {
        ::clearenv();
        for (std::string& text : texts) ::putenv(text.data());
    }
    if (!environmentIs(engine.entries())) state.SkipWithError("the environment is not the engine's");
}
BENCHMARK(BM_ClearAndPutEveryEntry);

void BM_SetAndRestorePath(benchmark::State& state) {
    EngineEnvironment engine;
    for (auto _ : state) {
        if (platform::setEnvironmentVariable(L"PATH", L"/opt/actions:/usr/local/bin:/usr/bin:/bin") != 0 ||
            platform::setEnvironmentVariable(L"PATH", L"/usr/local/bin:/usr/bin:/bin") != 0)
            return state.SkipWithError("set failed");
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr || std::strcmp(path, "/usr/local/bin:/usr/bin:/bin") != 0) state.SkipWithError("PATH is not put back");
}
BENCHMARK(BM_SetAndRestorePath);

// Reference: the host's setenv of the same name and values.
void BM_HostSetenvAndRestorePath(benchmark::State& state) {
    EngineEnvironment engine;
    for (auto _ : state) {
        if (::setenv("PATH", "/opt/actions:/usr/local/bin:/usr/bin:/bin", 1) != 0 ||
            ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1) != 0)
            return state.SkipWithError("setenv failed");
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr || std::strcmp(path, "/usr/local/bin:/usr/bin:/bin") != 0) state.SkipWithError("PATH is not put back");
}
BENCHMARK(BM_HostSetenvAndRestorePath);

}  // namespace
