// LogDeviceBench.cpp — whole records into log files, beside spdlog's synchronous file logger.
//
//   BM_TralvoGlf / BM_TralvoPlain / BM_SpdlogFile (1 and 8 threads): one record per iteration,
//     the same message text, written and flushed per record (spdlog's basic_file_sink_mt with
//     flush_on(trace)). After the run the records in the file are counted against the
//     iterations.
//   BM_TralvoFilteredOut / BM_SpdlogDisabledLevel: a trace call whose level the device leaves
//     out, and spdlog's call below its logger's level.
#include "Derod.h"
#include "TempSystemRoot.h"

#include <tralvo/Logger.h>
#include <tralvo/admin/Device.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using namespace Tralvo400;
namespace fs = std::filesystem;

testsupport::TempSystemRoot& root() {
    static testsupport::TempSystemRoot* r = [] {
        auto* made = new testsupport::TempSystemRoot;
        fs::create_directories(made->path() / "drives" / "c");
        install_log_devices();
        Admin::State main;
        (void)main.config.logfile.logdir("-");
        new Derod(main, nullptr);  // the main device, as start-up makes it; never written here
        return made;
    }();
    return *r;
}

std::size_t count_in(const fs::path& folder, char separator) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        n += static_cast<std::size_t>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), separator));
    }
    return n;
}

std::unique_ptr<Admin::Device> g_device;
EventInfo g_event = M;

void device_run(benchmark::State& state, const char* ext, char separator) {
    const std::string folder = std::string("C:\\bench_") + ext;
    const fs::path host = root().path() / "drives" / "c" / (std::string("bench_") + ext);
    if (state.thread_index() == 0) {
        fs::remove_all(host);
        Admin::State s;
        s.info.name("bench");
        s.info.pullable(false);
        s.config.logfile.logext(ext);
        (void)s.config.logfile.logdir(folder);
        s.config.logfile.size(1000000);
        s.config.activation.trace_severity(3);
        g_device = std::make_unique<Admin::Device>(s);
        g_event = EventInfo(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody,
                            FeatureRegular, g_device.get());
    }
    std::int64_t i = 0;
    for (auto _ : state) g_event << "benchmark record " << ++i << " of the run";
    if (state.thread_index() == 0) {
        g_device.reset();
        const auto expected = static_cast<std::size_t>(state.iterations()) * static_cast<std::size_t>(state.threads());
        if (count_in(host, separator) != expected) state.SkipWithError("records lost or split");
        fs::remove_all(host);
    }
}

void BM_TralvoGlf(benchmark::State& state) { device_run(state, "glf", '\x1e'); }
void BM_TralvoPlain(benchmark::State& state) { device_run(state, "log", '\n'); }

std::shared_ptr<spdlog::logger> g_spdlog;

void BM_SpdlogFile(benchmark::State& state) {
    const fs::path folder = root().path() / "spdlog";
    if (state.thread_index() == 0) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        g_spdlog = std::make_shared<spdlog::logger>(
            "bench", std::make_shared<spdlog::sinks::basic_file_sink_mt>((folder / "bench.log").string()));
        g_spdlog->set_level(spdlog::level::trace);
        g_spdlog->flush_on(spdlog::level::trace);
    }
    std::int64_t i = 0;
    for (auto _ : state) g_spdlog->info("benchmark record {} of the run", ++i);
    if (state.thread_index() == 0) {
        g_spdlog.reset();
        const auto expected = static_cast<std::size_t>(state.iterations()) * static_cast<std::size_t>(state.threads());
        if (count_in(folder, '\n') != expected) state.SkipWithError("records lost or split");
        fs::remove_all(folder);
    }
}

void BM_TralvoFilteredOut(benchmark::State& state) {
    root();
    Admin::State s;
    s.info.name("quiet");
    s.info.pullable(false);
    (void)s.config.logfile.logdir("C:\\bench_quiet");  // errors only: a debug event is left out
    Admin::Device device(s);
    const EventInfo debug(Imp::XS, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody,
                          FeatureRegular, &device);
    std::int64_t i = 0;
    for (auto _ : state) debug << "benchmark record " << ++i << " of the run";
    if (static_cast<Derod&>(device.device_admin()).records() != 0) state.SkipWithError("a filtered event was written");
}

void BM_SpdlogDisabledLevel(benchmark::State& state) {
    const fs::path folder = root().path() / "spdlog_quiet";
    fs::create_directories(folder);
    auto logger = std::make_shared<spdlog::logger>(
        "quiet", std::make_shared<spdlog::sinks::basic_file_sink_mt>((folder / "quiet.log").string()));
    logger->set_level(spdlog::level::err);
    std::int64_t i = 0;
    for (auto _ : state) logger->debug("benchmark record {} of the run", ++i);
    logger.reset();
    if (fs::file_size(folder / "quiet.log") != 0) state.SkipWithError("a disabled call was written");
}

}  // namespace

BENCHMARK(BM_TralvoGlf)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TralvoPlain)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_SpdlogFile)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TralvoFilteredOut);
BENCHMARK(BM_SpdlogDisabledLevel);
