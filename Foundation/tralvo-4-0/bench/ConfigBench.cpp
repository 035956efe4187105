// ConfigBench.cpp — the configuration language's two costs that matter.
//
//   BM_DecisionPlainLevel / BM_DecisionPredicateLevel: whether a device traces an event, under a
//     plain trace level and under a level bound to a predicate (file and line test) that holds
//     for the event. Both ask the same device path (EventInfo::would_trace); both must answer
//     true.
//   BM_ReadScriptFile / BM_ParseScriptFile: a 1,000-statement configuration file read into a
//     string, and the same file loaded (opened, read, parsed, committed) into a configuration.
#include "Derod.h"
#include "TempSystemRoot.h"

#include <tralvo/Config.h>
#include <tralvo/admin/Device.h>
#include <tralvo/admin/DeviceInfo.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

using namespace Tralvo400;
namespace fs = std::filesystem;

testsupport::TempSystemRoot& root() {
    static testsupport::TempSystemRoot* r = [] {
        auto* made = new testsupport::TempSystemRoot;
        fs::create_directories(made->path() / "drives" / "c" / "cfg");
        install_log_devices();
        Admin::State main;
        (void)main.config.logfile.logdir("-");
        new Derod(main, nullptr);  // the main device, as start-up makes it
        return made;
    }();
    return *r;
}

void decision(benchmark::State& state, const char* script) {
    root();
    Admin::State s;
    s.info.name("decide");
    s.info.pullable(false);
    (void)s.config.logfile.logdir("-");
    Admin::Device device(s);
    if (!device.device_admin().eval(script)) {
        state.SkipWithError("script failed");
        return;
    }
    const EventInfo event(Imp::XS, Sev::None, QuenexLogLevel::None, At("src/net/socket.cpp", 120, "send", "net"),
                          nullptr, true, false, ScopeBody, FeatureRegular, &device);
    std::int64_t yes = 0;
    for (auto _ : state) {
        const bool traced = event.would_trace();
        benchmark::DoNotOptimize(traced);
        yes += traced;
    }
    if (yes != state.iterations()) state.SkipWithError("the event was not traced");
}

void BM_DecisionPlainLevel(benchmark::State& state) {
    decision(state, "quenex_trace_level = trace_debug;");
}
void BM_DecisionPredicateLevel(benchmark::State& state) {
    decision(state, "[from_file(\"net/socket.cpp\") && line >= 100] quenex_trace_level = trace_debug;");
}
BENCHMARK(BM_DecisionPlainLevel);
BENCHMARK(BM_DecisionPredicateLevel);

/// A script of 1,000 statements of the kinds real configurations hold; it ends with size = 1000.
const fs::path& script_file() {
    static const fs::path file = [] {
        std::ostringstream s;
        s << "// generated configuration\n";
        for (int i = 0; i < 1000; ++i) {
            switch (i % 5) {
                case 0: s << "size = " << (i + 1) << ";   # the log size\n"; break;
                case 1: s << "if (main_device && size > 10) keep_num = 3; else keep_num += 1;\n"; break;
                case 2: s << "[from_file(\"src/mod" << i % 17 << ".cpp\") && line > " << i << "] quenex_trace_level = trace_debug;\n"; break;
                case 3: s << "administrator = \"admin \" + string(" << i << ") + \" of \" + process;\n"; break;
                default: s << "display_mask = field_time | field_pid | field_msg | field_src_file;\n"; break;
            }
        }
        s << "[ ] size = 1000;\n";
        const fs::path f = root().path() / "drives" / "c" / "cfg" / "bench.ini";
        std::ofstream(f, std::ios::binary) << s.str();
        return f;
    }();
    return file;
}

void BM_ReadScriptFile(benchmark::State& state) {
    const fs::path& file = script_file();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        bytes = text.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    if (bytes != fs::file_size(file)) state.SkipWithError("short read");
}

void BM_ParseScriptFile(benchmark::State& state) {
    script_file();
    Admin::DeviceInfo info;
    info.configfile("C:\\cfg\\bench.ini");
    bool ok = true;
    Config config;
    for (auto _ : state) {
        config = Config();
        ok = info.load(config) && ok;
    }
    if (!ok || config.logfile.size() != 1000 || config.activation.trace_severity().entries().size() != 200)
        state.SkipWithError("the script did not apply");
}
BENCHMARK(BM_ReadScriptFile);
BENCHMARK(BM_ParseScriptFile);

}  // namespace
