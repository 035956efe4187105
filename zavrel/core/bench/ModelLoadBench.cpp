// ModelLoadBench.cpp — loading a generated package of DU folders through the install model
// manager, beside RapidXml reading and parsing the same seed and assembly list files.
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/PackageModels.h>

#include "GeneratedSeeds.h"

#include <benchmark/benchmark.h>

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_utils.hpp>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// A system root of its own holding C:\pkg\dunit\gen.duN\ for N below `count`, each with
/// seed.xml and assemblylist.xml.
struct GeneratedPackage {
    fs::path root;
    int count = 0;
    std::uintmax_t xmlBytes = 0;
    bool ready = false;
    explicit GeneratedPackage(int duCount) : count(duCount) {
        std::string pattern = (fs::temp_directory_path() / "zavrel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        root = pattern;
        for (int n = 0; n < count; ++n) {
            const fs::path folder = hostFolder(n);
            fs::create_directories(folder);
            const std::string seed = benchseeds::generatedSeed(n);
            const std::string list = benchseeds::generatedAssemblyList(n);
            std::ofstream(folder / "seed.xml") << seed;
            std::ofstream(folder / "assemblylist.xml") << list;
            xmlBytes += seed.size() + list.size();
        }
        ready = true;
    }
    ~GeneratedPackage() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
    fs::path hostFolder(int n) const { return root / "drives" / "c" / "pkg" / "dunit" / ("gen.du" + std::to_string(n)); }
    static std::wstring windowsFolder(int n) { return L"C:\\pkg\\dunit\\gen.du" + std::to_wstring(n); }
};

/// The package of `count` DUs (made on first use), with the system root pointed at it: other
/// benchmarks of this binary may have pointed it at a root of their own.
GeneratedPackage& generatedPackage(int count) {
    static std::map<int, std::unique_ptr<GeneratedPackage>> packages;
    auto& package = packages[count];
    if (!package) package = std::make_unique<GeneratedPackage>(count);
    if (package->ready) setenv("ZAVREL_SYSTEM_ROOT", package->root.c_str(), 1);
    return *package;
}

/// The heap in use now, in bytes.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// The reference: RapidXml reads and parses every seed and assembly list of the package.
void BM_ParsePackageRawRapidXml(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto& package = generatedPackage(count);
    if (!package.ready) return state.SkipWithError("no generated package");
    for (auto _ : state) {
        // Listing the DU folders is part of the work on both sides.
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(package.root / "drives" / "c" / "pkg" / "dunit")) {
            if (entry.is_directory()) folders.push_back(entry.path());
        }
        int parsed = 0;
        for (const auto& folder : folders) {
            for (const char* name : {"seed.xml", "assemblylist.xml"}) {
                rapidxml::file<char> file((folder / name).c_str());
                rapidxml::xml_document<char> document;
                document.parse<rapidxml::parse_validate_closing_tags>(file.data());
                if (document.first_node() != nullptr) ++parsed;
            }
        }
        if (parsed != 2 * count) return state.SkipWithError("a generated file did not parse");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ParsePackageRawRapidXml)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/// Ours: a new manager loads every DU folder of the package into DU models.
void BM_LoadPackageInstallModelManager(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto& package = generatedPackage(count);
    if (!package.ready) return state.SkipWithError("no generated package");
    for (auto _ : state) {
        InstallModelManager manager;
        for (int n = 0; n < count; ++n) {
            auto du = manager.GetDUModel(GeneratedPackage::windowsFolder(n), false);
            if (!du) return state.SkipWithError("a generated DU did not load");
            benchmark::DoNotOptimize(du);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_LoadPackageInstallModelManager)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/// The whole package in one call: listing the DU folders, reading each and indexing it. Also
/// reports the heap one loaded package holds per DU beside the XML bytes per DU, and the
/// process's peak resident size.
void BM_LoadPackageModels(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto& package = generatedPackage(count);
    if (!package.ready) return state.SkipWithError("no generated package");
    for (auto _ : state) {
        InstallModelManager manager;
        const PackageModels models = LoadPackageModels(manager, L"C:\\pkg\\");
        if (!models.unreadableFolders.empty() || models.duIndex->isEmpty()) {
            return state.SkipWithError("a generated DU did not load");
        }
        benchmark::DoNotOptimize(models.duIndex);
    }
    state.SetItemsProcessed(state.iterations() * count);

    // Memory, outside the timed loop.
    malloc_trim(0);
    const std::size_t before = heapInUse();
    std::size_t held = 0;
    {
        InstallModelManager manager;
        const PackageModels models = LoadPackageModels(manager, L"C:\\pkg\\");
        held = heapInUse() - before;
    }
    state.counters["KB_per_DU"] = static_cast<double>(held) / 1024.0 / count;
    state.counters["XML_KB_per_DU"] = static_cast<double>(package.xmlBytes) / 1024.0 / count;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_RSS_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_LoadPackageModels)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/// The same manager asked again for every folder: the kept models answer without reading.
void BM_CachedPackageInstallModelManager(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto& package = generatedPackage(count);
    if (!package.ready) return state.SkipWithError("no generated package");
    InstallModelManager manager;
    for (int n = 0; n < count; ++n) (void)manager.GetDUModel(GeneratedPackage::windowsFolder(n), false);
    for (auto _ : state) {
        for (int n = 0; n < count; ++n) benchmark::DoNotOptimize(manager.GetDUModel(GeneratedPackage::windowsFolder(n), false));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CachedPackageInstallModelManager)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
