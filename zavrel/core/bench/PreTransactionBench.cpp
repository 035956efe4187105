// PreTransactionBench.cpp — the engine's work before an install transaction on generated
// packages of 1,000, 10,000 and 100,000 property-only DUs, each with a complexity fit, so that
// the growth per decade of DUs reads straight off the output (time at 10k over time at 1k, and
// 100k over 10k; linear growth is 10x).
//
// The package: one product whose ten features each hold one instance of a tenth of the DUs;
// every DU but the first requires the DU at half its number (a binary tree of requirements, so
// that the dependency graph has as many edges as vertices) and sets one property at the top
// of its install sequence. It is written once per size under a temporary system root.
//
// Measured, each on its own:
//   - BM_PreTransaction: package load to registered transaction, on a fresh install root:
//     the product and DU seeds read, the manifest opened, the current and target processed
//     install states, the delta, the root sequences, the cycle checks of both states and the
//     registration of the transaction in the manifest;
//   - BM_TargetStateAndDelta: the target processed install state of a fresh install (the
//     product added to the empty current state) and the delta, the models already loaded;
//   - BM_RootSequences: the DU activation and ordering into both root sequences;
//   - BM_DUCycleCheck: the dependency graph of the target state with its cycle check.
// Every benchmark checks its result (every DU in the target state, every property in the
// install sequence, a transaction id).
#include <zavrel/core/InstallMode.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ISeedElement.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/DUOrdering.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>

#include <TempSystemRoot.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFeatures = 10;

/// Each size has a package folder of its own.
std::wstring PackageFolder(int count) { return L"C:\\pkg" + std::to_wstring(count) + L"\\dunit\\"; }
std::wstring ProductFolder(int count) { return PackageFolder(count) + L"p-1.0-core-nu\\"; }

std::string duName(int n) { return "gen.du" + std::to_string(n) + "-1.0-core-nu"; }
std::string duRef(int n) { return "gen.du" + std::to_string(n) + "-1.0-core"; }

/// Writes the product and its DUs below the package folder of the size in the current system root.
void WritePackage(int count) {
    const fs::path dunit = platform::toHostPath(PackageFolder(count));
    std::string product =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<productSeed><product id=\"p-1.0-core-nu\" type=\"core\" "
        "revision=\"1\" defaultObjectModel=\"64\" schemaVersion=\"4\" productShortName=\"p\" "
        "installiverseId=\"p.suite-4.0\" minimumZavrelVersion=\"4.0.0.0\"><feature id=\"root\">";
    const int perFeature = count / kFeatures;
    for (int f = 0; f < kFeatures; ++f) {
        product += "<feature id=\"f" + std::to_string(f) + "\"><instance id=\"i" + std::to_string(f) +
                   "\" installType=\"product\">";
        for (int n = f * perFeature; n < (f + 1) * perFeature; ++n) {
            product += "<deploymentUnitRef ref=\"" + duRef(n) + "\" defaultObjectModel=\"nu\"/>";
        }
        product += "</instance></feature>";
    }
    product += "</feature></product><productSequence/><productSequence/><productSequence/></productSeed>\n";
    testsupport::writeFile(dunit / "p-1.0-core-nu" / "product.seed.xml", product);
    for (int n = 0; n < count; ++n) {
        const std::string id = duName(n);
        std::string seed = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"" + id +
                           "\" revision=\"1\" schemaVersion=\"4\" sizeInCache=\"1\">";
        if (n > 0) seed += "<requiredDeploymentUnit ref=\"" + duRef((n - 1) / 2) + "\"/>";
        seed += "</deploymentUnit><properties><propertyDeclaration id=\"P\" defaultValue=\"v\"/></properties><install>"
                "<property id=\"" + duRef(n) + "$P\" value=\"set\"/></install><uninstall/></duseed>\n";
        testsupport::writeFile(dunit / id / "seed.xml", seed);
    }
}

std::vector<std::wstring> Instances() {
    std::vector<std::wstring> instances;
    for (int f = 0; f < kFeatures; ++f) instances.push_back(L"i" + std::to_wstring(f));
    return instances;
}

std::shared_ptr<InstallData> MakeInstallData(const std::wstring& root) {
    auto installData = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\pkg\\", nullptr);
    auto specials = std::make_shared<BasicPropertyBank>();
    specials->setValue(L"$user.name", L"user");
    specials->setValue(L"$zavrel$folder", L"C:\\Zavrel\\");
    installData->SetSpecialPropBank(specials);
    installData->SetLogsFolder(L"C:\\Logs\\");
    installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", root);
    return installData;
}

/// The number of property elements in a root sequence's own list (where the DUs put theirs).
std::size_t CountProperties(const RootSequences& sequences) {
    std::size_t properties = 0;
    for (const auto& element : *sequences.installSequence->getChildElements()) {
        if (element && element->GetType() == InstallModel::SeedElementType::PropertyElement) ++properties;
    }
    return properties;
}

