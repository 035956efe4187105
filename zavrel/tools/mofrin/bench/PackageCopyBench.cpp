// PackageCopyBench.cpp — copying a DU folder into an output package with copyDU beside a plain
// recursive copy (std::filesystem) of the same tree, to show what the path mapping and the file
// service add to the copy itself.
#include <zavrel/tools/mofrin/PackageFileUtil.h>

#include <zavrel/core/model/ResolvedID.h>

#include <platform/SystemRoot.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A throw-away system root for one benchmark.
struct BenchRoot : testsupport::TempSystemRoot {
    bool ok() const { return !path().empty(); }
    fs::path drive() const { return path() / "drives" / "c"; }
};

const ResolvedID kDU(L"reports.server-4.0-core-32");

// The DU folder C:\pkg\dunit\<id>: `files` files of 8 KiB spread over four subfolders.
fs::path writeDU(const BenchRoot& root, int files) {
    const fs::path du = root.drive() / "pkg" / "dunit" / "reports.server-4.0-core-32";
    const std::string content(8192, 'x');
    for (int i = 0; i < files; ++i) {
        const fs::path file = du / ("sub" + std::to_string(i % 4)) / ("file" + std::to_string(i) + ".bin");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    return du;
}

std::size_t countFiles(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

void BM_PlainRecursiveCopy(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    const fs::path source = writeDU(root, static_cast<int>(state.range(0)));
    const fs::path target = root.drive() / "out" / "dunit" / "reports.server-4.0-core-32";
    for (auto _ : state) {
        fs::create_directories(target.parent_path());
        fs::copy(source, target, fs::copy_options::recursive);
        state.PauseTiming();
        const bool complete = countFiles(target) == static_cast<std::size_t>(state.range(0));
        fs::remove_all(root.drive() / "out");
        state.ResumeTiming();
        if (!complete) return state.SkipWithError("copy incomplete");
    }
}

void BM_CopyDU(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) return state.SkipWithError("no temporary root");
    writeDU(root, static_cast<int>(state.range(0)));
    const fs::path target = root.drive() / "out" / "dunit" / "reports.server-4.0-core-32";
    const std::wstring source = getDUFolderPath(L"C:\\pkg", kDU, true);
    for (auto _ : state) {
        copyDU(source, L"C:\\out", kDU, true, true);
        state.PauseTiming();
        const bool complete = countFiles(target) == static_cast<std::size_t>(state.range(0));
        fs::remove_all(root.drive() / "out");
        state.ResumeTiming();
        if (!complete) return state.SkipWithError("copy incomplete");
    }
}

}  // namespace

BENCHMARK(BM_PlainRecursiveCopy)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDU)->Arg(40)->Arg(400)->Unit(benchmark::kMillisecond);
