// CopyFolderBench.cpp — CopyFolder2 copying a generated engine folder beside a plain recursive
// copy of the same folder (directory_iterator and copy_file on host paths). Goal: within 1.2x.
//
// The engine folder: 3 runtime-like subfolders and 20 component folders of 25 files of 8 KB,
// each with a nested folder of 5 more files (600 files, about 4.9 MB). Both sides copy into a
// fresh destination each iteration (the previous copy is removed outside the timing) and both
// results are checked by counting the copied files.
#include <zavrel/tools/setup/BootstrapLog.h>
#include <zavrel/tools/setup/FolderUtil.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 25;
constexpr int kNestedFiles = 5;
constexpr std::size_t kFileSize = 8192;
constexpr std::size_t kExpectedFiles = 3 * kNestedFiles + kFolders * (kFilesPerFolder + kNestedFiles);

const std::wstring kSource = L"D:\\pkg\\zavrel";
const std::wstring kDestination = L"C:\\Temp\\copy";

void writeBytes(const fs::path& file, std::size_t size, char seed) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::string bytes(size, seed);
    for (std::size_t i = 0; i < size; i += 97) bytes[i] = static_cast<char>(i * 31 + seed);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// "<prefix><n><suffix>", built by appending (a literal + to_string trips a false warning of g++ 12).
std::string numbered(const char* prefix, int n, const char* suffix) {
    std::string name(prefix);
    name.append(std::to_string(n)).append(suffix);
    return name;
}

struct EngineFolder : testsupport::TempSystemRoot {
    EngineFolder() {
        source = platform::toHostPath(kSource);
        destination = platform::toHostPath(kDestination);
        for (const char* runtime : {"Microsoft.VC80.CRT", "Microsoft.VC80.MFC", "uitext"})
            for (int f = 0; f < kNestedFiles; ++f)
                writeBytes(source / runtime / numbered("file", f, ".dll"), kFileSize, 'r');
        for (int d = 0; d < kFolders; ++d) {
            const fs::path folder = source / numbered("component", d, "");
            for (int f = 0; f < kFilesPerFolder; ++f)
                writeBytes(folder / numbered("file", f, ".bin"), kFileSize, static_cast<char>('a' + d));
            for (int f = 0; f < kNestedFiles; ++f)
                writeBytes(folder / "nested" / numbered("n", f, ".xml"), kFileSize, 'n');
        }
        fs::create_directories(destination.parent_path());
    }
    fs::path source;
    fs::path destination;
};

std::size_t countFiles(const fs::path& folder) {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) ++files;
    return files;
}

void plainCopy(const fs::path& from, const fs::path& to) {
    fs::create_directory(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.is_directory()) plainCopy(entry.path(), to / entry.path().filename());
        else fs::copy_file(entry.path(), to / entry.path().filename());
    }
}

void BM_CopyFolder2(benchmark::State& state) {
    EngineFolder engine;
    setuptool::BootstrapLog log;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(engine.destination);
        state.ResumeTiming();
        if (!setuptool::CopyFolder2(kSource, kDestination, {}, log)) state.SkipWithError("copy failed");
    }
    if (countFiles(engine.destination) != kExpectedFiles) state.SkipWithError("wrong number of files copied");
    state.counters["files"] = static_cast<double>(kExpectedFiles);
}

void BM_PlainRecursiveCopy(benchmark::State& state) {
    EngineFolder engine;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(engine.destination);
        state.ResumeTiming();
        plainCopy(engine.source, engine.destination);
    }
    if (countFiles(engine.destination) != kExpectedFiles) state.SkipWithError("wrong number of files copied");
    state.counters["files"] = static_cast<double>(kExpectedFiles);
}

}  // namespace

BENCHMARK(BM_CopyFolder2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRecursiveCopy)->Unit(benchmark::kMillisecond);
