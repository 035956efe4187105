// HostPathBench.cpp — mapping a Windows path whose last folder is new, inside a folder of N
// entries, as an install does for each product (its payload folder, the installer cache), beside
// the host's own work for the same folder: the look-up of the exact path and its making.
#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A system root with C:\Payload holding `entries` product folders du0 ... du<entries-1>.
struct PayloadRoot : testsupport::TempSystemRoot {
    fs::path payload;
    explicit PayloadRoot(long entries) {
        payload = path() / "drives/c/Payload";
        fs::create_directories(payload);
        for (long i = 0; i < entries; ++i) ::mkdir((payload / ("du" + std::to_string(i))).c_str(), 0755);
    }
};

// Each pass maps "C:\PAYLOAD\new\file.dat" for a folder not there yet (so the payload folder is
// searched without regard to case), then makes and removes that folder: the folder keeps N
// entries and changes on every pass, as while an install runs.
void BM_MapNewNameInLargeFolder(benchmark::State& state) {
    PayloadRoot root(state.range(0));
    long pass = 0;
    for (auto _ : state) {
        const std::string name = "new" + std::to_string(pass++);
        const fs::path host = platform::toHostPath(std::string_view("C:\\PAYLOAD\\" + name + "\\file.dat"));
        const fs::path folder = root.payload / name;
        if (host != folder / "file.dat") return state.SkipWithError("wrong mapping");
        if (::mkdir(folder.c_str(), 0755) != 0 || ::rmdir(folder.c_str()) != 0) return state.SkipWithError("mkdir failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapNewNameInLargeFolder)->Arg(100)->Arg(1000)->Arg(10000);

// Reference: the host's part of the same pass, the exact path looked up (missing), the folder
// made and removed.
void BM_RawLookUpAndMakeInLargeFolder(benchmark::State& state) {
    PayloadRoot root(state.range(0));
    long pass = 0;
    for (auto _ : state) {
        const fs::path folder = root.payload / ("new" + std::to_string(pass++));
        struct stat facts {};
        if (::lstat((folder / "file.dat").c_str(), &facts) == 0) return state.SkipWithError("unexpected entry");
        if (::mkdir(folder.c_str(), 0755) != 0 || ::rmdir(folder.c_str()) != 0) return state.SkipWithError("mkdir failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawLookUpAndMakeInLargeFolder)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
