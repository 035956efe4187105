// The registry key object and the file object beside what they stand on: Registry::ReadValue
// beside platform::registry::readValue of the same value (both read and convert it to text),
// and SFile sequential writes and reads of 100 MB beside POSIX write/read with the same 1 MiB
// buffer on the same file.
#include <registrykeys/Registry.h>
#include <corvak/SFile.h>

#include <platform/HostPath.h>
#include <platform/Registry.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace CORVAK_NAMESPACE;
namespace reg = platform::registry;
namespace fs = std::filesystem;

// A throw-away system root for the whole program.
struct BenchRoot {
    fs::path path;
    BenchRoot() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/corvak-bench-XXXXXX";
        path = ::mkdtemp(pattern);
        ::setenv("ZAVREL_SYSTEM_ROOT", path.c_str(), 1);
        // Comes after the environment variable has been set, and so does the registry write below;
        // both are meant for the temporary root.
        fs::create_directories(path / "drives" / "c" / "bench");
        if (reg::writeValue(reg::Hive::LocalMachine, L"Software\\Bench", L"Path",
                            reg::Value::string(L"C:\\Program Files\\Bench")) != 0)
            std::abort();
    }
    ~BenchRoot() {
        // The error_code form keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Built on the first call and removed at program exit. Each benchmark calls it before any registry
// or file access, so any of them can be the first to run.
BenchRoot& root() {
    static BenchRoot r;
    return r;
}

#if defined(CORVAK_WIDE_UNITS)
// Adjacent literals merge and take the prefix of the first: BT("Path") becomes u"" "Path", which
// is u"Path". The argument must be a literal, not a variable.
#define BT(text) u"" text
#else
#define BT(text) text
#endif

void BM_RegistryReadValue(benchmark::State& state) {
    root();
    // Made once outside the loop, so the figure covers ReadValue and the string it returns, not
    // the construction of the key.
    const Registry key(SLibStringCI(BT("Software\\Bench")), SLibStringCI(), HKEY_LOCAL_MACHINE);
    const SLibString name(BT("Path"));
    for (auto _ : state) {
        SLibString v = key.ReadValue(name);
        // "C:\Program Files\Bench" has 22 characters: 3 for the drive, 13 for the folder name, 1
        // for the separator and 5 for the last part.
        if (v.getNChars() != 22)
            state.SkipWithError("wrong value");
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_RegistryReadValue);

void BM_PlatformReadValue(benchmark::State& state) {
    root();
    for (auto _ : state) {
        reg::Value v;
        if (reg::readValue(reg::Hive::LocalMachine, L"Software\\Bench", L"Path", v) != 0 || v.text.size() != 22)
            state.SkipWithError("wrong value");
        std::wstring text = v.text;  // the text handed out, as the key object does
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_PlatformReadValue);

constexpr size_t kChunk = 1 << 20;
// A whole multiple of the chunk, 104,857,600 bytes, so the loops that step by kChunk end exactly
// on it.
constexpr size_t kTotal = 100 * kChunk;

void BM_SFileWrite(benchmark::State& state) {
    root();
    std::vector<char> buffer(kChunk, 'x');
    for (auto _ : state) {
        // Opened inside the loop and truncated, so every iteration writes a file that starts
        // empty, and opening counts as part of the time.
        SFile f(SLibString(BT("C:\\bench\\sfile.bin")), SFile::writeOnly | SFile::create | SFile::truncate);
        for (size_t done = 0; done < kTotal; done += kChunk)
            if (f.write(buffer.data(), kChunk) != static_cast<int>(kChunk))
                state.SkipWithError("short write");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_SFileWrite)->Unit(benchmark::kMillisecond);

void BM_PosixWrite(benchmark::State& state) {
    root();
    std::vector<char> buffer(kChunk, 'x');
    for (auto _ : state) {
        const std::string host = platform::toHostPath(std::wstring(L"C:\\bench\\posix.bin")).string();
        // O_TRUNC matches the truncate flag of the SFile benchmark. No sync follows, so the time
        // need not include the data reaching the disk.
        const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        for (size_t done = 0; done < kTotal; done += kChunk)
            if (::write(fd, buffer.data(), kChunk) != static_cast<ssize_t>(kChunk))
                state.SkipWithError("short write");
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_PosixWrite)->Unit(benchmark::kMillisecond);

void BM_SFileRead(benchmark::State& state) {
    root();
    std::vector<char> buffer(kChunk);
    {
        // Prepares the file before timing. The block ends the writer's life before the first
        // reader opens the same file.
        SFile f(SLibString(BT("C:\\bench\\read.bin")), SFile::writeOnly | SFile::create | SFile::truncate);
        std::vector<char> data(kChunk, 'r');
        for (size_t done = 0; done < kTotal; done += kChunk)
            f.write(data.data(), kChunk);
    }
    for (auto _ : state) {
        SFile f(SLibString(BT("C:\\bench\\read.bin")), SFile::readOnly);
        size_t total = 0;
        // A result of 0 marks the end of the file; the total is then checked against the full 100
        // MiB.
        while (const int n = f.read(buffer.data(), kChunk))
            total += static_cast<size_t>(n);
        if (total != kTotal)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
BENCHMARK(BM_SFileRead)->Unit(benchmark::kMillisecond);

// Reads the file that BM_SFileRead left behind and does not create one itself, so that benchmark
// has to run earlier in the same process.
void BM_PosixRead(benchmark::State& state) {
    root();
    std::vector<char> buffer(kChunk);
    for (auto _ : state) {
        const std::string host = platform::toHostPath(std::wstring(L"C:\\bench\\read.bin")).string();
        const int fd = ::open(host.c_str(), O_RDONLY);
        size_t total = 0;
        ssize_t n = 0;
        // Stops at the end of the file and on an error alike; the total tells the two apart.
        while ((n = ::read(fd, buffer.data(), kChunk)) > 0)
            total += static_cast<size_t>(n);
        ::close(fd);
        if (total != kTotal)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
}
// Registration order is run order, so this line must stay below the registration of BM_SFileRead,
// which writes the file.
BENCHMARK(BM_PosixRead)->Unit(benchmark::kMillisecond);

} // namespace
