// InstallStateBench.cpp — the installed state read from a manifest, and the in-place upgrade of
// the oldest layout beside a bare copy of the same rows.
//
// BM_CurrentInstallState: 50 install entries, each with 2 instances and an equal share of N
// DUs; one iteration makes a new state and asks every question the engine asks of it: the
// enabled entries, per entry its instances and DUs, and per DU its folder. Run for 1,000 and
// 10,000 DUs: the time per DU must stay nearly flat (the 10x case within 12x the time).
//
// BM_UpgradeHistory / BM_BareHistoryCopy: a layout-0 manifest with N HistoryDU rows (each id
// one text) brought to the current layout. The upgrade goes through ConvertToLatestSchema
// (probe, file copy, one transaction, meta check); the bare side opens the file itself and, in
// one BEGIN/COMMIT, reads the old rows, drops and re-creates the table and inserts the split
// rows with one prepared statement. Both split the ids with the same parser and start each
// iteration from the same layout-0 file; both results are checked.
#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/manifest/CurrentInstallState.h>
#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::wstring kManifestPath = L"C:\\BenchState\\InstallData\\Nembra.sqlite";

// A throw-away system root; the manifest path maps into it.
struct TempRoot : testsupport::TempSystemRoot {
    TempRoot() : hostPath_(platform::toHostPath(kManifestPath)) {}
    const fs::path& hostPath() const { return hostPath_; }
    fs::path file(const char* name) const { return path() / name; }
    // Puts the manifest back to the bytes of `original`.
    void restoreManifest(const fs::path& original) const {
        fs::create_directories(hostPath_.parent_path());
        fs::copy_file(original, hostPath_, fs::copy_options::overwrite_existing);
    }

private:
    fs::path hostPath_;
};

