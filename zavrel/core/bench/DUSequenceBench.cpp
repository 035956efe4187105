// DUSequenceBench.cpp — the per-element cost of a DU phase: sequences of 100 and 2,000 no-op
// actions run forward by the DU sequence executor with the manifest tracker, 200 properties in
// the base bank, beside the bare SQL of the same element records on a working manifest of the
// same layout and the same settings (write-ahead log, synchronous FULL), committed the same
// way: the first element's start alone, then each completion together with the next start, the
// last completion alone, so a walk of K elements is K + 1 durable commits on both sides. The
// per-element time (counter "per_element") should be flat from 100 to 2,000 elements: nothing
// per element may scan all element or property rows. Both sides are checked to leave every
// element recorded done; the counter "commits" is the number of SQLite commits of one walk,
// counted by SQLite's commit hook on both sides.
//
// Two parts of an element's own work, without the manifest: the walk from element to element
// of a phase whose DUs sit in one declared sequence (root, two result sequences, then the
// actions, as the DU sequencer builds a phase) beside a loop over the same elements in a
// vector; and the bank each element runs with (the engine-and-DU special bank over the chain)
// beside a std::map filled with the same 21 ids and values. Both compare CPU time per element;
// neither side logs to a target.
#include "sequence/ActionExecutorRegistryReset.h"
#include "sequence/ResultSequences.h"
#include "seed/DUSequences.h"

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IAFData.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/progress/SilentProgressMonitorFactory.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/DUSequenceExecutor.h>
#include <zavrel/core/sequence/SequenceExecutionTracker.h>
#include <zavrel/core/state/InstallCalculator.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <TempSystemRoot.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The same number of properties is set for both sequence lengths, so a change in the time per
// element does not come from the bank's size.
constexpr int kProperties = 200;

// Succeeds at once without touching its context or data, which leaves the cost of running and
// recording an element as the thing measured.
class NoOpExecutor final : public IActionExecutor {
public:
    std::int32_t ExecuteAction(std::shared_ptr<IActionContext>, std::shared_ptr<IActionExecuteData>) override {
        return ActionResult::Success;
    }
};

// Hands ids back unchanged and declares none, so resolving a property adds next to no work to the
// walk.
class PlainResolver final : public IPropertyResolver {
public:
    std::wstring ResolvePropertyId(const std::wstring& id, const std::wstring&) override { return id; }
    std::wstring GetQualifiedId(const std::wstring& id, const std::wstring&) override { return id; }
    bool IsDeclared(const std::wstring&, const std::wstring&) override { return false; }
};

/// A root install sequence of `elements` no-op actions of one DU.
std::shared_ptr<InstallModel::IRootSequence> NoOpSequence(int elements, InstallModelManager& manager) {
    // The seed declares a single action and refers to it once per element, so the parsed install
    // sequence has exactly `elements` children.
    std::string seed = R"(<?xml version="1.0" encoding="utf-8"?>
<duseed><deploymentUnit id="noop-1.0-core-64" revision="1" schemaVersion="4" sizeInCache="1"/>
<actionDeclaration id="Noop"><source name="Noop.dll" type="sharedlib"><execute entryPoint="Noop"/><rollback entryPoint="Noop"/></source></actionDeclaration>
<install>)";
    for (int i = 0; i < elements; ++i) seed += "<action id=\"Noop\"/>";
    seed += "</install><uninstall/></duseed>";
    const std::wstring folder = L"C:\\Bench\\dunit\\noop-" + std::to_wstring(elements) + L"\\";
    // The folder has to exist first, because opening an ofstream does not create missing folders.
    std::filesystem::create_directories(platform::toHostPath(folder));
    // The stream is a temporary that closes at the end of this statement, so the seed is fully on
    // disk before GetDUModel reads it.
    std::ofstream(platform::toHostPath(folder) / "seed.xml") << seed;
    const auto du = manager.GetDUModel(folder, true);
    const auto iaf = du->getIAFData();
    auto root = std::make_shared<InstallModel::RootSequence>(std::make_shared<const RevisionedID>(du->getId()),
                                                            InstallModel::RootSequenceType::Install);
    // The seed has one declaration, so front() is the one each action refers to.
    const auto declaration = iaf->actionDeclarations.front();
    // Pairs every action reference with the shared declaration. The cast would give null for any
    // other kind of element, so the seed's install part must hold only actions.
    for (const auto& child : *iaf->installRootSequence->getChildElements())
        root->GetChildElements()->push_back(std::make_shared<InstallModel::ResultAction>(
            declaration, std::dynamic_pointer_cast<InstallModel::IActionRef>(child)));
    return root;
}

