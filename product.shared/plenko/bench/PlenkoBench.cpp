// PlenkoBench.cpp — the port search of the port actions beside bare starts of the port tool:
// - CheckandSetPortInternally over 100 ports that the benchmark holds, each proposed and its own
//   one-port range, so every call tests the proposed port and three busy candidates;
// - the same 400 tests as bare starts: spawning the tool with the port and waiting for it, with
//   nothing else (no log, no path mapping, no command-line handling).
// Both report time per tested port; the goal is the search at most three bare starts per port.
#include <product/plenko/Plenko.h>

#include <platform/HostPath.h>

#include <HeldPort.h>
#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kBusyPorts = 100;
constexpr int kTestsPerPort = 4;  // the proposed port and three candidates
const std::wstring kToolFolder = L"C:\\Product\\ui";

class Context final : public IActionContext {
public:
    explicit Context(std::map<std::wstring, std::wstring> values) : values_(std::move(values)) {}
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        const auto found = values_.find(name);
        return std::make_shared<std::wstring>(found == values_.end() ? L"" : found->second);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    std::map<std::wstring, std::wstring> properties;

private:
    std::map<std::wstring, std::wstring> values_;
};

/// 100 listening loopback sockets on ports the system chose, and the tool in its folder.
class BusyMachine {
public:
    BusyMachine() {
        const fs::path folder = platform::toHostPath(kToolFolder);
        fs::create_directories(folder);
        fs::copy_file(testprograms::buildFolder() / "Dazzik", folder / "Dazzik");
        tool = (folder / "Dazzik").string();
        for (int i = 0; i < kBusyPorts; ++i) {
            held_.push_back(std::make_unique<testsupport::HeldPort>());
            ports.push_back(std::to_string(held_.back()->number()));
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

    std::vector<std::string> ports;
    std::string tool;

private:
    testsupport::TempSystemRoot root_;
    std::vector<std::unique_ptr<testsupport::HeldPort>> held_;
};

void BM_PortSearchOverBusyPorts(benchmark::State& state) {
    BusyMachine machine;
    for (auto _ : state) {
        for (const std::string& port : machine.ports) {
            const std::wstring text(port.begin(), port.end());
            auto context = std::make_shared<Context>(std::map<std::wstring, std::wstring>{
                {L"portValue", text}, {L"PropertyId", L"P"}, {L"minRange", text}, {L"maxRange", text}, {L"$ui.binary.dir", kToolFolder}});
            if (CheckandSetPortInternally(context) != 1 || context->properties.size() != 1 || context->properties[L"Property"] != L"false") {
                state.SkipWithError("a busy port was taken as free");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBusyPorts * kTestsPerPort);
}
BENCHMARK(BM_PortSearchOverBusyPorts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareStartsOfTheTool(benchmark::State& state) {
    BusyMachine machine;
    for (auto _ : state) {
        for (std::string& port : machine.ports) {
            for (int test = 0; test < kTestsPerPort; ++test) {
                char* argv[] = {machine.tool.data(), port.data(), nullptr};
                pid_t pid = 0;
                if (posix_spawn(&pid, machine.tool.c_str(), nullptr, nullptr, argv, environ) != 0) {
                    state.SkipWithError("spawn failed");
                    return;
                }
                int status = 0;
                waitpid(pid, &status, 0);
                if (!WIFEXITED(status) || WEXITSTATUS(status) == 0) {
                    state.SkipWithError("a busy port was taken as free");
                    return;
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBusyPorts * kTestsPerPort);
}
BENCHMARK(BM_BareStartsOfTheTool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
