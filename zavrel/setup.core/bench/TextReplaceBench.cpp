// TextReplaceBench.cpp — TazzleTextReplace on a 100 MB text file beside a streaming copy of
// the same file:
//   - BM_StreamingCopy: 1 MiB pieces read and written to "<file>.tmp", then renamed over the
//     file, the least any rewrite of the file does;
//   - BM_TazzleTextReplace: the action on the same file, whose lines of 80 bytes hold the
//     search word once in every 16 lines; the iterations swap "@OLD@" and "@NEW@" so each one
//     replaces as many words as the first.
// Both check the file's size afterwards. The counter peakRssGrowthMB is how far the process's
// peak resident memory rose while the benchmark ran: flat means the file is streamed.
#include <zavrel/setupcore/Sketto.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = 100u << 20;
const std::wstring kFile = L"C:\\bench\\large.config";

class QuietContext final : public IActionContext {
public:
    explicit QuietContext(std::map<std::wstring, std::wstring> arguments) : arguments_(std::move(arguments)) {}
    void LogMessage(Severity severity, const std::wstring&) override { errors += severity == Severity::Error ? 1 : 0; }
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        const auto found = arguments_.find(name);
        return std::make_shared<std::wstring>(found == arguments_.end() ? std::wstring() : found->second);
    }
    void SetProperty(const std::wstring&, const std::wstring&) override {}
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    int errors = 0;

private:
    std::map<std::wstring, std::wstring> arguments_;
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// The file of the benchmarks, made once per process.
struct LargeFile {
    testsupport::TempSystemRoot root;
    fs::path path = platform::toHostPath(kFile);
    bool made = false;

    LargeFile() {
        fs::create_directories(path.parent_path());
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
        if (!out) return;
        std::string line;
        for (std::size_t written = 0, n = 0; written < kFileBytes; ++n) {
            line = "<setting key=\"entry" + std::to_string(n) + "\" value=\"" + (n % 16 == 0 ? "@OLD@" : "plain") + "\"/>";
            line.resize(78, ' ');
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), out.get());
            written += line.size();
        }
        made = true;
    }
    std::uintmax_t size() const {
        std::error_code ignored;
        return fs::file_size(path, ignored);
    }
};

LargeFile& largeFile() {
    static LargeFile file;
    return file;
}

void BM_StreamingCopy(benchmark::State& state) {
    LargeFile& file = largeFile();
    if (!file.made) return state.SkipWithError("no file");
    const std::uintmax_t size = file.size();
    const long rssBefore = peakRssKb();
    const fs::path temporary = file.path.string() + ".tmp";
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* in = std::fopen(file.path.c_str(), "rb");
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        if (in == nullptr || out == nullptr) return state.SkipWithError("open failed");
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
            std::fwrite(buffer.data(), 1, got, out);
        std::fclose(in);
        std::fclose(out);
        fs::rename(temporary, file.path);
    }
    if (file.size() != size) state.SkipWithError("size changed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peakRssGrowthMB"] = static_cast<double>(peakRssKb() - rssBefore) / 1024.0;
}

void BM_TazzleTextReplace(benchmark::State& state) {
    LargeFile& file = largeFile();
    if (!file.made) return state.SkipWithError("no file");
    const std::uintmax_t size = file.size();
    const long rssBefore = peakRssKb();
    bool forward = true;
    for (auto _ : state) {
        auto context = std::make_shared<QuietContext>(std::map<std::wstring, std::wstring>{
            {L"File", kFile}, {L"SearchWord", forward ? L"@OLD@" : L"@NEW@"},
            {L"ReplaceWord", forward ? L"@NEW@" : L"@OLD@"}, {L"Attributes", L"8"}});
        if (TazzleTextReplace(context) != 0 || context->errors != 0) return state.SkipWithError("replace failed");
        forward = !forward;
    }
    if (file.size() != size) state.SkipWithError("size changed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peakRssGrowthMB"] = static_cast<double>(peakRssKb() - rssBefore) / 1024.0;
}

}  // namespace

BENCHMARK(BM_StreamingCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TazzleTextReplace)->Unit(benchmark::kMillisecond)->UseRealTime();
