// TransactionRunnerBench.cpp — a whole install transaction of 1,000 DUs of one no-op install
// action each, run by InstallTransactionRunner on a fresh install root (registration, the
// install phase recorded element by element, DU properties, commit, pruning), beside a bare
// loop making the same number of SQLite commits (counted by a commit hook during the run) on
// the same manifest file. The runner's time should stay within 2x of the bare commits: the
// transaction is bound by its commits (fsyncs), not by work per DU. Both sides are checked: the
// run commits with every DU installed, the bare loop leaves every row.
#include "sequence/ActionExecutorRegistryReset.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/runner/InstallTransactionRunner.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/DUOrdering.h>
#include <zavrel/core/sequence/DUSequenceExecutor.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <TempSystemRoot.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr int kDUs = 1000;

class NoOpExecutor final : public IActionExecutor {
public:
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext>, std::shared_ptr<IActionExecuteData>) override {
        return ActionResult::Success;
    }
};

int commits = 0;
int CountCommit(void*) {
    ++commits;
    return 0;
}
int HookConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, CountCommit, nullptr);
    return SQLITE_OK;
}

/// A package of a product whose one instance needs kDUs DUs of one no-op install action each;
/// the first lays out the sequence "Main" the others' actions go into (so they require it).
void WritePackage() {
    const fs::path dunit = platform::toHostPath(L"C:\\pkg\\dunit\\");
    std::string product = R"(<?xml version="1.0" encoding="utf-8"?>
<productSeed><product id="p-1.0-core-nu" type="core" revision="1" defaultObjectModel="64" schemaVersion="4" productShortName="p" installiverseId="p.suite-4.0" minimumZavrelVersion="4.0.0.0"><feature id="root"><feature id="f.main"><instance id="i.main" installType="product">)";
    for (int i = 0; i < kDUs; ++i)
        product += "<deploymentUnitRef ref=\"bench.n" + std::to_string(i) + "-1.0-core\" defaultObjectModel=\"64\"/>";
    product += "</instance></feature></feature></product><productSequence/><productSequence/><productSequence/></productSeed>\n";
    fs::create_directories(dunit / "p-1.0-core-nu");
    std::ofstream(dunit / "p-1.0-core-nu" / "product.seed.xml") << product;
    for (int i = 0; i < kDUs; ++i) {
        const std::string id = "bench.n" + std::to_string(i) + "-1.0-core-64";
        fs::create_directories(dunit / id);
        std::ofstream(dunit / id / "seed.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<duseed><deploymentUnit id=\"" << id
            << "\" revision=\"1\" schemaVersion=\"4\" sizeInCache=\"1\">"
            << (i == 0 ? "" : "<requiredDeploymentUnit ref=\"bench.n0-1.0-core\"/>") << "</deploymentUnit>"
               "<actionDeclaration id=\"Noop\"><source name=\"Noop.dll\" type=\"sharedlib\"><execute entryPoint=\"Noop\"/>"
               "<rollback entryPoint=\"Noop\"/></source><defaultActionSequence install=\"Main\" uninstall=\"Main\"/>"
               "</actionDeclaration><install>"
            << (i == 0 ? "<actionSequenceDeclaration id=\"Main\"/>" : "")
            << "<action id=\"Noop\"/></install><uninstall/></duseed>\n";
    }
}

void BM_RunnerThousandDUTransaction(benchmark::State& state) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(HookConnection));
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TempSystemRoot root;
        WritePackage();
        ResetActionExecutorRegistry();
        ActionExecutorRegistry::SetNativeExecutorFactory(
            [](const std::wstring&) { return std::make_shared<NoOpExecutor>(); });
        const auto manager = std::make_shared<InstallModelManager>();
        const auto product = manager->GetProductModel(L"C:\\pkg\\dunit\\p-1.0-core-nu\\");
        auto installData = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\pkg\\", nullptr);
        auto specials = std::make_shared<BasicPropertyBank>();
        specials->setValue(L"$user.name", L"user");
        specials->setValue(L"$zavrel$folder", L"C:\\Zavrel\\");
        installData->SetSpecialPropBank(specials);
        installData->SetLogsFolder(L"C:\\Logs\\");
        installData->GetBasePropBank()->setValue(L"setup.core.prime-4.0-core$InstallDir", L"C:\\Root\\");
        bool existed = false;
        auto manifest = InstalliverseHelper::OpenManifest(L"C:\\Root", installData, manager, L"p.suite-4.0", existed, false);
        const auto current = manifest->GetCurrentProcessedInstallState(false);
        const auto target = GetProcessedInstallState(
            InstallStateMigrator::AddProduct(current, product, {L"i.main"}, L"C:\\pkg\\dunit\\", manager), manager, false,
            NoFinalizationCache, L"");
        const auto delta =
            InstallCalculator::CalculateDelta(current, target, std::make_shared<const std::set<RevisionedID>>(), false);
        const auto runner = InstallTransactionRunner::Create(installData, product, manifest, delta, manager, current,
                                                             target, InstallMode::Install, false);
        const auto sequences = CalculateRootSequences(delta, current, target, ObjectModel::FromString(L"64"), manager);
        state.counters["actions"] = DUSequenceExecutor::CountResultActions(sequences.installSequence);
        commits = 0;
        state.ResumeTiming();
        const bool committed = runner->Run(CreateSilentProgressMonitor());
        state.PauseTiming();
        const auto installed = manifest->GetCurrentProcessedInstallState(true)->GetRevisionedDUIds()->size();
        if (!committed || installed != kDUs + 1 || state.counters["actions"] != kDUs) state.SkipWithError("the transaction did not install every DU");
        state.counters["commits"] = commits;
        manifest.reset();
        InstalliverseHelper::CloseManifestDBs(L"C:\\Root");
        ResetActionExecutorRegistry();
        state.ResumeTiming();
    }
}

/// The same number of commits as one runner transaction makes (measured once here), each one
/// row inserted on its own into the main manifest's file.
void BM_BareCommitsOnManifestFile(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        testsupport::TempSystemRoot root;
        const fs::path file = platform::toHostPath(L"C:\\Root\\InstallData\\Nembra.sqlite");
        fs::create_directories(file.parent_path());
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
            state.SkipWithError("cannot open");
            return;
        }
        sqlite3_exec(db, "CREATE TABLE BenchCommit (n integer)", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO BenchCommit VALUES(?)", -1, &insert, nullptr);
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM BenchCommit", -1, &rows, nullptr);
        if (sqlite3_step(rows) != SQLITE_ROW || sqlite3_column_int(rows, 0) != count)
            state.SkipWithError("not every row was committed");
        sqlite3_finalize(rows);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_RunnerThousandDUTransaction)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// The commit count of the runner's transaction, as its counter "commits" reports it.
BENCHMARK(BM_BareCommitsOnManifestFile)->Arg(2055)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
