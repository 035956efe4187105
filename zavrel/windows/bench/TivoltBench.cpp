// TivoltBench.cpp — the helper library beside the bare work it wraps, on the same data:
//   - a CInstallRegistry read beside platform::registry::readValue (and an open-and-read pair
//     beside openKey + readValue);
//   - DeleteKey of a tree of 1,000 and 10,000 keys (the cost grows with the keys), beside the
//     bare bottom-up delete through the platform;
//   - ReplaceFileVariables on a 100 MB file beside a streaming copy of its lines into a
//     temporary file renamed over it; both report the growth of the peak resident size.
#include <zavrel/windows/InstallRegistry.h>
#include <zavrel/windows/TextFile.h>

#include "TempSystemRoot.h"

#include <platform/HostPath.h>
#include <platform/Registry.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/resource.h>

namespace {

namespace reg = platform::registry;
namespace fs = std::filesystem;

// Path below the hive, shared by the seeding and the reads. BM_InstallRegistryOpenAndRead spells
// the same path out behind its hive name, so the two must change together.
constexpr const wchar_t* kKey = L"SOFTWARE\\Maker\\Product\\Settings";

// Throws because it has no benchmark state to report through. Each caller creates its
// TempSystemRoot first and seeds before its loop, so the write is not timed.
void seedValue() {
    if (reg::writeValue(reg::Hive::LocalMachine, kKey, L"InstallDir", reg::Value::string(L"C:\\Program Files\\Maker\\Product")) != 0)
        throw std::runtime_error("seed failed");
}

void BM_RawReadValue(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    seedValue();
    reg::Value value;
    for (auto _ : state) {
        if (reg::readValue(reg::Hive::LocalMachine, kKey, L"InstallDir", value) != 0) state.SkipWithError("read failed");
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(value.text.data());
    }
}
BENCHMARK(BM_RawReadValue);

void BM_InstallRegistryGetString(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    seedValue();
    CInstallRegistry registry;
    // Opened once, ahead of the loop: the passes time GetString on a key already held, while the
    // raw counterpart names hive and path in every call.
    if (!registry.OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ)) state.SkipWithError("open failed");
    CString value;
    for (auto _ : state) {
        if (!registry.GetString(L"InstallDir", value)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value.GetString());
    }
}
BENCHMARK(BM_InstallRegistryGetString);

void BM_RawOpenAndRead(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    seedValue();
    reg::Value value;
    for (auto _ : state) {
        // The two calls share no handle: openKey only has to succeed, and readValue gets the whole
        // path again. Together they stand for the OpenKey and GetString pair of the next
        // benchmark.
        if (reg::openKey(reg::Hive::LocalMachine, kKey) != 0 || reg::readValue(reg::Hive::LocalMachine, kKey, L"InstallDir", value) != 0)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value.text.data());
    }
}
BENCHMARK(BM_RawOpenAndRead);