/// One generated package with its models loaded and the states of a fresh install computed:
/// what the benchmarks of single steps start from.
struct Package {
    explicit Package(int duCount) : count(duCount) {
        WritePackage(count);
        product = manager->GetProductModel(ProductFolder(count));
        current = EmptyInstallState::GetProcessedInstallState();
        target = GetProcessedInstallState(
            InstallStateMigrator::AddProduct(current, product, Instances(), PackageFolder(count), manager), manager, false,
            NoFinalizationCache, L"");
        delta = InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(),
                                                  false);
    }

    int count;
    std::shared_ptr<IInstallModelManager> manager = std::make_shared<InstallModelManager>();
    std::shared_ptr<InstallModel::IProduct> product;
    std::shared_ptr<IProcessedInstallState> current;
    std::shared_ptr<IProcessedInstallState> target;
    std::shared_ptr<InstallDelta> delta;
};

Package& PackageOf(int count) {
    static testsupport::TempSystemRoot root;
    static std::map<int, std::unique_ptr<Package>> packages;
    auto& package = packages[count];
    if (!package) package = std::make_unique<Package>(count);
    return *package;
}

/// The DUs of the target: every generated DU and the product.
bool TargetComplete(const IProcessedInstallState& target, int count) {
    return target.GetRevisionedDUIds()->size() == static_cast<std::size_t>(count) + 1;
}

void BM_PreTransaction(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Package& package = PackageOf(count);  // writes the package once; its models are not reused
    int run = 0;
    for (auto _ : state) {
        const std::wstring root = L"C:\\Root" + std::to_wstring(run++) + L"\\";
        const auto installData = MakeInstallData(root);
        const auto manager = std::make_shared<InstallModelManager>();
        const auto product = manager->GetProductModel(ProductFolder(count));
        bool existed = false;
        auto manifest = InstalliverseHelper::OpenManifest(root, installData, manager, L"p.suite-4.0", existed, false);
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        const auto target = GetProcessedInstallState(
            InstallStateMigrator::AddProduct(current, product, Instances(), PackageFolder(count), manager), manager, false,
            NoFinalizationCache, L"");
        const auto delta =
            InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
        const auto sequences = CalculateRootSequences(delta, current, target, ObjectModel::_64, manager);
        CheckDUCycles(current);
        CheckDUCycles(target);
        const std::wstring transaction = manifest->RegisterCurrentTransaction(
            InstallMode::Install, product->getId(), target, delta, L"user", L"en", installData->GetBasePropBank(),
            installData->GetStringResolver(), true);
        state.PauseTiming();
        const bool complete = TargetComplete(*target, count) && CountProperties(sequences) == static_cast<std::size_t>(count);
        manifest.reset();
        InstalliverseHelper::CloseManifestDBs(root);
        std::error_code ignored;
        fs::remove_all(platform::toHostPath(root), ignored);
        state.ResumeTiming();
        if (!complete || transaction.empty()) return state.SkipWithError("the transaction was not registered whole");
    }
    (void)package;
    state.SetComplexityN(count);
}

void BM_TargetStateAndDelta(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Package& package = PackageOf(count);
    for (auto _ : state) {
        const auto target = GetProcessedInstallState(
            InstallStateMigrator::AddProduct(package.current, package.product, Instances(), PackageFolder(count), package.manager),
            package.manager, false, NoFinalizationCache, L"");
        const auto delta =
            InstallCalculator::CalculateDelta(package.current, target, std::make_shared<const std::set<RevisionedID>>(), false);
        if (!TargetComplete(*target, count) || delta->GetDUsToInstall()->size() != static_cast<std::size_t>(count) + 1)
            return state.SkipWithError("wrong target state or delta");
    }
    state.SetComplexityN(count);
}

void BM_RootSequences(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Package& package = PackageOf(count);
    for (auto _ : state) {
        const auto sequences =
            CalculateRootSequences(package.delta, package.current, package.target, ObjectModel::_64, package.manager);
        if (CountProperties(sequences) != static_cast<std::size_t>(count))
            return state.SkipWithError("not every DU's property was sequenced");
    }
    state.SetComplexityN(count);
}

void BM_DUCycleCheck(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Package& package = PackageOf(count);
    for (auto _ : state) CheckDUCycles(package.target);  // throws on a cycle
    state.SetComplexityN(count);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int count : {1000, 10000, 100000}) b->Arg(count);
    b->Unit(benchmark::kMillisecond)->Complexity();
}

}  // namespace

BENCHMARK(BM_PreTransaction)->Apply(Sizes)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TargetStateAndDelta)->Apply(Sizes);
BENCHMARK(BM_RootSequences)->Apply(Sizes);
BENCHMARK(BM_DUCycleCheck)->Apply(Sizes);
