// HalcorBench.cpp — the dump of a manifest of N install entries beside the three bare table
// reads its revisions need. Goal: the dump is bounded by the reads (a constant factor, the
// same at 250 and 1,000 entries), not by entries times tables.
//
// The manifest: N enabled core products, each with one DU link and one DU row, written through
// Nembra. BM_Halcor runs the whole tool in process (argument check, private copy of the file,
// open, install state, revision tables, N lines to /dev/null). BM_BareTableReads opens the same
// file read-only with SQLite and steps through every row of InstallEntry, DURef and DU, reading
// the columns the revisions use. Both results are checked: the tool's line count, the rows read.
#include <zavrel/tools/halcor/ManifestDump.h>

#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

const std::wstring kManifest = L"C:\\App\\InstallData\\Nembra.sqlite";

struct Installation : testsupport::TempSystemRoot {
    explicit Installation(int entries) {
        auto m = SqliteManifest::GetSqliteManifest(kManifest, SqliteManifest::ManifestOpenType::OpenOrCreate, L"bench");
        m->SaveTransactionPoint(L"fill");
        for (int e = 1; e <= entries; ++e) {
            const std::wstring id = L"product" + std::to_wstring(e);
            m->AddInstallEntry({-1, id, L"Product", L"setup." + id + L"-4.0-core-nu", L"", L"Product " + std::to_wstring(e)});
            m->AddDU({-1, L"setup." + id, L"4.0", L"core", L"nu", L"4.0." + std::to_wstring(e), 1});
            m->AddDUHaveInfo({e, e});
        }
        m->ReleaseTransactionPoint(L"fill");
        m->CloseDB();
        host = platform::toHostPath(kManifest).string();
    }
    std::string host;
};

// Counts lines written through a FILE that discards them.
std::size_t runTool(std::FILE* sink) {
    const long before = std::ftell(sink);
    if (halcor::RunHalcor({"Halcor", "C:\\App\\InstallData"}, sink) != 0) return 0;
    return static_cast<std::size_t>(std::ftell(sink) - before);
}

void BM_Halcor(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    Installation installation(entries);
    std::FILE* sink = std::tmpfile();
    std::size_t bytes = 0;
    for (auto _ : state) bytes = runTool(sink);
    // Every entry printed: at least "setup.productN-4.0-core-nu|Product N|Product|4.0.N\n".
    if (bytes < static_cast<std::size_t>(entries) * 45) state.SkipWithError("not every entry was printed");
    std::fclose(sink);
    state.counters["entries"] = entries;
}

void BM_BareTableReads(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    Installation installation(entries);
    std::size_t rows = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        rows = 0;
        if (sqlite3_open_v2(installation.host.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            for (const char* sql : {"SELECT pk, duid FROM InstallEntry", "SELECT iepk, dupk FROM DURef",
                                    "SELECT pk, revision FROM DU"}) {
                sqlite3_stmt* statement = nullptr;
                sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
                    ++rows;
                }
                sqlite3_finalize(statement);
            }
        }
        sqlite3_close(db);
    }
    if (rows != static_cast<std::size_t>(entries) * 3) state.SkipWithError("not every row was read");
    state.counters["entries"] = entries;
}

}  // namespace

BENCHMARK(BM_Halcor)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTableReads)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);