bool exec(sqlite3* db, const std::string& statement) {
    return sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t count(const fs::path& file, const std::string& query) {
    sqlite3* db = nullptr;
    std::int64_t result = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

void BM_CurrentInstallState(benchmark::State& state) {
    TempRoot root;
    const int entries = 50;
    const int dus = static_cast<int>(state.range(0));
    auto manifest = SqliteManifest::GetSqliteManifest(kManifestPath, SqliteManifest::ManifestOpenType::OpenOrCreate, L"bench");
    if (!manifest) {
        state.SkipWithError("no manifest");
        return;
    }
    manifest->SaveTransactionPoint(L"fill");
    for (int e = 1; e <= entries; ++e) {
        const std::wstring id = L"entry" + std::to_wstring(e);
        manifest->AddInstallEntry({-1, id, L"Product", id + L"-1.0-en-nu", L"", id});
        for (int i = 0; i < 2; ++i) {
            manifest->AddInstance({-1, L"inst" + std::to_wstring(i) + L"@" + id, id});
            manifest->AddInstanceRef({e, (e - 1) * 2 + i + 1});
        }
    }
    for (int d = 1; d <= dus; ++d) {
        manifest->AddDU({-1, L"product.component" + std::to_wstring(d), L"4.0", L"core", L"64", L"1.0.3", 1});
        manifest->AddDUHaveInfo({(d - 1) % entries + 1, d});
    }
    manifest->ReleaseTransactionPoint(L"fill");

    std::size_t folders = 0;
    for (auto _ : state) {
        auto installState = CurrentInstallState::GetCurrentInstallState(manifest, L"C:\\Cache\\");
        folders = 0;
        const auto enabled = installState->GetEnabledInstallEntries();
        for (const auto& entry : *enabled) {
            benchmark::DoNotOptimize(installState->GetInstances(entry.id));
            const auto held = installState->GetDUsForInstallEntry(entry.id);
            for (const auto& du : *held)
                if (!installState->GetDUFolder(du).empty()) ++folders;
        }
    }
    if (folders != static_cast<std::size_t>(dus)) state.SkipWithError("not every DU has its folder");
    state.counters["DUs"] = dus;
    state.counters["per DU"] = benchmark::Counter(double(dus), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

/// A layout-0 manifest with `rows` history rows, written to `file` once.
bool makeOldManifest(const fs::path& file, std::int64_t rows) {
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    ok = ok && exec(db, "create table MetaInfo (key varchar(64),value varchar(64), unique(key,value));"
                        "insert into MetaInfo values ('version','0'),('installiverse_id','bench');"
                        "create table InstallEntry (pk integer primary key autoincrement,id varchar(256),"
                        "type varchar(64),duid varchar(64),oem varchar(64),name varchar(64), unique(id));"
                        "create table HistoryDU (pk integer primary key autoincrement,revisionedDuId varchar(256),"
                        "duFolderLastSeen varchar(1024), unique(revisionedDuId));");
    ok = ok && exec(db, "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                            std::to_string(rows) +
                            ") insert into HistoryDU (revisionedDuId, duFolderLastSeen) select "
                            "'product.component' || i || '-4.0-core-64,1.0.3', "
                            "'C:\\Program Files\\Product\\dunit\\product.component' || i from n;");
    sqlite3_close(db);
    return ok;
}

std::wstring wide(const unsigned char* text) {
    std::wstring result;
    for (; text != nullptr && *text != 0; ++text) result.push_back(static_cast<wchar_t>(*text));  // ASCII rows
    return result;
}

void BM_UpgradeHistory(benchmark::State& state) {
    TempRoot root;
    const std::int64_t rows = state.range(0);
    const fs::path original = root.file("layout0.sqlite");
    if (!makeOldManifest(original, rows)) {
        state.SkipWithError("no layout-0 file");
        return;
    }
    bool converted = true;
    for (auto _ : state) {
        state.PauseTiming();
        root.restoreManifest(original);
        state.ResumeTiming();
        auto manifest = SqliteManifest::GetSqliteManifest(kManifestPath, SqliteManifest::ManifestOpenType::OpenExisting, L"");
        converted = converted && manifest && manifest->ConvertToLatestSchema();
    }
    if (!converted || count(root.hostPath(), "select count(*) from HistoryDU where coreDuId like 'product.%'") != rows)
        state.SkipWithError("the upgrade did not give every row");
    state.counters["rows"] = double(rows);
}

void BM_BareHistoryCopy(benchmark::State& state) {
    TempRoot root;
    const std::int64_t rows = state.range(0);
    const fs::path original = root.file("layout0.sqlite");
    if (!makeOldManifest(original, rows)) {
        state.SkipWithError("no layout-0 file");
        return;
    }
    bool copied = true;
    for (auto _ : state) {
        state.PauseTiming();
        root.restoreManifest(original);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        copied = copied && sqlite3_open_v2(root.hostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        copied = copied && exec(db, "BEGIN IMMEDIATE");
        std::vector<std::pair<std::wstring, std::string>> old;
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "select * from HistoryDU", -1, &select, nullptr) == SQLITE_OK) {
            while (sqlite3_step(select) == SQLITE_ROW)
                old.emplace_back(wide(sqlite3_column_text(select, 1)),
                                 reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
        }
        sqlite3_finalize(select);
        copied = copied && exec(db, "drop table HistoryDU") &&
                 exec(db, "create table HistoryDU (pk integer primary key autoincrement,coreDuId varchar(256),"
                          "version varchar(256),locale varchar(256),objModel varchar(256),revision varchar(256),"
                          "duFolderLastSeen varchar(1024), unique(coreDuId,version,locale,objModel,revision))");
        sqlite3_stmt* insert = nullptr;
        copied = copied && sqlite3_prepare_v2(db, "insert into HistoryDU (coreDuId,version,locale,objModel,revision,"
                                                  "duFolderLastSeen) values (?,?,?,?,?,?)",
                                              -1, &insert, nullptr) == SQLITE_OK;
        for (const auto& [text, folder] : old) {
            const RevisionedID id(text);
            const std::wstring parts[] = {id.CoreID(), id.Version(), id.Locale(), id.ObjectModel(), id.Revision()};
            for (int i = 0; i < 5; ++i) {
                const std::string utf8(parts[i].begin(), parts[i].end());
                sqlite3_bind_text(insert, i + 1, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            sqlite3_bind_text(insert, 6, folder.data(), int(folder.size()), SQLITE_TRANSIENT);
            copied = copied && sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        copied = copied && exec(db, "insert into MetaInfo values ('real_version','2')") && exec(db, "COMMIT");
        sqlite3_close(db);
    }
    if (!copied || count(root.hostPath(), "select count(*) from HistoryDU where coreDuId like 'product.%'") != rows)
        state.SkipWithError("the copy did not give every row");
    state.counters["rows"] = double(rows);
}

}  // namespace

BENCHMARK(BM_CurrentInstallState)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpgradeHistory)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareHistoryCopy)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
