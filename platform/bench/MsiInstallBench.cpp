// MsiInstallBench.cpp — installing products one after another with the Windows Installer
// stand-in (each product ten files of 4 KB, or of 1 MB, into a folder of its own below one
// payload folder, as a payload install does), beside the plain copy of the same files with the
// same durability (one flush of the volume per product). The machine grows as the passes run:
// its payload folder and installer cache hold one more entry per product, so a cost that grows
// with them shows here. With 1 MB files the disk's share shows: how much of the bytes' writing
// the flush still waits for.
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

std::string fileName(int i) { return "file0" + std::to_string(i) + ".dat"; }

// A machine with C:\pkg\p.msi (ten files of `fileBytes`) and the same files as plain sources;
// with `installedBefore`, the payload folder and the installer cache hold that many entries
// already, as deep into a large install.
struct PayloadMachine : testsupport::TempSystemRoot {
    fs::path sources;
    PayloadMachine(long installedBefore, std::size_t fileBytes) {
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
            const std::string content = testsupport::mixedPayload(fileBytes, static_cast<std::uint64_t>(i + 1));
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
// Arguments: entries installed before, bytes per file.
void BM_InstallProductsInSequence(benchmark::State& state) {
    const auto fileBytes = static_cast<std::size_t>(state.range(1));
    PayloadMachine machine(state.range(0), fileBytes);
    long product = 0;
    for (auto _ : state) {
        const std::wstring folder = L"C:\\Payload\\du" + std::to_wstring(product);
        const std::wstring commandLine = L"INSTALLDIR=\"" + folder + L"\" ProductCode=" + productCode(product);
        if (platform::msiInstallProduct(L"C:\\pkg\\p.msi", commandLine) != 0) return state.SkipWithError("install failed");
        ++product;
    }
    const fs::path last = machine.path() / "drives/c/Payload" / ("du" + std::to_string(product - 1)) / fileName(kFilesPerProduct - 1);
    if (fs::file_size(last) != fileBytes) state.SkipWithError("the last product's file is wrong");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFilesPerProduct * static_cast<std::int64_t>(fileBytes));
}
BENCHMARK(BM_InstallProductsInSequence)->Args({0, 4096})->Args({20000, 4096})->Iterations(400)->Unit(benchmark::kMicrosecond);
// As many products as payload B (100 of ten 1 MB files): 1 GB written per run.
BENCHMARK(BM_InstallProductsInSequence)->Args({0, 1 << 20})->Iterations(100)->Unit(benchmark::kMicrosecond);

// Reference: the same files copied into a new folder per product, then the volume flushed.
void BM_CopyProductFilesInSequence(benchmark::State& state) {
    const auto fileBytes = static_cast<std::size_t>(state.range(1));
    PayloadMachine machine(state.range(0), fileBytes);
    long product = 0;
    for (auto _ : state) {
        const fs::path folder = machine.path() / "drives/c/Payload" / ("du" + std::to_string(product++));
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerProduct; ++i) fs::copy_file(machine.sources / fileName(i), folder / fileName(i));
        if (platform::flushVolume(folder) != 0) return state.SkipWithError("flush failed");
    }
    const fs::path last = machine.path() / "drives/c/Payload" / ("du" + std::to_string(product - 1)) / fileName(kFilesPerProduct - 1);
    if (fs::file_size(last) != fileBytes) state.SkipWithError("the last product's file is wrong");
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFilesPerProduct * static_cast<std::int64_t>(fileBytes));
}
BENCHMARK(BM_CopyProductFilesInSequence)->Args({0, 4096})->Args({20000, 4096})->Iterations(400)->Unit(benchmark::kMicrosecond);
// As many products as payload B (100 of ten 1 MB files): 1 GB written per run.
BENCHMARK(BM_CopyProductFilesInSequence)->Args({0, 1 << 20})->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