/// Commits of every connection opened while it lives, through SQLite's commit hook.
int commitCount = 0;
// Counts and then returns 0, which lets the commit go on; any other value would make SQLite turn
// it into a rollback.
int CountCommit(void*) { return ++commitCount, 0; }
// SQLite calls this for each connection as it opens, and SQLITE_OK lets the opening succeed.
int HookConnection(sqlite3* db, const char**, const sqlite3_api_routines*) {
    sqlite3_commit_hook(db, CountCommit, nullptr);
    return SQLITE_OK;
}
// Covers only connections opened after its construction, so it must exist before the manifest is
// opened. The destructor takes the registration back, so connections of later benchmarks are not
// hooked by it.
struct CommitCounting {
    CommitCounting() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(HookConnection)); }
    ~CommitCounting() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(HookConnection)); }
};

// Sets up one manifest, then for each pass registers a transaction, runs the sequence, checks the
// recorded elements and abandons the transaction. Only creating the progress monitor and running
// the sequence are timed. The manifest is shared by all passes, so every pass must leave it ready
// for the next registration.
void BM_DUSequenceNoOpElements(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    // Declared first and so destroyed last: the manifest and the other objects below are gone
    // before the folder is removed.
    testsupport::TempSystemRoot root;
    const CommitCounting counting;
    ResetActionExecutorRegistry();
    // The factory ignores the name it is given, so no Noop.dll has to exist; only the seed file is
    // written.
    ActionExecutorRegistry::SetNativeExecutorFactory([](const std::wstring&) { return std::make_shared<NoOpExecutor>(); });
    const auto manager = std::make_shared<InstallModelManager>();
    const auto sequence = NoOpSequence(elements, *manager);

    auto installData = std::make_shared<InstallData>(L"C:\\Zavrel\\", L"C:\\Bench\\", nullptr);
    installData->SetSpecialPropBank(std::make_shared<BasicPropertyBank>());
    for (int i = 0; i < kProperties; ++i)
        installData->GetBasePropBank()->setValue(L"noop-1.0-core$Property" + std::to_wstring(i), L"value");
    bool existed = false;
    const auto manifest = InstalliverseHelper::OpenManifest(L"C:\\Root", installData, manager, L"iv", existed, false);
    const auto empty = EmptyInstallState::GetProcessedInstallState();
    // The same empty state stands on both sides of the delta, because the sequence to run is
    // handed straight to the executor and not derived from the delta.
    const auto delta = InstallCalculator::CalculateDelta(empty, empty, std::make_shared<const std::set<RevisionedID>>(), false);
    const UserErrorSettings settings(L"true", L"C:\\Zavrel\\", L"C:\\Logs\\", L"false");
    const auto resolver = std::make_shared<PlainResolver>();
    const auto tracker = std::make_shared<SequenceExecutionTracker>(false, manifest);
    int commitsOfWalk = 0;

    for (auto _ : state) {
        state.PauseTiming();
        manifest->RegisterCurrentTransaction(InstallMode::Install, RevisionedID(L"noop-1.0-core-64,1"), empty, delta,
                                             L"user", L"en", installData->GetBasePropBank(), nullptr, true);
        const auto resume = DUSequenceExecutor::CreateResumeData(sequence);
        // Zeroed after the registration, whose own commits must not count, and read again right
        // after the walk, before the checks and the abandoning can add more.
        commitCount = 0;
        state.ResumeTiming();
        const auto bank = DUSequenceExecutor::Execute(resume, true, L"C:\\Root\\InstallData\\InvocationData\\0\\",
                                                      installData, resolver, nullptr, settings, tracker,
                                                      CreateSilentProgressMonitor());
        benchmark::DoNotOptimize(bank);
        state.PauseTiming();
        commitsOfWalk = commitCount;
        // Both the number of done rows and the number of all rows must match, so a missing
        // completion and a surplus row are both noticed.
        const auto rows = manifest->GetWorkingManifest()->GetTransactionElements();
        int done = 0;
        for (const auto& row : *rows) done += row.done == 1 ? 1 : 0;
        if (!bank || done != elements || rows->size() != static_cast<std::size_t>(elements))
            state.SkipWithError("not every element was recorded done");
        // Clears the way for the next pass to register its transaction. The timer is started again
        // afterwards because the next PauseTiming expects it to be running.
        manifest->AbandonCurrentTransaction();
        state.ResumeTiming();
    }
    state.counters["commits"] = commitsOfWalk;
    // The rate multiplies the elements by the passes and divides by the time; kInvert turns that
    // into seconds per element. With 100 elements, 2 passes and 0.4 s, 200 / 0.4 = 500 per second,
    // which is shown as 0.002 s.
    state.counters["per_element"] =
        benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ResetActionExecutorRegistry();
}

