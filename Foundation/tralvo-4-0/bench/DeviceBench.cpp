// DeviceBench.cpp — the second half's hot paths beside the bare work they stand on.
//
//   BM_BareTlsAtomic / BM_DisabledTraceTest: a thread-local load and an atomic compare, and
//     the library's decision for an event that tracing leaves out (the single-device test,
//     the device load, the activation status and the trace test).
//   BM_CallTextByHand / BM_CallTextWrite / BM_CallTextWriteRead...: a Call with 100 context
//     variables formatted by hand into the same text, written by the writer, and written and
//     read back by each reader (results checked).
//   BM_BareListing / BM_NumberedScan: listing a folder of 10,000 numbered log files, and the
//     appending namer's scan of it (names matched, counters read and ordered).
#include "CallText.h"
#include "Devices.h"
#include "EventStatus.h"

#include <tralvo/ActivationConfig.h>
#include <tralvo/EventInfo.h>
#include <tralvo/log/AppendingLogFileNamer.h>
#include <tralvo/log/DerodInfo.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace Tralvo400;
namespace fs = std::filesystem;

thread_local int t_value = 1;
std::atomic<int> g_threshold{0};

void BM_BareTlsAtomic(benchmark::State& state) {
    int passed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&t_value);
        const bool on = t_value <= g_threshold.load(std::memory_order_acquire);
        passed += on;
        benchmark::DoNotOptimize(passed);
    }
    if (passed != 0) state.SkipWithError("the bare test let an event through");
}

void BM_DisabledTraceTest(benchmark::State& state) {
    ActivationConfig config;  // errors only: a debug event is left out
    const EventInfo& event = Quenex_Trace_Debug;
    int passed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Admin::Devices::single_device());
        benchmark::DoNotOptimize(Admin::Devices::main_admin());
        const EventStatus status(event, config);
        passed += status.trace_test();
        benchmark::DoNotOptimize(passed);
    }
    if (passed != 0) state.SkipWithError("a disabled event passed");
}

Interceptors::Call hundred_vars() {
    Interceptors::Call c;
    c.tick = 3;
    c.depth = 1;
    c.root = Context::Step{{"app", "run"}, {"host", 100, 200, 1, 1}};
    c.caller = c.root;
    c.callee = Context::Step{{"db", "query"}, {"host", 100, 200, 1, 2}};
    for (int i = 0; i < 100; ++i) c.vars["var" + std::to_string(1000 + i)] = "value number " + std::to_string(i);
    c.passport = "0123456789ABCDEF";
    return c;
}

void hand_step(std::string& out, const Context::Step& s) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ";pid=%d;tid=%d;data_id=%d;step_id=%d;};}", s.id.pid, s.id.tid,
                  s.id.data_id, s.id.step_id);
    out += "{name={component=\"" + s.name.component + "\";method=\"" + s.name.method + "\";};id={host=\"" +
           s.id.host + "\"";
    out += numbers;
}

/// The same text, without quote doubling (the data holds no quotes).
std::string by_hand(const Interceptors::Call& c) {
    std::string out;
    out.reserve(256);
    out += "{tick=" + std::to_string(c.tick) + ";depth=" + std::to_string(c.depth) + ";root=";
    hand_step(out, c.root);
    out += ";caller=";
    hand_step(out, c.caller);
    out += ";callee=";
    hand_step(out, c.callee);
    out += ";vars=[";
    for (const auto& [k, v] : c.vars) out += "{key=\"" + k + "\";value=\"" + v + "\";}";
    out += "];settings=[];passport=\"" + c.passport + "\";}";
    return out;
}

void BM_CallTextByHand(benchmark::State& state) {
    const Interceptors::Call c = hundred_vars();
    if (by_hand(c) != CallText::write(c)) state.SkipWithError("the hand-made text differs");
    for (auto _ : state) benchmark::DoNotOptimize(by_hand(c));
}

void BM_CallTextWrite(benchmark::State& state) {
    const Interceptors::Call c = hundred_vars();
    for (auto _ : state) benchmark::DoNotOptimize(CallText::write(c));
}

void BM_CallTextWriteReadPosition(benchmark::State& state) {
    const Interceptors::Call c = hundred_vars();
    for (auto _ : state) {
        Interceptors::Call back;
        if (!CallText::read_position(CallText::write(c), back)) state.SkipWithError("did not read");
        benchmark::DoNotOptimize(back);
    }
    Interceptors::Call check;
    if (!CallText::read_position(CallText::write(c), check) || !(check == c)) state.SkipWithError("round trip");
}

void BM_CallTextWriteReadStream(benchmark::State& state) {
    const Interceptors::Call c = hundred_vars();
    for (auto _ : state) {
        Interceptors::Call back;
        if (!CallText::read_stream(CallText::write(c), back)) state.SkipWithError("did not read");
        benchmark::DoNotOptimize(back);
    }
    Interceptors::Call check;
    if (!CallText::read_stream(CallText::write(c), check) || !(check == c)) state.SkipWithError("round trip");
}

/// 10,000 numbered log files (and a few others) in a folder of the emulated drive C:.
struct LogFolder {
    LogFolder() {
        root = fs::temp_directory_path() / "tralvo-bench-root";
        ::setenv("ZAVREL_SYSTEM_ROOT", root.c_str(), 1);
        folder = root / "drives" / "c" / "logs";
        if (!fs::exists(folder / "app_trace.010000.glf")) {
            fs::create_directories(folder);
            char name[64];
            for (int i = 1; i <= 10000; ++i) {
                std::snprintf(name, sizeof name, "app_trace.%06d.glf", i);
                std::ofstream(folder / name).put('x');
            }
            for (const char* other : {"app.ini", "db_trace.000001.glf", "app_trace.x.glf"})
                std::ofstream(folder / other).put('x');
        }
    }
    fs::path root;
    fs::path folder;
};

LogFolder& log_folder() {
    static LogFolder f;
    return f;
}

void BM_BareListing(benchmark::State& state) {
    const fs::path folder = log_folder().folder;
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        if (names.size() != 10003) state.SkipWithError("listing");
        benchmark::DoNotOptimize(names);
    }
}

void BM_NumberedScan(benchmark::State& state) {
    log_folder();
    DerodInfo info(1, "app");
    info.set("C:\\logs", "glf", true);
    for (auto _ : state) {
        AppendingLogFileNamer namer(info, std::nullopt);
        const std::vector<std::string> files = namer.existing_files();
        if (files.size() != 9999 || namer.counter() != 10000) state.SkipWithError("scan");  // the newest is continued
        benchmark::DoNotOptimize(files);
    }
}

}  // namespace

BENCHMARK(BM_BareTlsAtomic);
BENCHMARK(BM_DisabledTraceTest);
BENCHMARK(BM_CallTextByHand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallTextWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallTextWriteReadPosition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallTextWriteReadStream)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberedScan)->Unit(benchmark::kMillisecond);
