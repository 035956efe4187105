// TraceBench.cpp — the library's trace calls beside spdlog.
//
//   BM_CorvakTraceOff / BM_SpdlogDisabledLevel: a guarded trace site while tracing is off
//     (g_traceIsOff, the process's "nevertrace"), and spdlog's call below its logger's level.
//   BM_CorvakTraceFiltered: a guarded site whose level the trace library's configuration leaves
//     out (flag test, then the decision call).
//   BM_CorvakTraceToFile / BM_SpdlogFile: an enabled trace site with three parameters written
//     as one record into a log file (the trace bridge's main device, GLF), and spdlog's
//     synchronous file logger flushing every record (one fwrite and one fflush, as the trace
//     library does) with the same record text: the GLF record with its location line, the same
//     fields and length (SpdlogReference.h). After each run the records in the file are counted
//     against the iterations, and the counter record_bytes shows each side's bytes per record.
//     BM_TralvoRecordToFile writes the same record straight through the trace library, for the
//     bridge's own share.
#include <corvak/SLogger.h>
#include <corvak/STrace.h>

#include "SpdlogReference.h"
#include "TempSystemRoot.h"

#include <tralvo/EventInfo.h>
#include <tralvo/Logger.h>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using namespace CORVAK_NAMESPACE;
namespace fs = std::filesystem;

testsupport::TempSystemRoot& root() {
    static testsupport::TempSystemRoot r;
    return r;
}

fs::path drive() { return root().path() / "drives" / "c"; }

bool startLogger(const std::string& line) {
    fs::create_directories(drive());
    SLibString text;
    for (const char c : line) {
        const SLibUnit unit[2] = {SLibUnit(c), 0};
        text += SLibString(unit);
    }
    (void)SLogger::Initialize(CParamLineArgs(text));
    return true;
}

// The records holding `needle` in the files below `folder` (a record ends with the record
// separator 30 and a line end; a GLF file header is no record) and their mean size in bytes.
struct Records {
    std::size_t count = 0;
    double bytes = 0;
};

Records recordsWith(const fs::path& folder, const std::string& needle) {
    Records r;
    std::size_t bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        const std::string text = testsupport::readFile(e.path());
        const std::size_t header = text.find("HEADER_END\n");
        std::size_t from = header == std::string::npos ? 0 : header + 11;
        for (std::size_t end = text.find("\x1e\n", from); end != std::string::npos;
             from = end + 2, end = text.find("\x1e\n", from)) {
            const std::string_view record(text.data() + from, end + 2 - from);
            if (record.find(needle) == std::string_view::npos)
                continue;
            ++r.count;
            bytes += record.size();
        }
    }
    if (r.count != 0)
        r.bytes = static_cast<double>(bytes) / static_cast<double>(r.count);
    return r;
}

