// LogDeviceBench.cpp — whole records into log files, beside spdlog's synchronous file logger.
//
//   BM_TralvoPlain / BM_SpdlogFile and BM_TralvoGlf / BM_SpdlogGlfFile (1 and 8 threads): one
//     record per iteration, written and flushed per record (spdlog's basic_file_sink_mt with
//     flush_on(trace), one fwrite and one fflush per record, as the trace library does). spdlog
//     writes the same record text as the trace library (SpdlogReference.h: same fields, same
//     length). After the run the records in the file are counted against the iterations, and
//     the counter record_bytes shows each side's bytes per record.
//   BM_TralvoFilteredOut / BM_SpdlogDisabledLevel: a trace call whose level the device leaves
//     out, and spdlog's call below its logger's level.
#include "Derod.h"
#include "SpdlogReference.h"
#include "TempSystemRoot.h"

#include <tralvo/Logger.h>
#include <tralvo/admin/Device.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>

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

/// The records of the files in `folder` (each ends with `separator`; a GLF file header is not
/// a record) and their mean size in bytes.
struct Records {
    std::size_t count = 0;
    double bytes = 0;
};

Records records_in(const fs::path& folder, char separator) {
    Records r;
    std::size_t bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string text = testsupport::readFile(e.path());
        const std::size_t header = text.find("HEADER_END\n");
        if (header != std::string::npos) text.erase(0, header + 11);
        for (const char c : text) r.count += c == separator;
        bytes += text.size();
    }
    if (r.count != 0) r.bytes = static_cast<double>(bytes) / static_cast<double>(r.count);
    return r;
}

/// Checks the records of a run against its iterations and reports their size.
void check_records(benchmark::State& state, const fs::path& folder, char separator) {
    const Records r = records_in(folder, separator);
    const auto expected = static_cast<std::size_t>(state.iterations()) * static_cast<std::size_t>(state.threads());
    if (r.count != expected) state.SkipWithError("records lost or split");
    state.counters["record_bytes"] = r.bytes;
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
        check_records(state, host, separator);
        fs::remove_all(host);
    }
}

void BM_TralvoGlf(benchmark::State& state) { device_run(state, "glf", '\x1e'); }
void BM_TralvoPlain(benchmark::State& state) { device_run(state, "log", '\n'); }

std::shared_ptr<spdlog::logger> g_spdlog;

/// spdlog writing the same records as device_run with the same extension.
void spdlog_run(benchmark::State& state, const char* ext, char separator) {
    const fs::path folder = root().path() / (std::string("spdlog_") + ext);
    if (state.thread_index() == 0) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = folder / (std::string("bench.") + ext);
        g_spdlog = separator == '\n' ? testsupport::plainRecordLogger("bench", file)
                                      : testsupport::glfRecordLogger("bench", file, false);
    }
    std::int64_t i = 0;
    for (auto _ : state) g_spdlog->info("benchmark record {} of the run", ++i);
    if (state.thread_index() == 0) {
        g_spdlog.reset();
        check_records(state, folder, separator);
        fs::remove_all(folder);
    }
}

void BM_SpdlogFile(benchmark::State& state) { spdlog_run(state, "log", '\n'); }
void BM_SpdlogGlfFile(benchmark::State& state) { spdlog_run(state, "glf", '\x1e'); }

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
BENCHMARK(BM_SpdlogGlfFile)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_TralvoFilteredOut);
BENCHMARK(BM_SpdlogDisabledLevel);
