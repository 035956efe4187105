// TralvoBench.cpp — the trace library's hot paths beside the bare work they stand on.
//
//   BM_EventInfoByHand / BM_EventInfoNormalised: filling the 12 words of an event by hand,
//     and building an EventInfo (which also normalises every scale) from the same inputs.
//   BM_BareMapLookup / BM_ByFileLineLookup: a std::map lookup of a file name among 1,000,
//     and the filter's lookup of a line of the same file (base name, map, line interval).
//   BM_ReadListLines / BM_LoadListFile: reading the 10,000 lines of a list file and keeping
//     them, and loading it as instrumentation entries (kept by scope name). Both read the same
//     file from the page cache and keep what they read. BM_ReadListLinesOnly reads and keeps
//     nothing: the floor under both.
#include <tralvo/EventInfo.h>
#include <tralvo/admin/ByFileLine.h>
#include <tralvo/pemsa/InstrumentationList.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Tralvo400;

// Inputs that vary, so neither side folds them into constants.
struct EventInputs {
    std::int32_t importance, severity, logLevel, tag, feature;
};

std::vector<EventInputs> eventInputs() {
    std::vector<EventInputs> inputs;
    for (std::int32_t i = 0; i < 256; ++i) inputs.push_back({i % 6 - 1, i % 5 - 1, i % 5 - 1, i % 4, i % 3});
    return inputs;
}

// What a caller fills when it builds the record itself: the same fields, no checks.
struct HandEvent {
    std::int32_t importance, severity, logLevel;
    At at;
    const char* text;
    bool active, alert;
    std::int32_t tag, feature;
    void* device;
};

void BM_EventInfoByHand(benchmark::State& state) {
    const auto inputs = eventInputs();
    std::int64_t check = 0;
    for (auto _ : state) {
        for (const auto& in : inputs) {
            HandEvent e{in.importance, in.severity, in.logLevel, At("f.cpp", 1, "fn"), nullptr, true, false,
                        in.tag, in.feature, nullptr};
            benchmark::DoNotOptimize(e);
            check += e.importance + e.severity + e.logLevel + e.tag + e.feature;
        }
    }
    if (check == 0) state.SkipWithError("no work done");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}

void BM_EventInfoNormalised(benchmark::State& state) {
    const auto inputs = eventInputs();
    std::int64_t check = 0;
    for (auto _ : state) {
        for (const auto& in : inputs) {
            EventInfo e(static_cast<Imp>(in.importance), static_cast<Sev>(in.severity),
                        static_cast<QuenexLogLevel>(in.logLevel), At("f.cpp", 1, "fn"), nullptr, true, false, in.tag,
                        in.feature, nullptr);
            benchmark::DoNotOptimize(e);
            check += static_cast<std::int32_t>(e.importance()) + static_cast<std::int32_t>(e.severity()) +
                     static_cast<std::int32_t>(e.log_level()) + e.scope_tag() + e.feature();
        }
    }
    if (check == 0) state.SkipWithError("no work done");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}

constexpr int kFiles = 1000;

std::string fileName(int i) { return "source_file_" + std::to_string(i) + ".cpp"; }

// The names asked for: every file, in a scattered order.
std::vector<std::string> queries() {
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) names.push_back(fileName((i * 7919) % kFiles));
    return names;
}

void BM_BareMapLookup(benchmark::State& state) {
    std::map<std::string, bool> map;
    for (int i = 0; i < kFiles; ++i) map.emplace(fileName(i), i % 2 == 0);
    const auto names = queries();
    std::int64_t on = 0;
    for (auto _ : state)
        for (const auto& name : names) {
            const auto it = map.find(name);
            on += it != map.end() && it->second;
        }
    if (on != state.iterations() * kFiles / 2) state.SkipWithError("wrong answers");
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ByFileLineLookup(benchmark::State& state) {
    Admin::ByFileLine filter(false);
    // Even files on; every file also has a few lines switched off elsewhere, as real filters do.
    for (int i = 0; i < kFiles; ++i) {
        filter.set("src/" + fileName(i), Admin::ByFileLine::Bounds::all(), i % 2 == 0);
        filter.set("src/" + fileName(i), Admin::ByFileLine::Bounds(500, 520), i % 2 != 0);
    }
    const auto names = queries();
    std::int64_t on = 0;
    for (auto _ : state)
        for (const auto& name : names) on += filter.get(name, 42);
    if (on != state.iterations() * kFiles / 2) state.SkipWithError("wrong answers");
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// A system root of its own holding C:\lists\big.lst with 10,000 entry lines.
class ListFile {
public:
    ListFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tralvo-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        ::setenv("ZAVREL_SYSTEM_ROOT", root_.c_str(), 1);
        std::filesystem::create_directories(root_ / "drives" / "c" / "lists");
        std::ofstream out(root_ / "drives" / "c" / "lists" / "big.lst", std::ios::binary);
        out << "# scopes timed by the statistics library\n[Backends]\n";
        for (int i = 0; i < kLines - 2; ++i)
            out << "Team" << i % 17 << "/Ns" << i % 13 << "::Class" << i << "::method=" << i % 4 << '\n';
        ok_ = static_cast<bool>(out);
    }
    ~ListFile() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return ok_; }
    std::string windowsPath() const { return "C:\\lists\\big.lst"; }
    std::filesystem::path hostPath() const { return root_ / "drives" / "c" / "lists" / "big.lst"; }

    static constexpr int kLines = 10000;

private:
    std::filesystem::path root_;
    bool ok_ = false;
};

void BM_ReadListLines(benchmark::State& state) {
    ListFile file;
    if (!file.ok()) return state.SkipWithError("cannot write the list file");
    for (auto _ : state) {
        std::ifstream in(file.hostPath(), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (lines.size() != ListFile::kLines) return state.SkipWithError("wrong line count");
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * ListFile::kLines);
}

// Reading alone, keeping nothing: the floor under both of the above.
void BM_ReadListLinesOnly(benchmark::State& state) {
    ListFile file;
    if (!file.ok()) return state.SkipWithError("cannot write the list file");
    for (auto _ : state) {
        std::ifstream in(file.hostPath(), std::ios::binary);
        std::int64_t lines = 0;
        for (std::string line; std::getline(in, line);) {
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
        if (lines != ListFile::kLines) return state.SkipWithError("wrong line count");
    }
    state.SetItemsProcessed(state.iterations() * ListFile::kLines);
}

void BM_LoadListFile(benchmark::State& state) {
    ListFile file;
    if (!file.ok()) return state.SkipWithError("cannot write the list file");
    for (auto _ : state) {
        Pemsa::InstrumentationList list;
        if (!list.load(file.windowsPath()) || list.size() != ListFile::kLines - 2)
            return state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * ListFile::kLines);
}

}  // namespace

BENCHMARK(BM_EventInfoByHand);
BENCHMARK(BM_EventInfoNormalised);
BENCHMARK(BM_BareMapLookup);
BENCHMARK(BM_ByFileLineLookup);
BENCHMARK(BM_ReadListLinesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadListLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadListFile)->Unit(benchmark::kMicrosecond);
