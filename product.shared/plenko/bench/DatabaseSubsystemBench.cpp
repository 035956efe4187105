// DatabaseSubsystemBench.cpp — CheckCmsDatabaseSubsystem over a 100 MB configuration file beside
// a plain line read doing the same matching:
// - the action, as the engine calls it: folder listing, file selection, the chunked line reader
//   and its matcher;
// - std::ifstream with std::getline, the carriage return dropped, then the same test in the same
//   order (the prefix compared without regard to case; only a line that starts with it is
//   lower-cased and searched for the word between blanks).
// The file is ASCII configuration text with a "Driver = ..." line every fourth line and the one
// matching line last, so both read the whole file. Both report bytes per second and check that
// they found the line. Goal: the action within 1.5x of the plain read.
#include <product/plenko/Plenko.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = 100u << 20;

class SubsystemContext final : public IActionContext {
public:
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        static const std::map<std::wstring, std::wstring> kArguments{
            {L"EnterpriseDir", L"C:\\cms\\conf"}, {L"DatabaseSubSystem", L"XYZ"}, {L"FileExt", L".ini"},
            {L"DriverPrefix", L"Driver"}, {L"SetProperty", L"HAS_XYZ"}};
        const auto found = kArguments.find(name);
        return std::make_shared<std::wstring>(found == kArguments.end() ? L"" : found->second);
    }
    void SetProperty(const std::wstring& name, const std::wstring& value) override { properties[name] = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    std::map<std::wstring, std::wstring> properties;
};

/// The configuration folder with one 100 MB file, made once for both benchmarks.
class ConfigurationFolder {
public:
    ConfigurationFolder() {
        const fs::path folder = platform::toHostPath(std::wstring(L"C:\\cms\\conf"));
        fs::create_directories(folder);
        file = folder / "odbc.ini";
        std::ofstream out(file, std::ios::binary);
        std::size_t written = 0;
        for (std::size_t line = 0; written < kFileBytes; ++line) {
            const std::string text = line % 4 == 0 ? "Driver = ABC client library " + std::to_string(line) + "\r\n"
                                                   : "Setting" + std::to_string(line % 97) + " = Value of the entry\r\n";
            out << text;
            written += text.size();
        }
        out << "DRIVER = Xyz client\r\n";
        bytes = static_cast<std::int64_t>(fs::file_size(file));
    }
    fs::path file;
    std::int64_t bytes = 0;

private:
    testsupport::TempSystemRoot root_;
};

ConfigurationFolder& Folder() {
    static ConfigurationFolder folder;
    return folder;
}

void BM_CheckCmsDatabaseSubsystem(benchmark::State& state) {
    ConfigurationFolder& folder = Folder();
    for (auto _ : state) {
        auto context = std::make_shared<SubsystemContext>();
        if (CheckCmsDatabaseSubsystem(context) != 0 || context->properties[L"HAS_XYZ"] != L"1") {
            state.SkipWithError("the action did not find the line");
            break;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes);
}

void BM_PlainLineReadSameMatching(benchmark::State& state) {
    ConfigurationFolder& folder = Folder();
    const std::string prefix = "driver";
    const std::string needle = " xyz ";
    for (auto _ : state) {
        std::ifstream in(folder.file, std::ios::binary);
        bool found = false;
        for (std::string line; !found && std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            if (line.size() < prefix.size() ||
                !std::equal(prefix.begin(), prefix.end(), line.begin(), [&](char p, char c) { return lower(c) == p; }))
                continue;
            std::transform(line.begin(), line.end(), line.begin(), lower);
            found = line.find(needle) != std::string::npos;
        }
        if (!found) {
            state.SkipWithError("the plain read did not find the line");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes);
}

}  // namespace

BENCHMARK(BM_PlainLineReadSameMatching)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckCmsDatabaseSubsystem)->Unit(benchmark::kMillisecond);
