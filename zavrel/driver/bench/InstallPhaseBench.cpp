// InstallPhaseBench.cpp — a silent install of a generated product of 1,000 DUs by the engine
// program (a process through its whole run: start-up, install mode, sequences 2 and 3, the
// installed engine's update, caching, the transaction, pruning and the end of the run), beside
// the transaction runner alone on the same delta (in process, on a fresh root). Each DU's install
// sequence sets one property, so the transaction records one element per DU on both sides and
// needs no action library. Both sides are checked: every DU ends up installed in the manifest.
//
// Release build, medians of 3: the engine 10.3 s, the runner alone 6.6 s (ratio 1.57). The
// difference is the process's start and end, the first two sequences, loading and processing
// the 1,000 DU models for the target, copying the installed engine and caching the 1,000 DU
// folders, which the runner alone does not do; the transaction itself is the same work.
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/runner/InstallTransactionRunner.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <platform/Registry.h>

#include <TempSystemRoot.h>
#include <TestPrograms.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
constexpr int kDUs = 1000;
const std::wstring kSuite = L"bench.suite-4.0";
const std::wstring kRoot = L"C:\\BenchRoot\\";

/// The sample package's engine folder, setup and installer DUs with a generated product of
/// kDUs DUs in place of the sample's product, at C:\Packages\Big\.
fs::path writePackage(const testsupport::TempSystemRoot& root) {
    const fs::path sample = testprograms::buildFolder().parent_path() / "packages" / "Sample";
    const fs::path package = root.path() / "drives/c/Packages/Big";
    fs::create_directories(package / "dunit");
    for (const char* part : {"zavrel", "setup", "setup.exe"})
        fs::copy(sample / part, package / part, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const char* du : {"setup.core.prime-4.0-core-nu", "setup.core-4.0-core-nu"})
        fs::copy(sample / "dunit" / du, package / "dunit" / du, fs::copy_options::recursive);
    std::ofstream(package / "setup.ini") << "PRODUCT=bench.product-1.0-core-nu\n";
    std::string product = R"(<?xml version="1.0" encoding="utf-8"?>
<productSeed><product id="bench.product-1.0-core-nu" type="core" revision="1" defaultObjectModel="64" schemaVersion="4" productShortName="bench" installiverseId="bench.suite-4.0" minimumZavrelVersion="4.0.0.0"><feature id="root" defaultState="install"><feature id="f.main" defaultState="install"><instance id="i.main" installType="product">)";
    for (int i = 0; i < kDUs; ++i)
        product += "<deploymentUnitRef ref=\"bench.n" + std::to_string(i) + "-1.0-core\" defaultObjectModel=\"nu\"/>";
    product +=
        "</instance></feature></feature></product><productSequence/><productSequence/><productSequence/></"
        "productSeed>\n";
    fs::create_directories(package / "dunit/bench.product-1.0-core-nu");
    std::ofstream(package / "dunit/bench.product-1.0-core-nu/product.seed.xml") << product;
    for (int i = 0; i < kDUs; ++i) {
        const std::string id = "bench.n" + std::to_string(i) + "-1.0-core-nu";
        fs::create_directories(package / "dunit" / id);
        std::ofstream(package / "dunit" / id / "seed.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"" << id
            << "\" revision=\"1\" schemaVersion=\"4\" sizeInCache=\"1\">"
            << "<requiredDeploymentUnit ref=\"setup.core-4.0-core\"/></deploymentUnit><install>"
               "<actionSequenceDeclaration id=\"Bench"
            << i
            << "\" after=\"InstallFiles\"><property id=\"Installed\" value=\"true\"/></actionSequenceDeclaration>"
               "</install><uninstall/></duseed>\n";
    }
    return package;
}

/// The DUs the manifest of the root records as installed.
std::size_t installedDUs(const std::shared_ptr<InstallData>& data, const std::shared_ptr<InstallModelManager>& models) {
    bool existed = false;
    auto manifest = InstalliverseHelper::OpenManifest(kRoot, data, models, kSuite, existed, false);
    const std::size_t count =
        manifest ? manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds()->size() : 0;
    manifest.reset();
    InstalliverseHelper::CloseManifestDBs(kRoot);
    return count;
}

std::shared_ptr<InstallData> makeInstallData() {
    auto data = std::make_shared<InstallData>(L"C:\\Packages\\Big\\zavrel\\", L"C:\\Packages\\Big\\", nullptr);
    auto specials = std::make_shared<BasicPropertyBank>();
    specials->setValue(L"$user.name", L"user");
    specials->setValue(L"$zavrel$folder", L"C:\\Packages\\Big\\zavrel\\");
    data->SetSpecialPropBank(specials);
    data->SetLogsFolder(L"C:\\Logs\\");
    data->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", kRoot);
    return data;
}

void BM_EngineSilentInstall(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TempSystemRoot root;
        const fs::path package = writePackage(root);
        // The installer "Path" that the product's own actions would record.
        std::wstring error;
        if (!WriteValueToRegistry(platform::registry::Hive::CurrentUser, GetInstalliverseRegistryKey(kSuite), L"Path",
                                  kRoot, error)) {
            state.SkipWithError("cannot record the installer path");
            break;
        }
        const std::string command = "cd " + root.path().string() + " && " + (package / "setup").string() +
                                    " -q 'InstallDir=" + std::string(kRoot.begin(), kRoot.end()) + "' > /dev/null 2>&1";
        state.ResumeTiming();
        const int status = std::system(command.c_str());
        state.PauseTiming();
        const std::size_t installed = installedDUs(makeInstallData(), std::make_shared<InstallModelManager>());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || installed != kDUs + 3) {
            state.SkipWithError("the engine did not install every DU");
            break;
        }
        state.ResumeTiming();
    }
}

void BM_RunnerAloneSameDelta(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TempSystemRoot root;
        writePackage(root);
        const auto models = std::make_shared<InstallModelManager>();
        const auto product = models->GetProductModel(L"C:\\Packages\\Big\\dunit\\bench.product-1.0-core-nu\\");
        const auto data = makeInstallData();
        bool existed = false;
        auto manifest = InstalliverseHelper::OpenManifest(kRoot, data, models, kSuite, existed, false);
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        const auto target = GetProcessedInstallState(
            InstallStateMigrator::AddProduct(current, product, {L"i.main"}, L"C:\\Packages\\Big\\dunit\\", models),
            models, false, NoFinalizationCache, L"");
        const auto delta =
            InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
        const auto runner = InstallTransactionRunner::Create(data, product, manifest, delta, models, current, target,
                                                             InstallMode::Install, false);
        state.ResumeTiming();
        const bool committed = runner->Run(CreateSilentProgressMonitor());
        state.PauseTiming();
        const auto installed = manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds()->size();
        manifest.reset();
        InstalliverseHelper::CloseManifestDBs(kRoot);
        if (!committed || installed != kDUs + 3) {
            state.SkipWithError("the runner did not install every DU");
            break;
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_EngineSilentInstall)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RunnerAloneSameDelta)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