// Checks the records of a run against its iterations and reports their size.
void checkRecords(benchmark::State& state, const fs::path& folder) {
    const Records r = recordsWith(folder, " ms for client");
    if (r.count != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("records lost");
    state.counters["record_bytes"] = r.bytes;
}

void BM_CorvakTraceOff(benchmark::State& state) {
    startLogger("bench -nevertrace -loggingPath C:\\off");
    long i = 0;
    for (auto _ : state) {
        if (CORVAK_TRACE_ON(0, __FILE__, __LINE__))
            STraceObj(0, __FILE__, __LINE__, 0)("request %d took %d ms for %s", ++i, 42, "client");
        benchmark::ClobberMemory();
    }
    SLogger::Terminate();
    if (i != 0)
        state.SkipWithError("a trace was written while tracing is off");
}
BENCHMARK(BM_CorvakTraceOff);

void BM_CorvakTraceFiltered(benchmark::State& state) {
    startLogger("bench -loggingPath C:\\filtered");
    long i = 0;
    for (auto _ : state) {
        if (CORVAK_TRACE_ON(SLogger::TraceSevDebug, __FILE__, __LINE__))
            STraceObj(SLogger::TraceSevDebug, __FILE__, __LINE__, 0)("request %d took %d ms for %s", ++i, 42,
                                                                    "client");
        benchmark::ClobberMemory();
    }
    SLogger::Terminate();
    if (i != 0)
        state.SkipWithError("a filtered trace was written");
}
BENCHMARK(BM_CorvakTraceFiltered);

// The trace library's own decision for the same filtered-out event (the bridge's share of
// BM_CorvakTraceFiltered is the difference).
void BM_TralvoFilteredDecision(benchmark::State& state) {
    startLogger("bench -loggingPath C:\\filtered");
    const Tralvo400::EventInfo event(Tralvo400::EventInfo(Tralvo400::Imp::None, Tralvo400::Sev::None)
                                         .traceSeverity(Tralvo400::QuenexTraceLevel::Debug),
                                     Tralvo400::At(__FILE__, __LINE__));
    long written = 0;
    for (auto _ : state) {
        if (event.would_trace())
            ++written;
        benchmark::ClobberMemory();
    }
    SLogger::Terminate();
    if (written != 0)
        state.SkipWithError("a filtered event would be written");
}
BENCHMARK(BM_TralvoFilteredDecision);

void BM_SpdlogDisabledLevel(benchmark::State& state) {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>((drive() / "spdlog_off.log").string(), true);
    spdlog::logger logger("off", sink);
    logger.set_level(spdlog::level::info);
    long i = 0;
    for (auto _ : state) {
        logger.debug("request {} took {} ms for {}", ++i, 42, "client");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpdlogDisabledLevel);

void BM_CorvakTraceToFile(benchmark::State& state) {
    // A folder per run: the trace library keeps its open file while the folder stays the same.
    static int run = 0;
    const std::string name = "tofile" + std::to_string(++run);
    const fs::path folder = drive() / name;
    startLogger("bench -trace -notraceini -loggingPath C:\\" + name);
    long i = 0;
    for (auto _ : state)
        if (CORVAK_TRACE_ON(0, __FILE__, __LINE__))
            STraceObj(0, __FILE__, __LINE__, 0)("request %d took %d ms for %s", ++i, 42, "client");
    SLogger::Terminate();
    checkRecords(state, folder);
    fs::remove_all(folder);
}
BENCHMARK(BM_CorvakTraceToFile);

// The trace library alone: the same record written straight to the main device (what the
// bridge's share of BM_CorvakTraceToFile is measured against).
void BM_TralvoRecordToFile(benchmark::State& state) {
    static int run = 0;
    const std::string name = "tralvo" + std::to_string(++run);
    const fs::path folder = drive() / name;
    startLogger("bench -trace -notraceini -loggingPath C:\\" + name);
    long i = 0;
    for (auto _ : state) {
        const Tralvo400::EventInfo event(Tralvo400::Imp::M, Tralvo400::Sev::None, Tralvo400::At(__FILE__, __LINE__));
        if (event.would_trace())
            event.logger() << "request " << ++i << " took " << 42 << " ms for client";
    }
    SLogger::Terminate();
    checkRecords(state, folder);
    fs::remove_all(folder);
}
BENCHMARK(BM_TralvoRecordToFile);

void BM_SpdlogFile(benchmark::State& state) {
    const fs::path folder = drive() / "spdlog";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        // Named as the trace library names the main device: after the program.
        const auto logger = testsupport::glfRecordLogger(program_invocation_short_name, folder / "bench.glf", true);
        long i = 0;
        for (auto _ : state)
            logger->log(spdlog::source_loc{__FILE__, __LINE__, nullptr}, spdlog::level::info,
                        "request {} took {} ms for {}", ++i, 42, "client");
    }
    checkRecords(state, folder);
}
BENCHMARK(BM_SpdlogFile);

} // namespace
