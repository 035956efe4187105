// InstallLogBench.cpp — messages per second written to a file target of the installer log,
// with and without a thread context, lines on their own and in one line run, beside POCO's own
// FileChannel behind a plain logger with the same time pattern (the reference).
#include <zavrel/shared/InstallLog.h>

#include <Poco/AutoPtr.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/PatternFormatter.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

const std::string kMessage = "Copying file C:\\Program Files\\Zavrel\\bin\\component.dll (12345 bytes)";

// One temporary system root for the whole run, removed at exit.
class BenchRoot {
public:
    BenchRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavrel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
            setenv("ZAVREL_SYSTEM_ROOT", pattern.c_str(), 1);
            std::filesystem::create_directories(root_ / "drives/c/logs");
            // The engine folder, where the keyword file is looked for, does not change during a
            // run; dated back so the log sees it as settled, as it is a few seconds into a run.
            std::filesystem::create_directories(root_ / "drives/c/engine");
            std::filesystem::last_write_time(root_ / "drives/c/engine",
                                             std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        }
    }
    ~BenchRoot() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return !root_.empty(); }
    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
};

// The root, with the system root pointed back at it: the file benchmarks of this program use
// a root of their own.
BenchRoot& benchRoot() {
    static BenchRoot root;
    if (root.ok()) setenv("ZAVREL_SYSTEM_ROOT", root.path().c_str(), 1);
    return root;
}

// Arguments: a context entry or none; the keyword folder settled (C:\engine\, dated back) or
// just changed (the log folder itself, as in a real run, where the log file was just made there).
void BM_InstallLogFileTarget(benchmark::State& state) {
    if (!benchRoot().ok()) return state.SkipWithError("no temporary folder");
    const bool withContext = state.range(0) != 0;
    const bool justChanged = state.range(1) != 0;
    const std::filesystem::path logFolder = benchRoot().path() / "drives/c/logs";
    const std::filesystem::path logFile = logFolder / (withContext ? "context.log" : "plain.log");
    InstallLog::close();
    InstallLog::AddFileLogTarget(withContext ? L"C:\\logs\\context.log" : L"C:\\logs\\plain.log", false,
                                 justChanged ? L"C:\\logs\\" : L"C:\\engine\\", InstallLog::LogLevel::Trace);
    const auto sizeBefore = std::filesystem::file_size(logFile);
    std::int64_t sinceTouch = 0;
    {
        std::optional<InstallLog::AutoContext> context;
        if (withContext) context.emplace("Install", __LINE__, __FILE__);
        for (auto _ : state) {
            // Keeps the folder's change well inside the last two seconds for the whole run.
            if (justChanged && ++sinceTouch == 2000) {
                state.PauseTiming();
                std::filesystem::last_write_time(logFolder, std::filesystem::file_time_type::clock::now());
                sinceTouch = 0;
                state.ResumeTiming();
            }
            InstallLog::Info(kMessage);
        }
    }
    InstallLog::close();
    // Every message reached the file: the line, its time and its line end.
    const auto written = std::filesystem::file_size(logFile) - sizeBefore;
    if (written < static_cast<std::uintmax_t>(state.iterations()) * (kMessage.size() + 2)) {
        state.SkipWithError("messages are missing from the log file");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(withContext ? "with context" : "no context") + (justChanged ? ", folder just changed" : ""));
}
BENCHMARK(BM_InstallLogFileTarget)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// Eight lines per iteration to a file target while no keyword file exists (the keyword folder
// settled), each line on its own (0) or the eight as one line run of the thread (1), as an
// action's argument lines are logged: the same lines reach the file either way.
void BM_InstallLogLineRun(benchmark::State& state) {
    if (!benchRoot().ok()) return state.SkipWithError("no temporary folder");
    constexpr int kLines = 8;
    const bool inRun = state.range(0) != 0;
    const std::filesystem::path logFile = benchRoot().path() / "drives/c/logs/run.log";
    InstallLog::close();
    InstallLog::AddFileLogTarget(L"C:\\logs\\run.log", false, L"C:\\engine\\", InstallLog::LogLevel::Trace);
    const auto sizeBefore = std::filesystem::file_size(logFile);
    for (auto _ : state) {
        std::optional<InstallLog::LineRun> run;
        if (inRun) run.emplace();
        for (int i = 0; i < kLines; ++i) InstallLog::Info(kMessage);
    }
    InstallLog::close();
    const auto written = std::filesystem::file_size(logFile) - sizeBefore;
    if (written < static_cast<std::uintmax_t>(state.iterations()) * kLines * (kMessage.size() + 2)) {
        state.SkipWithError("messages are missing from the log file");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel(inRun ? "one line run" : "lines on their own");
}
BENCHMARK(BM_InstallLogLineRun)->Arg(0)->Arg(1);

void BM_PocoFileChannelReference(benchmark::State& state) {
    if (!benchRoot().ok()) return state.SkipWithError("no temporary folder");
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("%H:%M:%S.%i %t"));
    formatter->setProperty("times", "local");
    Poco::AutoPtr<Poco::FileChannel> file(new Poco::FileChannel((benchRoot().path() / "drives/c/logs/poco.log").string()));
    Poco::AutoPtr<Poco::FormattingChannel> formatting(new Poco::FormattingChannel(formatter, file));
    Poco::Logger::Ptr existing = Poco::Logger::has("bench.reference");
    Poco::Logger& logger = existing ? *existing : Poco::Logger::create("bench.reference", formatting, Poco::Message::PRIO_TRACE);
    logger.setChannel(formatting);
    const std::filesystem::path logFile = benchRoot().path() / "drives/c/logs/poco.log";
    std::error_code ec;
    const auto sizeBefore = std::filesystem::exists(logFile) ? std::filesystem::file_size(logFile) : 0;
    for (auto _ : state) logger.information(kMessage);
    file->close();
    if (std::filesystem::file_size(logFile, ec) - sizeBefore < static_cast<std::uintmax_t>(state.iterations()) * kMessage.size()) {
        state.SkipWithError("messages are missing from the log file");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PocoFileChannelReference);

}  // namespace
