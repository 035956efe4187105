// GenerateBench.cpp — generating an OEM package from a package of 200 DUs with the package
// pipeline beside a plain recursive copy of that package, and the baseline search of a root of
// 1,000 folders beside a bare recursive walk of it.
//
// The DU copies of the pipeline map each target "dunit" folder once (DUFolderCopier): mapping a
// DU folder that does not exist yet lists its parent to look for the name in another case, and
// doing that for every DU made the generation quadratic in the DU count (2.7 times the plain
// copy at 200 DUs, most of the difference in those listings).
#include "../tests/MofrinTestPackages.h"

#include <zavrel/tools/mofrin/InstallerBaselines.h>
#include <zavrel/tools/mofrin/OemPackage.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/OemDeltaParser.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct BenchRoot : testsupport::TempSystemRoot {
    bool ok() const { return !path().empty(); }
    fs::path drive() const { return path() / "drives" / "c"; }
};

constexpr char kDescription[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<oem name=\"Acme\"><cloneProduct sourceId=\"quenex.many-4.0-core-nu\">"
    "<replaceProperty id=\"ServerPort\" defaultValue=\"7400\"/></cloneProduct></oem>\n";

std::size_t countFolders(const fs::path& folder) {
    std::size_t count = 0;
    if (!fs::exists(folder)) return 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_directory() ? 1 : 0;
    return count;
}

void BM_PlainPackageCopy(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    const int dus = static_cast<int>(state.range(0));
    mofrintest::writeManyDUPackage(root.drive() / "pkg", dus);
    for (auto _ : state) {
        fs::copy(root.drive() / "pkg", root.drive() / "out", fs::copy_options::recursive);
        state.PauseTiming();
        const bool complete = countFolders(root.drive() / "out" / "dunit") == static_cast<std::size_t>(dus + 3);
        fs::remove_all(root.drive() / "out");
        state.ResumeTiming();
        if (!complete) return state.SkipWithError("copy incomplete");
    }
}

void BM_GeneratePackage(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    const int dus = static_cast<int>(state.range(0));
    mofrintest::writeManyDUPackage(root.drive() / "pkg", dus);
    testsupport::writeFile(root.drive() / "oem.xml", kDescription);
    setConsoleLogLevel(L"error");
    for (auto _ : state) {
        // The pipeline changes the deltas' lists as it runs: each run parses its own.
        state.PauseTiming();
        const auto deltas = OemParser::OemDeltaParser::parse(L"C:\\oem.xml");
        fs::create_directories(root.drive() / "out");
        state.ResumeTiming();
        const int result = ProcessOemPackage(L"C:\\out", {}, deltas, L"C:\\pkg", true);
        state.PauseTiming();
        // The product DU, the two setup DUs and every referenced DU.
        const bool complete =
            result == 0 && countFolders(root.drive() / "out" / "dunit") == static_cast<std::size_t>(dus + 3);
        fs::remove_all(root.drive() / "out");
        state.ResumeTiming();
        if (!complete) return state.SkipWithError("generation failed");
    }
    setConsoleLogLevel(L"info");
}

// A search root of `folders` folders: ten installers, the rest plain folders three levels deep,
// each with a file.
void writeSearchRoot(const fs::path& base, int folders) {
    for (int i = 0; i < 10; ++i) {
        const fs::path installer = base / ("release" + std::to_string(i)) / "installer";
        testsupport::writeFile(installer / "setup.ini", "PRODUCT=quenex.reports-4.0-core-nu\n");
        testsupport::writeFile(installer / "setup.exe", "MZ");
        fs::create_directories(installer / "zavrel");
        fs::create_directories(installer / "dunit");
    }
    for (int i = 0; i < folders - 40; ++i) {
        const fs::path folder = base / ("tree" + std::to_string(i % 10)) / ("group" + std::to_string(i % 97)) /
                                ("leaf" + std::to_string(i));
        testsupport::writeFile(folder / "readme.txt", "x");
    }
}

void BM_BareWalk(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeSearchRoot(root.drive() / "base", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t folders = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root.drive() / "base"))
            folders += entry.is_directory() ? 1 : 0;
        benchmark::DoNotOptimize(folders);
        if (folders < static_cast<std::size_t>(state.range(0)) - 40) return state.SkipWithError("walk incomplete");
    }
}

void BM_FindInstallers(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeSearchRoot(root.drive() / "base", static_cast<int>(state.range(0)));
    setConsoleLogLevel(L"error");
    for (auto _ : state) {
        const auto found = findInstallers(L"C:\\base");
        if (found->size() != 10) return state.SkipWithError("installers not found");
    }
    setConsoleLogLevel(L"info");
}

}  // namespace

BENCHMARK(BM_PlainPackageCopy)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratePackage)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWalk)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInstallers)->Arg(1000)->Unit(benchmark::kMillisecond);