void BM_InstallRegistryOpenAndRead(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    seedValue();
    CInstallRegistry registry;
    CString value;
    for (auto _ : state) {
        // One object serves all passes, so each OpenKey also replaces the key held from the pass
        // before. The full-path form adds the splitting off of the hive name to the measured work.
        if (!registry.OpenKey(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Product\\Settings", KEY_READ) ||
            !registry.GetString(L"InstallDir", value))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(value.GetString());
    }
}
BENCHMARK(BM_InstallRegistryOpenAndRead);

// A tree of `keys` keys below SOFTWARE\Tree: groups of 100 sub-keys, each holding one value.
void buildTree(int keys) {
    // Each group key counts along with its 99 sub-keys, which makes 100. For 1,000 keys that is 10
    // groups of 1 + 99, with the Tree key itself on top. A remainder below 100 is dropped by the
    // division.
    const int groups = keys / 100;
    for (int g = 0; g < groups; ++g)
        for (int k = 0; k < 99; ++k) {
            const std::wstring path = L"SOFTWARE\\Tree\\G" + std::to_wstring(g) + L"\\K" + std::to_wstring(k);
            if (reg::writeValue(reg::Hive::LocalMachine, path, L"v", reg::Value::dword(1)) != 0)
                throw std::runtime_error("tree failed");
        }
}

void BM_InstallRegistryDeleteKey(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    for (auto _ : state) {
        // Each delete uses up the tree, so every pass needs a new one; building it stays outside
        // the measured time.
        state.PauseTiming();
        buildTree(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        CInstallRegistry registry;
        if (!registry.DeleteKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tree")) state.SkipWithError("delete failed");
    }
    // Looks through the platform instead of relying on DeleteKey's own result: only "not found"
    // for the top key shows that the tree is gone.
    if (reg::openKey(reg::Hive::LocalMachine, L"SOFTWARE\\Tree") != platform::kErrorFileNotFound) state.SkipWithError("tree left");
}
// The fixed count keeps the library from choosing its own number of passes, each of which would
// build a whole tree again.
BENCHMARK(BM_InstallRegistryDeleteKey)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Deletes depth first: the names are collected before anything below the key is removed, then each
// sub-tree goes, then the key itself. For SOFTWARE\Tree that means G0's K keys, then G0, and Tree
// last. The key must exist, since a failed enumeration throws.
void rawDeleteTree(const std::wstring& path) {
    std::vector<std::wstring> names;
    if (reg::enumSubKeys(reg::Hive::LocalMachine, path, names) != 0) throw std::runtime_error("enum failed");
    for (const auto& name : names) rawDeleteTree(path + L"\\" + name);
    if (reg::deleteKey(reg::Hive::LocalMachine, path) != 0) throw std::runtime_error("delete failed");
}

void BM_RawDeleteTree(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    for (auto _ : state) {
        state.PauseTiming();
        buildTree(static_cast<int>(state.range(0)));
        state.ResumeTiming();
        // Any failing step throws out of the benchmark, so no check for a leftover tree follows
        // the loop.
        rawDeleteTree(L"SOFTWARE\\Tree");
    }
}
BENCHMARK(BM_RawDeleteTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- ReplaceFileVariables on 100 MB --------------------------------------------------------

constexpr std::size_t kFileBytes = 100u * 1024 * 1024;

// An action context that answers nothing and drops its log lines.
class QuietContext final : public IActionContext {
public:
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring&) override { return nullptr; }
    void SetProperty(const std::wstring&, const std::wstring&) override {}
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
};

// Writes about 100 MB of text lines, one in a hundred holding the name that is replaced.
void generateFile(const fs::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot create the file");
    std::size_t written = 0;
    // The size is tested before each line, so the file ends with the line that reaches the limit
    // and may exceed it by less than that line's length.
    for (std::size_t line = 0; written < kFileBytes; ++line) {
        const std::string text = line % 100 == 0 ? "server=@HOST@ port=6400 path=C:\\Program Files\\Maker\\Product\\bin caf\xC3\xA9\n"
                                                  : "line " + std::to_string(line) + " of the configuration, with some text to carry along\r\n";
        std::fwrite(text.data(), 1, text.size(), out);
        written += text.size();
    }
    std::fclose(out);
}

// The peak of the whole process, in kilobytes on Linux. It never falls, so a difference of two
// readings shows only growth beyond the highest use so far, earlier benchmarks included.
long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_StreamingCopy(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const fs::path file = root.path() / "drives/c/big.txt";
    fs::create_directories(file.parent_path());
    generateFile(file);
    // Read after the file is generated, so that memory used for generating it is not counted as
    // growth.
    const long before = peakResidentKb();
    // getline allocates this buffer and enlarges it when a line needs more room. It is kept across
    // lines and passes and freed once after the loop.
    char* buffer = nullptr;
    std::size_t capacity = 0;
    for (auto _ : state) {
        // The same I/O as the rewrite: line by line into "<file>.tmp", CR LF ends, then renamed.
        std::FILE* in = std::fopen(file.c_str(), "rb");
        std::FILE* out = std::fopen((file.string() + ".tmp").c_str(), "wb");
        if (in == nullptr || out == nullptr) state.SkipWithError("open failed");
        for (ssize_t n; (n = getline(&buffer, &capacity, in)) >= 0;) {
            std::size_t length = static_cast<std::size_t>(n);
            // LF has to go before CR, as the CR is last only then. "ab\r\n" shrinks from 4 to 3 to
            // 2 and "ab\n" from 3 to 2; both are written as "ab\r\n". A last line without an end
            // gains one.
            if (length > 0 && buffer[length - 1] == '\n') --length;
            if (length > 0 && buffer[length - 1] == '\r') --length;
            std::fwrite(buffer, 1, length, out);
            std::fwrite("\r\n", 1, 2, out);
        }
        std::fclose(in);
        // Closing flushes what is still buffered, so a late write error can show up here; the
        // rename comes after it, when the copy is complete.
        if (std::fclose(out) != 0) state.SkipWithError("write failed");
        // Replaces the source, so the next pass reads this pass's output, in which every line
        // already ends in CR LF.
        fs::rename(file.string() + ".tmp", file);
    }
    std::free(buffer);
    state.counters["peak_rss_growth_MB"] = static_cast<double>(peakResidentKb() - before) / 1024.0;
    // Takes the size left by the last pass, so it must run before the file is removed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
    fs::remove(file);
}
BENCHMARK(BM_StreamingCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplaceFileVariables(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    // The host-side place of the file that the rewrite is given as C:\big.txt; the two must name
    // the same file.
    const fs::path file = root.path() / "drives/c/big.txt";
    fs::create_directories(file.parent_path());
    generateFile(file);
    const long before = peakResidentKb();
    const auto context = std::make_shared<QuietContext>();
    bool first = true;
    for (auto _ : state) {
        // The first run replaces the name; the later ones find it no more and copy the lines.
        if (!ReplaceFileVariables(context, L"C:\\big.txt", L"@HOST@=\"db.example.test\"", L"0", false, false))
            state.SkipWithError("rewrite failed");
        if (first && fs::file_size(file) == 0) state.SkipWithError("empty result");
        first = false;
    }
    state.counters["peak_rss_growth_MB"] = static_cast<double>(peakResidentKb() - before) / 1024.0;
    std::FILE* check = std::fopen(file.c_str(), "rb");
    char line[128] = {};
    // Reads the first line, which held the name when generated. A rfind limited to position 0
    // tests for a prefix. The check can wait until after the loop because the replaced text stays
    // in the file through the later passes.
    if (check == nullptr || std::fgets(line, sizeof line, check) == nullptr ||
        std::string(line).rfind("server=db.example.test port", 0) != 0)
        state.SkipWithError("the name was not replaced");
    if (check != nullptr) std::fclose(check);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
    fs::remove(file);
}
// Same unit and pass count as BM_StreamingCopy, so the two rows compare directly; the one
// replacing pass is averaged with two that only copy.
BENCHMARK(BM_ReplaceFileVariables)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
