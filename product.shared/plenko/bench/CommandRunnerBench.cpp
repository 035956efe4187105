// CommandRunnerBench.cpp — a command runner beside a bare child process of the same program:
// - RunCommandAndCaptureOutput running the test child, which writes one line and ends (the
//   runner splits and logs the command line, captures the output and writes two properties);
// - the same program started through platform::ChildProcess with its output captured, read to
//   the end and waited for, with nothing else.
// Both check the captured text every time. Goal: the runner within 1.2x of the bare child.
#include <product/plenko/Plenko.h>

#include <platform/Process.h>
#include <platform/Utf8.h>

#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::wstring kCommandLine = L"C:\\tools\\child.exe --out=ready\\n --exit=0";

class Context final : public IActionContext {
public:
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        if (name == L"CmdLine") return std::make_shared<std::wstring>(kCommandLine);
        if (name == L"WriteProperty") return std::make_shared<std::wstring>(L"RC");
        return nullptr;
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    std::map<std::wstring, std::wstring> properties;
};

struct Machine {
    Machine() {
        fs::create_directories(root.path() / "drives" / "c" / "tools");
        fs::copy_file(testprograms::childProgram(), root.path() / "drives" / "c" / "tools" / "child");
    }
    testsupport::TempSystemRoot root;
};

void BM_RunCommandAndCaptureOutput(benchmark::State& state) {
    Machine machine;
    for (auto _ : state) {
        auto context = std::make_shared<Context>();
        if (RunCommandAndCaptureOutput(context) != 0 || context->properties[L"RunCommandOutput"] != L"ready\n" ||
            context->properties[L"RC"] != L"0") {
            state.SkipWithError("the runner did not capture the output");
            break;
        }
    }
}
BENCHMARK(BM_RunCommandAndCaptureOutput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareChildProcessCapture(benchmark::State& state) {
    Machine machine;
    platform::ChildStartOptions options;
    options.captureOutput = true;
    for (auto _ : state) {
        std::uint32_t error = 0;
        platform::ChildProcess child = platform::ChildProcess::start(kCommandLine, options, error);
        std::string bytes;
        const std::uint32_t code =
            child.valid() ? platform::readOutputUntilExit(child, [&bytes](std::string_view piece) { bytes.append(piece); }) : 1;
        if (code != 0 || platform::fromUtf8(bytes) != L"ready\n") {
            state.SkipWithError("the child did not write its line");
            break;
        }
    }
}
BENCHMARK(BM_BareChildProcessCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
