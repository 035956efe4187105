// XmlScopeBench.cpp — XML records and scopes, beside their references.
//
//   BM_TralvoXml: one record per iteration into an XML log file, flushed per record; compare with
//     BM_SpdlogFile (LogDeviceBench.cpp: the same text through spdlog's synchronous file logger).
//     After the run the Msg elements in the file are counted against the iterations.
//   BM_TralvoScope / BM_TralvoTwoRecords: a timed scope opened and closed (two records) beside
//     two plain records of the same device (GLF).
#include "Derod.h"
#include "Devices.h"
#include "TempSystemRoot.h"

#include <tralvo/Logger.h>
#include <tralvo/admin/Device.h>
#include <tralvo/scope/Scope.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace Tralvo400;
namespace fs = std::filesystem;

testsupport::TempSystemRoot& bench_root() {
    static testsupport::TempSystemRoot* r = [] {
        auto made = std::make_unique<testsupport::TempSystemRoot>();
        fs::create_directories(made->path() / "drives" / "c");
        install_log_devices();
        if (Admin::Devices::main_admin() == nullptr) {
            Admin::State main;
            (void)main.config.logfile.logdir("-");
            (void)std::make_unique<Derod>(main, nullptr).release();  // the main device lives on
        }
        return made.release();
    }();
    return *r;
}

std::unique_ptr<Admin::Device> make_device(const std::string& ext, const std::string& folder) {
    Admin::State s;
    s.info.name("bench");
    s.info.pullable(false);
    s.config.logfile.logext(ext);
    (void)s.config.logfile.logdir(folder);
    s.config.logfile.size(1000000);
    s.config.activation.trace_severity(3);
    return std::make_unique<Admin::Device>(s);
}

EventInfo on(Admin::Device& d) {
    return EventInfo(Imp::M, Sev::None, QuenexLogLevel::None, At(), nullptr, true, false, ScopeBody, FeatureRegular, &d);
}

std::size_t count_text(const fs::path& folder, const std::string& needle) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    }
    return n;
}

void BM_TralvoXml(benchmark::State& state) {
    const fs::path host = bench_root().path() / "drives" / "c" / "bench_xml";
    fs::remove_all(host);
    auto device = make_device("xml", "C:\\bench_xml");
    const EventInfo event = on(*device);
    std::int64_t i = 0;
    for (auto _ : state) event << "benchmark record " << ++i << " of the run";
    device.reset();
    if (count_text(host, "<Msg\n") != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("records lost or split");
    fs::remove_all(host);
}

void scope_run(benchmark::State& state, bool scope) {
    const fs::path host = bench_root().path() / "drives" / "c" / "bench_scope";
    fs::remove_all(host);
    auto device = make_device("glf", "C:\\bench_scope");
    const EventInfo event = on(*device);
    Scope::Builder builder(event);
    builder.device(device.get());
    const std::string label = "benchmark scope";
    for (auto _ : state) {
        if (scope) {
            Scope::TimedScope s(builder, label);
            benchmark::DoNotOptimize(s.written());
        } else {
            event << label;
            event << label << ": 0";
        }
    }
    const auto records = static_cast<Derod&>(device->device_admin()).records();
    if (records != 2 * state.iterations()) state.SkipWithError("two records per iteration expected");
    device.reset();
    fs::remove_all(host);
}

void BM_TralvoScope(benchmark::State& state) { scope_run(state, true); }
void BM_TralvoTwoRecords(benchmark::State& state) { scope_run(state, false); }

}  // namespace

BENCHMARK(BM_TralvoXml)->UseRealTime();
BENCHMARK(BM_TralvoScope)->UseRealTime();
BENCHMARK(BM_TralvoTwoRecords)->UseRealTime();
