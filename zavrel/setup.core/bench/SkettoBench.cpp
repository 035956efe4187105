// SkettoBench.cpp — the DU bundle's Windows Installer install and the named sets:
//   - BM_MsiInstallPackage/1000: installing a generated package of 1,000 files (4 KB each,
//     embedded cabinet) through the stand-in, beside BM_GcabExtractAndCopy/1000: loading the
//     same cabinet with libgcab, extracting it to a scratch folder and copying the files into the
//     same target folder (both remove the targets untimed and check every file afterwards);
//   - BM_NamedSetAdd/N: AddNamedSetToMap over a map of ten sets with N values in all and a new
//     set of N/10 values; the complexity line shows how it grows with N.
#include <zavrel/setupcore/Sketto.h>

#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <libgcab.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

const char* const kCode = "{61111111-2222-3333-4444-555555555555}";
const wchar_t* const kWideCode = L"{61111111-2222-3333-4444-555555555555}";

// "file<n>.dat"; the cabinet holds each file under its key "f<n>".
std::string fileName(const std::string& number) {
    std::string name("file");
    name.append(number);
    name.append(".dat");
    return name;
}

struct PackageFixture {
    testsupport::TempSystemRoot root;
    fs::path drive = root.path() / "drives" / "c";
    fs::path cabinet = root.path() / "files.cab";

    explicit PackageFixture(int files) {
        testsupport::MsiProduct product{kCode, "{0F0F0F0F-0000-4000-8000-0000000000F6}", "1.0.0", "Bench", {}};
        for (int i = 0; i < files; ++i)
            product.files.push_back({"", fileName(std::to_string(i)), std::string(4096, static_cast<char>('a' + i % 26))});
        testsupport::buildMsiWithFiles(drive / "pkg" / "bench.msi", product);
        // The reference reads the same cabinet as a file.
        testsupport::msi_detail::run("msiinfo extract " + testsupport::msi_detail::quote((drive / "pkg" / "bench.msi").string()) +
                                     " files.cab > " + testsupport::msi_detail::quote(cabinet.string()));
    }
    fs::path target() const { return drive / "Program Files (x86)" / "Bench"; }
    bool checkTargets(int files) const {
        int found = 0;
        for (const auto& entry : fs::directory_iterator(target())) found += entry.file_size() == 4096 ? 1 : 0;
        return found == files;
    }
};

void BM_MsiInstallPackage(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    PackageFixture fixture(files);
    for (auto _ : state) {
        if (platform::msiInstallProduct(L"C:\\pkg\\bench.msi", L"") != 0) state.SkipWithError("install failed");
        state.PauseTiming();
        if (!fixture.checkTargets(files)) state.SkipWithError("files missing");
        if (platform::msiConfigureProductEx(kWideCode, 0, platform::kMsiInstallStateAbsent, L"") != 0)
            state.SkipWithError("removal failed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * files);
}

gboolean extractAll(GCabFile*, gpointer) { return TRUE; }

void BM_GcabExtractAndCopy(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    PackageFixture fixture(files);
    const fs::path scratch = fixture.root.path() / "scratch";
    for (auto _ : state) {
        fs::create_directories(scratch);
        GCabCabinet* cabinet = gcab_cabinet_new();
        GFile* file = g_file_new_for_path(fixture.cabinet.c_str());
        GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
        GFile* folder = g_file_new_for_path(scratch.c_str());
        if (stream == nullptr || !gcab_cabinet_load(cabinet, G_INPUT_STREAM(stream), nullptr, nullptr) ||
            !gcab_cabinet_extract_simple(cabinet, folder, extractAll, nullptr, nullptr, nullptr))
            state.SkipWithError("extract failed");
        fs::create_directories(fixture.target());
        for (const auto& entry : fs::directory_iterator(scratch))
            fs::copy_file(entry.path(), fixture.target() / fileName(entry.path().filename().string().substr(1)));
        g_object_unref(folder);
        if (stream != nullptr) g_object_unref(stream);
        g_object_unref(file);
        g_object_unref(cabinet);
        state.PauseTiming();
        if (!fixture.checkTargets(files)) state.SkipWithError("files missing");
        fs::remove_all(fixture.target());
        fs::remove_all(scratch);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * files);
}

class QuietContext final : public IActionContext, public IUserErrorHandler {
public:
    explicit QuietContext(std::map<std::wstring, std::wstring> arguments) : arguments_(std::move(arguments)) {}
    void LogMessage(Severity, const std::wstring&) override {}
    std::shared_ptr<std::wstring> GetArgument(const std::wstring& name) override {
        const auto found = arguments_.find(name);
        return found == arguments_.end() ? nullptr : std::make_shared<std::wstring>(found->second);
    }
    void SetProperty(const std::wstring&, const std::wstring& value) override { output = value; }
    void PercentComplete(std::int32_t) override {}
    bool IsCanceled() override { return false; }
    void RaiseUserError(const std::wstring&, std::shared_ptr<std::list<std::wstring>>, std::int32_t) override {}
    std::wstring output;

private:
    std::map<std::wstring, std::wstring> arguments_;
};

void BM_NamedSetAdd(benchmark::State& state) {
    const int values = static_cast<int>(state.range(0));
    std::wstring map;
    for (int set = 0; set < 10; ++set) {
        if (set != 0) map += L';';
        map += L"set" + std::to_wstring(set) + L":";
        for (int v = 0; v < values / 10; ++v) map += (v != 0 ? L"," : L"") + std::to_wstring(set * values + v);
    }
    std::wstring contents;
    for (int v = 0; v < values / 10; ++v) contents += (v != 0 ? L"," : L"") + std::to_wstring(v);
    const std::map<std::wstring, std::wstring> arguments{{L"SerializedNamedSetMap", map}, {L"SetName", L"new"},
                                                         {L"SerializedSetContents", contents}};
    std::size_t length = 0;
    for (auto _ : state) {
        auto context = std::make_shared<QuietContext>(arguments);
        if (AddNamedSetToMap(context) != 0) state.SkipWithError("add failed");
        length = context->output.size();
    }
    if (length <= map.size()) state.SkipWithError("output too short");
    state.SetComplexityN(values);
}

}  // namespace

BENCHMARK(BM_MsiInstallPackage)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GcabExtractAndCopy)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NamedSetAdd)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

