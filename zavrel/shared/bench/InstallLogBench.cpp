// InstallLogBench.cpp — messages per second written to a file target of the installer log,
// with and without a thread context, beside POCO's own FileChannel behind a plain logger
// with the same time pattern (the reference).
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

BenchRoot& benchRoot() {
    static BenchRoot root;
    return root;
}

void BM_InstallLogFileTarget(benchmark::State& state) {
    if (!benchRoot().ok()) return state.SkipWithError("no temporary folder");
    const bool withContext = state.range(0) != 0;
    InstallLog::close();
    InstallLog::AddFileLogTarget(withContext ? L"C:\\logs\\context.log" : L"C:\\logs\\plain.log", false, L"C:\\engine\\",
                                 InstallLog::LogLevel::Trace);
    {
        std::optional<InstallLog::AutoContext> context;
        if (withContext) context.emplace("Install", __LINE__, __FILE__);
        for (auto _ : state) InstallLog::Info(kMessage);
    }
    InstallLog::close();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(withContext ? "with context" : "no context");
}
BENCHMARK(BM_InstallLogFileTarget)->Arg(0)->Arg(1);

void BM_PocoFileChannelReference(benchmark::State& state) {
    if (!benchRoot().ok()) return state.SkipWithError("no temporary folder");
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter("%H:%M:%S.%i %t"));
    formatter->setProperty("times", "local");
    Poco::AutoPtr<Poco::FileChannel> file(new Poco::FileChannel((benchRoot().path() / "drives/c/logs/poco.log").string()));
    Poco::AutoPtr<Poco::FormattingChannel> formatting(new Poco::FormattingChannel(formatter, file));
    Poco::Logger::Ptr existing = Poco::Logger::has("bench.reference");
    Poco::Logger& logger = existing ? *existing : Poco::Logger::create("bench.reference", formatting, Poco::Message::PRIO_TRACE);
    logger.setChannel(formatting);
    for (auto _ : state) logger.information(kMessage);
    file->close();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PocoFileChannelReference);

}  // namespace
