// ProcessedStateBench.cpp — finalising the processed install state of generated packages of
// 1,000 and 10,000 DUs, and rebuilding it from the finalisation cache instead.
//
// Each DU has three revisions; three products hold revisions 1, 2 and 3 of every DU, so every
// reference has three candidates of which two are pruned. DUs lie in ten layers; each DU of a
// layer requires two DUs of the next (neighbours share one, so the layers form diamonds), and
// every DU requires the setup core DU. The models are loaded before timing starts, so the
// timed work is the calculation alone; the install state is a generated one in memory, so no
// manifest query is timed either. The goal is near-linear growth: 10x the DUs for at most 12x
// the time.
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

constexpr int kLayers = 10;
constexpr int kRevisions = 3;
const std::wstring kPackage = L"C:\\bench\\InstallCache\\";

std::wstring DUName(int n) { return L"gen.du" + std::to_wstring(n); }
std::wstring ProductName(int revision) { return L"gen.product" + std::to_wstring(revision); }

/// Holds what three products installed: product k holds revision k of every DU.
class GeneratedInstallState final : public IInstallState {
public:
    explicit GeneratedInstallState(int duCount) {
        for (int revision = 1; revision <= kRevisions; ++revision) {
            const std::wstring entryId = ProductName(revision) + L"-4.0-core-nu";
            entries_->push_back({entryId, L"Product " + std::to_wstring(revision), L"", ResolvedID(entryId),
                                 InstallEntryType::Product});
            installed_.push_back(entryId + L",1");
            Hold(entryId, RevisionedID(ResolvedID(entryId), L"1"));
            Hold(entryId, RevisionedID(ResolvedID(L"setup.core-4.0-core-nu"), std::to_wstring(revision)));
            for (int n = 0; n < duCount; ++n) {
                Hold(entryId, RevisionedID(ResolvedID(DUName(n) + L"-4.0-core-64"), std::to_wstring(revision)));
            }
        }
    }
    std::shared_ptr<InstallEntryList> GetEnabledInstallEntries() const override { return entries_; }
    std::shared_ptr<InstallEntryList> GetDisabledInstallEntries() const override { return std::make_shared<InstallEntryList>(); }
    std::shared_ptr<std::vector<std::wstring>> GetInstances(const std::wstring&) const override { return instances_; }
    std::shared_ptr<const DUHaveInfoList> GetInstallEntryDUHaveInfos(const ResolvedID& du) const override {
        const auto found = haveInfos_.find(du.w_str());
        return found == haveInfos_.end() ? empty_ : found->second;
    }
    std::shared_ptr<std::vector<RevisionedID>> GetDUsForInstallEntry(const std::wstring&) const override {
        return std::make_shared<std::vector<RevisionedID>>();
    }
    std::wstring GetDUFolder(const RevisionedID& du) const override {
        return kPackage + du.GetResolvedID().w_str() + L"\\" + du.Revision() + L"\\";
    }
    std::vector<std::wstring> GetInstalledProducts() const override { return installed_; }

private:
    void Hold(const std::wstring& entryId, const RevisionedID& du) {
        auto& list = haveInfos_[du.GetResolvedID().w_str()];
        if (!list) list = std::make_shared<DUHaveInfoList>();
        list->emplace_back(entryId, du);
    }
    std::shared_ptr<InstallEntryList> entries_ = std::make_shared<InstallEntryList>();
    std::shared_ptr<std::vector<std::wstring>> instances_ =
        std::make_shared<std::vector<std::wstring>>(std::vector<std::wstring>{L"roots"});
    std::unordered_map<std::wstring, std::shared_ptr<DUHaveInfoList>> haveInfos_;
    std::shared_ptr<const DUHaveInfoList> empty_ = std::make_shared<DUHaveInfoList>();
    std::vector<std::wstring> installed_;
};

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

