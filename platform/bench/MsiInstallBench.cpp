// MsiInstallBench.cpp — installing products one after another with the Windows Installer
// stand-in (each product ten 4 KB files into a folder of its own below one payload folder, as a
// payload install does), beside the plain copy of the same files with the same durability (one
// flush of the volume per product). The machine grows as the passes run: its payload folder and
// installer cache hold one more entry per product, so a cost that grows with them shows here.
#include <platform/FileCopy.h>
#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kFilesPerProduct = 10;
constexpr std::size_t kFileBytes = 4096;

std::string fileName(int i) { return "file0" + std::to_string(i) + ".dat"; }

// A machine with C:\pkg\p.msi (ten 4 KB files) and the same files as plain sources; with
// `installedBefore`, the payload folder and the installer cache hold that many entries already,
// as deep into a large install.
struct PayloadMachine : testsupport::TempSystemRoot {
    fs::path sources;
    explicit PayloadMachine(long installedBefore) {
        const fs::path payload = path() / "drives/c/Payload";
        const fs::path cache = path() / "drives/c/Windows/Installer";
        fs::create_directories(payload);
        fs::create_directories(cache);
        for (long i = 0; i < installedBefore; ++i) {
            ::mkdir((payload / ("earlier" + std::to_string(i))).c_str(), 0755);
            std::ofstream(cache / ("{EARLIER-" + std::to_string(i) + "}.msi"));
        }
        testsupport::MsiProduct product;
        product.productCode = "{0B0B0B0B-0000-4000-8000-000000000001}";
        sources = path() / "sources";
        fs::create_directories(sources);
        for (int i = 0; i < kFilesPerProduct; ++i) {
            const std::string content = testsupport::mixedPayload(kFileBytes, static_cast<std::uint64_t>(i + 1));
            product.files.push_back({"", fileName(i), content});
            std::ofstream(sources / fileName(i), std::ios::binary) << content;
        }
        testsupport::buildMsiWithFiles(path() / "drives/c/pkg/p.msi", product);
    }
};

std::wstring productCode(long product) {
    wchar_t text[64];
    std::swprintf(text, 64, L"{0C0C0C0C-0000-4000-8000-%012ld}", product);
    return text;
}

// Each pass installs one more product (its own code and folder) from the same package.
void BM_InstallProductsInSequence(benchmark::State& state) {
    PayloadMachine machine(state.range(0));
    long product = 0;
    for (auto _ : state) {
        const std::wstring folder = L"C:\\Payload\\du" + std::to_wstring(product);
        const std::wstring commandLine = L"INSTALLDIR=\"" + folder + L"\" ProductCode=" + productCode(product);
        if (platform::msiInstallProduct(L"C:\\pkg\\p.msi", commandLine) != 0) return state.SkipWithError("install failed");
        ++product;
    }
    const fs::path last = machine.path() / "drives/c/Payload" / ("du" + std::to_string(product - 1)) / fileName(kFilesPerProduct - 1);
    if (fs::file_size(last) != kFileBytes) state.SkipWithError("the last product's file is wrong");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InstallProductsInSequence)->Arg(0)->Arg(20000)->Iterations(400)->Unit(benchmark::kMicrosecond);

// Reference: the same files copied into a new folder per product, then the volume flushed.
void BM_CopyProductFilesInSequence(benchmark::State& state) {
    PayloadMachine machine(state.range(0));
    long product = 0;
    for (auto _ : state) {
        const fs::path folder = machine.path() / "drives/c/Payload" / ("du" + std::to_string(product++));
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerProduct; ++i) fs::copy_file(machine.sources / fileName(i), folder / fileName(i));
        if (platform::flushVolume(folder) != 0) return state.SkipWithError("flush failed");
    }
    const fs::path last = machine.path() / "drives/c/Payload" / ("du" + std::to_string(product - 1)) / fileName(kFilesPerProduct - 1);
    if (fs::file_size(last) != kFileBytes) state.SkipWithError("the last product's file is wrong");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyProductFilesInSequence)->Arg(0)->Arg(20000)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
