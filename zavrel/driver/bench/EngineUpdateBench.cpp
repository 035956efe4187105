// EngineUpdateBench.cpp — the update of an install root's engine copy beside a plain copy of
// the same package folder (with and without one flush of the copied tree): the cost of the
// update's temporary folder, its two renames, the removal of the previous copy, the trust
// check of the installed engine and the flush before the swap.
//
// Measured first with the shared file class's copy, which syncs every file as it copies: 47x
// the plain copy for 1,000 files. The update now copies through the page cache and flushes the
// finished tree once (platform/FileCopy.h).
#include <zavrel/driver/InstallZavrelUtil.h>

#include <platform/FileCopy.h>
#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = 16 * 1024;

// A package with an engine folder of `files` files of 16 KiB in eight subfolders, and setup.exe.
void makePackage(const fs::path& media, int files) {
    const std::string content(kFileBytes, 'z');
    testsupport::writeFile(media / "setup.exe", content);
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(media / "zavrel" / ("part" + std::to_string(i % 8)) / ("file" + std::to_string(i) + ".bin"),
                               content);
}

std::size_t countFiles(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file()) ++count;
    return count;
}

// Reference: remove the previous copy, copy the engine folder and the bootstrap program, and
// with `flushed` make the copy durable as the update does.
void plainCopy(benchmark::State& state, bool flushed) {
    testsupport::TempSystemRoot root;
    const fs::path media = platform::toHostPath(L"C:\\Media");
    const fs::path installed = platform::toHostPath(L"C:\\Root\\InstallData\\zavrel");
    makePackage(media, static_cast<int>(state.range(0)));
    fs::create_directories(installed.parent_path());
    for (auto _ : state) {
        fs::remove_all(installed);
        fs::copy(media / "zavrel", installed, fs::copy_options::recursive);
        fs::copy_file(media / "setup.exe", platform::toHostPath(L"C:\\Root\\setup.exe"),
                      fs::copy_options::overwrite_existing);
        if (flushed && (platform::flushTree(L"C:\\Root\\InstallData\\zavrel") != 0 ||
                        platform::flushTree(L"C:\\Root\\setup.exe") != 0)) {
            state.SkipWithError("flush failed");
            break;
        }
    }
    if (countFiles(installed) != static_cast<std::size_t>(state.range(0))) state.SkipWithError("copy incomplete");
}

void BM_PlainCopyEngineFolder(benchmark::State& state) { plainCopy(state, false); }
BENCHMARK(BM_PlainCopyEngineFolder)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PlainCopyEngineFolderFlushed(benchmark::State& state) { plainCopy(state, true); }
BENCHMARK(BM_PlainCopyEngineFolderFlushed)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Ours: the same folder through zavrel_temp and zavrel_old, the previous copy checked first.
void BM_UpdateEngineFiles(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    setenv(kCopyRetryPauseVariable, "0", 1);
    const fs::path media = platform::toHostPath(L"C:\\Media");
    const fs::path installed = platform::toHostPath(L"C:\\Root\\InstallData\\zavrel");
    makePackage(media, static_cast<int>(state.range(0)));
    fs::create_directories(installed.parent_path());
    for (auto _ : state) {
        if (!UpdateEngineFiles(L"C:\\Media\\", L"C:\\Root\\")) {
            state.SkipWithError("update failed");
            break;
        }
    }
    if (countFiles(installed) != static_cast<std::size_t>(state.range(0))) state.SkipWithError("update incomplete");
}
BENCHMARK(BM_UpdateEngineFiles)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