bool Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// Lets SqliteManifest create the database for its table layout, then reopens the file with a plain
// connection and repeats the element records by hand.
void BM_BareElementCommits(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    testsupport::TempSystemRoot root;
    const std::wstring path = L"C:\\Root\\InstallData\\WorkingManifest.sqlite";
    {
        const auto manifest = SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenOrCreate, L"iv");
        // Write-ahead logging is stored in the database file, so it still holds for the plain
        // connection below. The synchronous setting belongs to a connection and has to be set
        // again there.
        if (!manifest->UseWriteAheadLog()) state.SkipWithError("no write-ahead log");
        manifest->CloseDB();
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(platform::toHostPath(path).c_str(), &db) != SQLITE_OK || !Exec(db, "PRAGMA synchronous=FULL")) {
        state.SkipWithError("cannot open");
        return;
    }
    int commits = 0;
    // The hook gets a pointer to the local counter, which must therefore outlive the connection;
    // db is closed before the function returns.
    sqlite3_commit_hook(
        db, [](void* counter) { return ++*static_cast<int*>(counter), 0; }, &commits);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    // Both statements are prepared once, so the walk pays for binding and stepping them but not
    // for parsing them.
    sqlite3_prepare_v2(db, "INSERT INTO TransactionElement VALUES(?, 1, 1, 0, 1)", -1, &insert, nullptr);
    sqlite3_prepare_v2(db,
                       "UPDATE TransactionElement SET done = 1 WHERE coordinate = ? AND isInstall = 1 AND isForward = 1 "
                       "AND done = 0 AND attemptCount = 1",
                       -1, &update, nullptr);
    // Used in two ways. For element 0 no savepoint is open, so the RELEASE commits. Inside
    // CommitCurrentTransactionElement the savepoint is nested, and its RELEASE only merges the
    // insert into the outer one.
    auto registerElement = [&](int i) {
        const std::string coordinate = "0-" + std::to_string(i);
        Exec(db, "SAVEPOINT RegisterCurrentTransactionElement");
        // SQLITE_TRANSIENT makes SQLite copy the text. The binding outlasts the reset, while the
        // string ends with this call.
        sqlite3_bind_text(insert, 1, coordinate.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // The statement must be reset before the next bind, which SQLite refuses on a statement
        // still being stepped.
        sqlite3_reset(insert);
        Exec(db, "RELEASE RegisterCurrentTransactionElement");
    };
    for (auto _ : state) {
        state.PauseTiming();
        // The DELETE commits on its own, so the counter is zeroed after it and ends up holding the
        // commits of the last walk only.
        Exec(db, "DELETE FROM TransactionElement");
        commits = 0;
        state.ResumeTiming();
        registerElement(0);
        // With 3 elements the commits are: start 0, done 0 with start 1, done 1 with start 2, and
        // done 2. That makes 4, and 100 elements make 101.
        for (int i = 0; i < elements; ++i) {
            const std::string coordinate = "0-" + std::to_string(i);
            Exec(db, "SAVEPOINT CommitCurrentTransactionElement");
            sqlite3_bind_text(update, 1, coordinate.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(update);
            sqlite3_reset(update);
            // The last element has no successor, so its completion is committed alone.
            if (i + 1 < elements) registerElement(i + 1);
            // This savepoint is the outermost one, so releasing it is the one durable commit of
            // the step.
            Exec(db, "RELEASE CommitCurrentTransactionElement");
        }
    }
    // Run once after all passes. Each pass begins by emptying the table, so the count covers the
    // last walk.
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM TransactionElement WHERE done = 1", -1, &count, nullptr);
    if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != elements)
        state.SkipWithError("not every element was recorded done");
    // All statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has some.
    sqlite3_finalize(count);
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_close(db);
    state.counters["commits"] = commits;
    state.counters["per_element"] =
        benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// The phase's actions as the DU sequencer nests them: root, result sequence, result sequence.
std::shared_ptr<InstallModel::IRootSequence> NestedPhase(const std::shared_ptr<InstallModel::IRootSequence>& flat) {
    const auto du = std::make_shared<const RevisionedID>(L"noop-1.0-core-64,1");
    auto outer = std::make_shared<InstallModel::MutableResultSequence>(du, std::make_shared<const std::wstring>(L"outer"));
    auto inner = std::make_shared<InstallModel::MutableResultSequence>(du, std::make_shared<const std::wstring>(L"inner"));
    *inner->GetOwnElements() = *flat->getChildElements();
    // The actions end up below two sequences. Root, outer, inner and the eighth action make a path
    // of four parts, the same depth as the coordinates {0, 0, 0, 7} in BM_ElementBank.
    outer->GetOwnElements()->push_back(inner);
    auto root = std::make_shared<InstallModel::RootSequence>(du, InstallModel::RootSequenceType::Install);
    root->GetChildElements()->push_back(outer);
    return root;
}

void BM_PhaseElementsInAVector(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    testsupport::TempSystemRoot root;
    InstallModelManager manager;
    const auto flat = NoOpSequence(elements, manager);
    // The elements are copied out before timing, so the loop is a bare pass over the list and a
    // lower bound for BM_PhaseWalk.
    const InstallModel::DUSeedElementList leaves = *flat->getChildElements();
    for (auto _ : state) {
        int visited = 0;
        // Makes the same type test as BM_PhaseWalk, so the two differ only in how they reach the
        // next element.
        for (const auto& leaf : leaves) visited += leaf->GetType() == InstallModel::SeedElementType::ResultAction ? 1 : 0;
        if (visited != elements) state.SkipWithError("not every element was visited");
        benchmark::DoNotOptimize(visited);
    }
    state.counters["per_element"] =
        benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PhaseWalk(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    testsupport::TempSystemRoot root;
    InstallModelManager manager;
    const auto phase = NestedPhase(NoOpSequence(elements, manager));
    for (auto _ : state) {
        int visited = 0;
        // Starts at the first element that is not a sequence and asks for the next one from the
        // current coordinates each time; coordinates of depth 0 mean the phase is finished. The
        // count below shows whether the walk found each action.
        for (auto c = GetFirstNonSequenceDescendant(SeedElementCoordinates(phase)); c->GetDepth() != 0;
             c = GetNextActionableSequenceElement(*c))
            visited += c->GetCurrentElement()->GetType() == InstallModel::SeedElementType::ResultAction ? 1 : 0;
        if (visited != elements) state.SkipWithError("not every element was visited");
        benchmark::DoNotOptimize(visited);
    }
    state.counters["per_element"] =
        benchmark::Counter(elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The 21 ids and values of an engine-and-DU bank (OS, separators, engine, DU), as it stores them.
std::vector<std::pair<std::wstring, std::wstring>> ElementBankValues() {
    // Kept by hand to match BM_ElementBank: the DU id, the settings and the folder ending in
    // 0-0-0-7 correspond to the arguments used there. A change on one side needs the same change
    // on the other.
    return {{L"$os.family", L"Windows"}, {L"$os.platform", L"windows"}, {L"$os.processor", L"x86"},
            {L"$os.memoryarchitecture", L"64"}, {L"$os.version", L"6.18-WORKSTATION"}, {L"$os.servicepack", L"0"},
            {L"$os.distribution.name", L"MSWindows"}, {L"$os.distribution.version", L""},
            {L"$os.machinename", L"bench"}, {L"$file.separator", L"\\"}, {L"$path.separator", L";"},
            {L"$line.separator", L"\r\n"}, {L"$isSilent", L"true"}, {L"$zavrel$folder", L"C:\\Zavrel\\"},
            {L"$logs.folder", L"C:\\Logs\\"}, {L"$debug", L"false"}, {L"$zavrel$version", L"4.0.0"},
            {L"$du.dir", L"C:\\Root\\InstallData\\InstallCache\\noop-1.0-core-64\\1\\"},
            {L"$du.id", L"noop-1.0-core-64,1"}, {L"$du.actionsdir", L""},
            {L"$action.invocationdata.dir", L"C:\\Root\\InstallData\\InvocationData\\0\\install\\0-0-0-7\\"}};
}

void BM_ElementBankValuesInAMap(benchmark::State& state) {
    const auto values = ElementBankValues();
    for (auto _ : state) {
        std::map<std::wstring, std::wstring> bank;
        // The lower-casing is done inside the timed loop and is part of the reference cost.
        for (const auto& [id, value] : values) bank.emplace(StringUtil::ToLowerAscii(id), value);
        if (bank.find(L"$du.dir") == bank.end()) state.SkipWithError("no DU folder");
        benchmark::DoNotOptimize(bank);
    }
}

void BM_ElementBank(benchmark::State& state) {
    // The chain and the special bank are empty and shared by all passes, so the loop times the
    // making of the element's own bank and one lookup.
    const auto chain = std::make_shared<BasicPropertyBank>();
    const auto specials = std::make_shared<BasicPropertyBank>();
    const UserErrorSettings settings(L"true", L"C:\\Zavrel\\", L"C:\\Logs\\", L"false");
    const RevisionedID du(L"noop-1.0-core-64,1");
    const SeedElementCoordinates coordinates({0, 0, 0, 7}, SeedElementCoordinates::ElementChain(4));
    for (auto _ : state) {
        const auto bank = DUSequenceExecutor::CreateElementPropertyBank(
            chain, specials, nullptr, du, settings, L"C:\\Root\\InstallData\\InvocationData\\0\\install\\",
            coordinates, nullptr);
        // One lookup per pass, like the find in the map benchmark, which also proves that the bank
        // was filled.
        if (bank->getValue(L"$du.id") != L"noop-1.0-core-64,1") state.SkipWithError("no DU id");
        benchmark::DoNotOptimize(bank);
    }
}

// Iterations(2) fixes the number of walks instead of leaving it to the library. UseRealTime
// matters because waiting for the disk is not CPU time; it also makes per_element use wall time.
BENCHMARK(BM_DUSequenceNoOpElements)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Without UseRealTime the library goes by CPU time, for choosing the number of passes and for
// per_element alike.
BENCHMARK(BM_PhaseElementsInAVector)->Arg(100)->Arg(1000);
BENCHMARK(BM_PhaseWalk)->Arg(100)->Arg(1000);
BENCHMARK(BM_ElementBankValuesInAMap);
BENCHMARK(BM_ElementBank);
BENCHMARK(BM_BareElementCommits)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
