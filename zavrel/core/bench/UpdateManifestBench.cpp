// UpdateManifestBench.cpp — writing the install of one product with 1,000 DUs into a manifest
// through UpdateManifest, beside bare prepared inserts of the same rows in one SQL transaction.
// Both sides start from an empty manifest file of the same layout on each iteration (emptied
// untimed) and end with the same rows, checked after the run.
#include <zavrel/core/installiverse/InstallDeltaWriter.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <TempSystemRoot.h>

#include <memory>
#include <string>

namespace {

constexpr int kDUs = 1000;
// kEntry below is built from this object, so it has to stay declared first: globals of one source
// file are initialised in the order of their definitions.
const ResolvedID kProduct(L"prod", L"1.0", L"core", L"64");
const InstallEntry kEntry{kProduct.w_str(), L"Product", L"", kProduct, InstallEntryType::Product};

// Only the first part varies with the index: du(7) has the core id "du7" and shares version,
// locale, object model and revision with the rest. The bare inserts bind those four as literals,
// so a change here must be repeated there.
RevisionedID du(int i) { return RevisionedID(L"du" + std::to_wstring(i), L"1.0", L"core", L"64", L"1"); }

// Describes a pure addition: 1,000 DUs, each paired with the one product entry, and one instance
// "inst" tied to that entry's id. Fields is filled by position, and the same id list is passed in
// two places. Categories without content get empty lists instead of null pointers.
std::shared_ptr<const IInstallDelta> thousandDUs() {
    auto ids = std::make_shared<RevisionedIDList>();
    auto refs = std::make_shared<InstallEntryDUPairList>();
    for (int i = 0; i < kDUs; ++i) {
        ids->push_back(du(i));
        refs->emplace_back(kEntry, du(i));
    }
    auto none = std::make_shared<const RevisionedIDList>();
    auto noEntries = std::make_shared<const InstallEntryList>();
    auto noPairs = std::make_shared<const InstallEntryDUPairList>();
    return std::make_shared<InstallDelta>(InstallDelta::Fields{
        ids, none, std::make_shared<const InstanceEntryPairList>(InstanceEntryPairList{{L"inst", kEntry.id}}),
        std::make_shared<const InstanceEntryPairList>(), std::make_shared<const InstallEntryList>(InstallEntryList{kEntry}),
        noEntries, noEntries, noEntries, refs, noPairs, ids, none});
}

// Cuts each wide character down to one char, which keeps the text intact only for ASCII. The ids
// made in this file are ASCII.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// These are the six tables the bare inserts fill, so a table added to the inserts must be added
// here too, or its rows would pile up over the iterations.
constexpr const char* kEmptyTables =
    "DELETE FROM InstallEntry; DELETE FROM InstallEntryPrime; DELETE FROM DU; DELETE FROM DURef; "
    "DELETE FROM Instance; DELETE FROM InstanceRef;";

void BM_UpdateManifest1000DUs(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const std::wstring path = L"C:\\Bench\\InstallData\\Nembra.sqlite";
    const auto manifest = SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenOrCreate, L"iv");
    const auto delta = thousandDUs();
    const auto empty = EmptyInstallState::GetProcessedInstallState();
    for (auto _ : state) {
        state.PauseTiming();
        manifest->Reset();
        state.ResumeTiming();
        InstalliverseHelper::UpdateManifest(delta, manifest, empty, empty);
    }
    // Each iteration begins with a reset, so these checks see the rows of the last iteration only.
    // A DU row counts only if its installed column is 1.
    const auto rows = manifest->GetDUs();
    int installed = 0;
    for (const auto& row : *rows) installed += row.installed == 1 ? 1 : 0;
    if (installed != kDUs || manifest->GetInstallEntryDUHaveInfos()->size() != kDUs ||
        manifest->GetInstanceRefs()->size() != 1)
        state.SkipWithError("UpdateManifest wrote other rows");
    manifest->CloseDB();
}

