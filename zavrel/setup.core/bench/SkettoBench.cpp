// SkettoBench.cpp — the DU bundle's Windows Installer install and the named sets:
//   - BM_MsiInstallPackage/N/B: installing a generated package of N files of B bytes (half
//     random bytes, half a repeated text line; one embedded cabinet) through the stand-in, which
//     stages the files, renames them into place and flushes the volume before it records the
//     product;
//   - BM_DurableExtractByHand/N/B, its reference: the same durable work done with the raw
//     libraries: the package's cabinet stream read with libmsi, extracted by libgcab to
//     temporary names in a staging folder, the target folder made, every file renamed into
//     place beside a second name of the package, one volume flush (syncfs) for the new names
//     and their bytes;
//   - BM_GcabExtractAndCopy/N/B, the earlier reference without any flush, for context: the
//     cabinet file extracted by libgcab to a scratch folder and copied into the target folder.
//   All three remove the targets untimed and check every file afterwards. Payload-A-like
//   packages are 1,000 files of 4 KB, payload-B-like ones 10 files of 1 MB. The flushes make the
//   times noisy on a shared disk: run with --benchmark_enable_random_interleaving=true and
//   repetitions, and compare the medians;
//   - BM_NamedSetAdd/N: AddNamedSetToMap over a map of ten sets with N values in all and a new
//     set of N/10 values; the complexity line shows how it grows with N.
#include <zavrel/setupcore/Sketto.h>

#include <platform/MsiInstall.h>

#include <MsiTestFiles.h>
#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>

#include <libgcab.h>
#include <libmsi.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <unistd.h>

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
    fs::path package = drive / "pkg" / "bench.msi";
    fs::path cabinet = root.path() / "files.cab";
    std::vector<std::string> contents;

    PackageFixture(int files, std::size_t bytes) {
        testsupport::MsiProduct product{kCode, "{0F0F0F0F-0000-4000-8000-0000000000F6}", "1.0.0", "Bench", {}};
        for (int i = 0; i < files; ++i) {
            contents.push_back(testsupport::mixedPayload(bytes, static_cast<std::uint64_t>(i)));
            product.files.push_back({"", fileName(std::to_string(i)), contents.back()});
        }
        testsupport::buildMsiWithFiles(package, product);
        // The earlier reference reads the same cabinet as a file.
        testsupport::msi_detail::run("msiinfo extract " + testsupport::msi_detail::quote(package.string()) + " files.cab > " +
                                     testsupport::msi_detail::quote(cabinet.string()));
    }
    fs::path target() const { return drive / "Program Files (x86)" / "Bench"; }
    // Every file there with its content (the first and the last compared byte for byte).
    bool checkTargets() const {
        std::size_t found = 0;
        for (const auto& entry : fs::directory_iterator(target())) found += entry.file_size() == contents[0].size() ? 1 : 0;
        return found == contents.size() &&
               testsupport::readFile(target() / fileName("0")) == contents.front() &&
               testsupport::readFile(target() / fileName(std::to_string(contents.size() - 1))) == contents.back();
    }
};

// Files and bytes per second of the installs that ran.
void countPayload(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_MsiInstallPackage(benchmark::State& state) {
    PackageFixture fixture(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        if (platform::msiInstallProduct(L"C:\\pkg\\bench.msi", L"") != 0) state.SkipWithError("install failed");
        state.PauseTiming();
        if (!fixture.checkTargets()) state.SkipWithError("files missing");
        if (platform::msiConfigureProductEx(kWideCode, 0, platform::kMsiInstallStateAbsent, L"") != 0)
            state.SkipWithError("removal failed");
        state.ResumeTiming();
    }
    countPayload(state);
}

template <typename T>
struct Unref {
    T* object;
    ~Unref() {
        if (object != nullptr) g_object_unref(object);
    }
};

struct StagedNames {
    fs::path staging;
    int next = 0;
    std::vector<std::pair<std::string, std::string>> names;  // staged name, target name
};

gboolean toStagedName(GCabFile* file, gpointer data) {
    auto& staged = *static_cast<StagedNames*>(data);
    const std::string name = std::to_string(staged.next++);
    staged.names.emplace_back(name, fileName(std::string(gcab_file_get_name(file)).substr(1)));
    gcab_file_set_extract_name(file, name.c_str());
    return TRUE;
}

void BM_DurableExtractByHand(benchmark::State& state) {
    PackageFixture fixture(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const fs::path staging = fixture.root.path() / "staging";
    const fs::path kept = fixture.drive / "Windows" / "Installer" / (std::string(kCode) + ".msi");
    for (auto _ : state) {
        bool ok = fs::create_directory(staging);
        StagedNames staged{staging, 0, {}};
        {
            Unref<LibmsiDatabase> db{libmsi_database_new(fixture.package.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, nullptr)};
            Unref<LibmsiQuery> query{db.object != nullptr ? libmsi_query_new(db.object, "SELECT `Data` FROM `_Streams` WHERE `Name` = 'files.cab'", nullptr)
                                                          : nullptr};
            ok = ok && query.object != nullptr && libmsi_query_execute(query.object, nullptr, nullptr);
            Unref<LibmsiRecord> record{ok ? libmsi_query_fetch(query.object, nullptr) : nullptr};
            Unref<GInputStream> stream{record.object != nullptr ? libmsi_record_get_stream(record.object, 1) : nullptr};
            Unref<GCabCabinet> cabinet{gcab_cabinet_new()};
            Unref<GFile> folder{g_file_new_for_path(staging.c_str())};
            ok = ok && stream.object != nullptr && gcab_cabinet_load(cabinet.object, stream.object, nullptr, nullptr) &&
                 gcab_cabinet_extract_simple(cabinet.object, folder.object, toStagedName, &staged, nullptr, nullptr);
        }
        std::error_code error;
        fs::create_hard_link(fixture.package, staging / "package", error);
        ok = ok && !error;
        fs::create_directories(fixture.target(), error);
        fs::create_directories(kept.parent_path(), error);
        for (const auto& [from, to] : staged.names) fs::rename(staging / from, fixture.target() / to, error);
        fs::rename(staging / "package", kept, error);
        // Every target is new: one flush of the volume makes the bytes and the names durable.
        const int volume = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && !error && volume >= 0 && ::syncfs(volume) == 0;
        if (volume >= 0) ::close(volume);
        ok = ok && fs::remove(staging, error);
        state.PauseTiming();
        if (!ok) state.SkipWithError("durable extraction failed");
        if (!fixture.checkTargets()) state.SkipWithError("files missing");
        fs::remove_all(fixture.target());
        fs::remove(kept);
        state.ResumeTiming();
    }
    countPayload(state);
}

gboolean extractAll(GCabFile*, gpointer) { return TRUE; }

void BM_GcabExtractAndCopy(benchmark::State& state) {
    PackageFixture fixture(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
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
        if (!fixture.checkTargets()) state.SkipWithError("files missing");
        fs::remove_all(fixture.target());
        fs::remove_all(scratch);
        state.ResumeTiming();
    }
    countPayload(state);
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

// Payload-A-like and payload-B-like packages.
void payloadShapes(benchmark::internal::Benchmark* b) { b->Args({1000, 4096})->Args({10, 4096})->Args({10, 1 << 20}); }

}  // namespace

BENCHMARK(BM_MsiInstallPackage)->Apply(payloadShapes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DurableExtractByHand)->Apply(payloadShapes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GcabExtractAndCopy)->Apply(payloadShapes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NamedSetAdd)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