/// The generated package of one size in a system root of its own, with every model loaded.
struct GeneratedPackage {
    explicit GeneratedPackage(int count) : duCount(count) {
        std::string pattern = (fs::temp_directory_path() / "zavrel-state-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        root = pattern;
        setenv("ZAVREL_SYSTEM_ROOT", root.c_str(), 1);
        const fs::path cache = root / "drives" / "c" / "bench" / "InstallCache";
        const int width = duCount / kLayers;
        std::string roots;
        for (int n = 0; n < width; ++n) roots += "<deploymentUnitRef ref=\"" + Narrow(DUName(n)) + "-4.0-core\"/>";
        for (int revision = 1; revision <= kRevisions; ++revision) {
            const std::string rev = std::to_string(revision);
            const std::string product = Narrow(ProductName(revision)) + "-4.0-core-nu";
            WriteText(cache / product / "1" / "product.seed.xml",
                      "<productSeed><product id=\"" + product + "\" type=\"core\" revision=\"1\" defaultObjectModel=\"64\" "
                      "schemaVersion=\"4\" productShortName=\"g\" installiverseId=\"g-4.0\" minimumZavrelVersion=\"4.0.0.0\">"
                      "<feature id=\"root\"><feature id=\"all\"><instance id=\"roots\">" + roots +
                      "</instance></feature></feature></product><productSequence/><productSequence/><productSequence/>"
                      "</productSeed>");
            WriteText(cache / "setup.core-4.0-core-nu" / rev / "seed.xml",
                      "<duseed><deploymentUnit id=\"setup.core-4.0-core-nu\" revision=\"" + rev +
                          "\" schemaVersion=\"4\" sizeInCache=\"1\"/><install/><uninstall/></duseed>");
            for (int n = 0; n < duCount; ++n) {
                std::string seed = "<duseed><deploymentUnit id=\"" + Narrow(DUName(n)) + "-4.0-core-64\" revision=\"" + rev +
                                   "\" schemaVersion=\"4\" sizeInCache=\"1\">";
                if (n / width + 1 < kLayers) {
                    const int next = (n / width + 1) * width;
                    for (const int offset : {n % width, (n + 1) % width}) {
                        seed += "<requiredDeploymentUnit ref=\"" + Narrow(DUName(next + offset)) + "-4.0-core\"/>";
                    }
                }
                seed += "</deploymentUnit><install/><uninstall/></duseed>";
                WriteText(cache / (Narrow(DUName(n)) + "-4.0-core-64") / rev / "seed.xml", seed);
            }
        }
        state = std::make_shared<GeneratedInstallState>(duCount);
        // Loads every model once; the timed calculations then find them in the manager.
        const auto first = GetProcessedInstallState(state, manager, false, WriteFinalizationCache, kPackage);
        ready = first && first->GetRevisionedDUIds()->size() == static_cast<std::size_t>(duCount) + 1 + kRevisions;
    }
    ~GeneratedPackage() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
    void Activate() const { setenv("ZAVREL_SYSTEM_ROOT", root.c_str(), 1); }

    int duCount;
    fs::path root;
    std::shared_ptr<IInstallState> state;
    std::shared_ptr<IInstallModelManager> manager = std::make_shared<InstallModelManager>();
    bool ready = false;
};

GeneratedPackage& Package(int count) {
    static std::map<int, std::unique_ptr<GeneratedPackage>> packages;
    auto& package = packages[count];
    if (!package) package = std::make_unique<GeneratedPackage>(count);
    package->Activate();
    return *package;
}

/// The result both sides must give: every DU at revision 3, the setup core and the products.
bool Complete(const IProcessedInstallState& processed, int duCount) {
    const auto ids = processed.GetRevisionedDUIds();
    if (ids->size() != static_cast<std::size_t>(duCount) + 1 + kRevisions) return false;
    return ids->count(RevisionedID(ResolvedID(DUName(duCount - 1) + L"-4.0-core-64"), L"3")) == 1;
}

void Run(benchmark::State& bench, int cacheMode) {
    const int count = static_cast<int>(bench.range(0));
    auto& package = Package(count);
    if (!package.ready) return bench.SkipWithError("the generated package did not resolve");
    for (auto _ : bench) {
        const auto processed = GetProcessedInstallState(package.state, package.manager, false, cacheMode, kPackage);
        if (!processed || !Complete(*processed, count)) return bench.SkipWithError("wrong processed state");
        benchmark::DoNotOptimize(processed.get());
    }
    bench.SetItemsProcessed(bench.iterations() * count);
}

/// The whole calculation: collection, finalisation with pruning, the result.
void BM_FinalizeGeneratedPackage(benchmark::State& bench) { Run(bench, NoFinalizationCache); }
BENCHMARK(BM_FinalizeGeneratedPackage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/// The same state rebuilt from the finalisation cache written when the package was set up.
void BM_ReadFinalizationCache(benchmark::State& bench) { Run(bench, ReadFinalizationCache); }
BENCHMARK(BM_ReadFinalizationCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