void BM_BareInserts1000DUs(benchmark::State& state) {
    testsupport::TempSystemRoot root;
    const std::wstring path = L"C:\\Bench\\InstallData\\Nembra.sqlite";
    // Opening through SqliteManifest creates the file with the manifest's own tables, and it is
    // closed again before the plain SQLite connection opens the same file.
    SqliteManifest::GetSqliteManifest(path, SqliteManifest::ManifestOpenType::OpenOrCreate, L"iv")->CloseDB();
    sqlite3* db = nullptr;
    if (sqlite3_open(platform::toHostPath(path).c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("cannot open");
        return;
    }
    // Prepared once and reused by all iterations, so the cost of compiling the SQL stays out of
    // the timing.
    sqlite3_stmt *entry, *prime, *duRow, *ref, *instance, *instanceRef;
    sqlite3_prepare_v2(db, "INSERT INTO InstallEntry(id,type,duid,oem,name) VALUES(?,?,?,?,?)", -1, &entry, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO InstallEntryPrime(pk,isEnabled) VALUES(?,1)", -1, &prime, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO DU(id,version,locale,objmodel,revision,installed) VALUES(?,?,?,?,?,1)", -1,
                       &duRow, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO DURef(iepk,dupk) VALUES(?,?)", -1, &ref, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Instance(id,ieid) VALUES(?,?)", -1, &instance, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO InstanceRef(iepk,instpk) VALUES(?,?)", -1, &instanceRef, nullptr);
    const std::string entryId = narrow(kEntry.id);
    bool ok = true;
    // Once ok is false, no further statement is stepped. The reset happens either way, because
    // SQLite refuses to bind new values to a statement that has been stepped and not reset.
    auto run = [&](sqlite3_stmt* statement) {
        ok = ok && sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
    };
    for (auto _ : state) {
        state.PauseTiming();
        ok = ok && exec(db, kEmptyTables);
        state.ResumeTiming();
        // One transaction spans 2,004 inserts: entry, prime, instance and instance reference once
        // each, plus two rows for each of the 1,000 DUs. Without it every insert would commit on
        // its own.
        ok = ok && exec(db, "BEGIN");
        sqlite3_bind_text(entry, 1, entryId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(entry, 2, "Product", -1, SQLITE_STATIC);
        sqlite3_bind_text(entry, 3, entryId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(entry, 4, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(entry, 5, "Product", -1, SQLITE_STATIC);
        run(entry);
        // Must be read before the next insert, which replaces the connection's last row id. The
        // key is needed again for the prime row, every DURef row and the instance reference.
        const auto entryPk = sqlite3_last_insert_rowid(db);
        sqlite3_bind_int64(prime, 1, entryPk);
        run(prime);
        sqlite3_bind_text(instance, 1, "inst", -1, SQLITE_STATIC);
        sqlite3_bind_text(instance, 2, entryId.c_str(), -1, SQLITE_TRANSIENT);
        run(instance);
        const auto instancePk = sqlite3_last_insert_rowid(db);
        for (int i = 0; i < kDUs; ++i) {
            const auto id = du(i);
            const std::string core = narrow(id.CoreID());
            sqlite3_bind_text(duRow, 1, core.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(duRow, 2, "1.0", -1, SQLITE_STATIC);
            sqlite3_bind_text(duRow, 3, "core", -1, SQLITE_STATIC);
            sqlite3_bind_text(duRow, 4, "64", -1, SQLITE_STATIC);
            sqlite3_bind_text(duRow, 5, "1", -1, SQLITE_STATIC);
            run(duRow);
            sqlite3_bind_int64(ref, 1, entryPk);
            // Picks up the key of the DU row inserted just above, so no other insert may come
            // between the two.
            sqlite3_bind_int64(ref, 2, sqlite3_last_insert_rowid(db));
            run(ref);
        }
        sqlite3_bind_int64(instanceRef, 1, entryPk);
        sqlite3_bind_int64(instanceRef, 2, instancePk);
        run(instanceRef);
        ok = ok && exec(db, "COMMIT");
    }
    // Statements have to be finalized before the connection closes; sqlite3_close refuses with
    // SQLITE_BUSY while any remain.
    for (auto* statement : {entry, prime, duRow, ref, instance, instanceRef}) sqlite3_finalize(statement);
    sqlite3_close(db);
    // A failure in any iteration leaves ok false until here, so one check after the loop covers
    // them all.
    if (!ok) state.SkipWithError("bare inserts failed");
}

BENCHMARK(BM_UpdateManifest1000DUs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareInserts1000DUs)->Unit(benchmark::kMillisecond);

}  // namespace
