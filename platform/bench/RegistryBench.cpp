// RegistryBench.cpp — reading and writing registry values beside the raw SQLite calls on the
// same kind of table, to show the cost of the registry layer (path walk, folding, sessions).
#include <platform/Registry.h>
#include <platform/SystemRoot.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace registry = platform::registry;

// A throw-away system root for one benchmark.
struct BenchRoot : testsupport::TempSystemRoot {
    // An empty path means there is no usable root; the benchmarks test this before they touch the
    // registry or a database.
    bool ok() const { return !path().empty(); }
};

// Reads the value once before timing, so a missing value ends the run with an error instead of
// being timed as a failed lookup. The timed loop reuses the same `value` object in each pass.
void BM_RegistryReadValue(benchmark::State& state) {
    BenchRoot root;
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    registry::Value value;
    if (!root.ok() || registry::readValue(registry::Hive::LocalMachine, key, L"ProgramFilesDir", value) != 0) {
        state.SkipWithError("registry set-up failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry::readValue(registry::Hive::LocalMachine, key, L"ProgramFilesDir", value));
        benchmark::DoNotOptimize(value.text.data());
    }
}
BENCHMARK(BM_RegistryReadValue);

// Reference: one prepared select by key id and folded name on a WAL database.
void BM_RawSqliteReadValue(benchmark::State& state) {
    BenchRoot root;
    sqlite3* db = nullptr;
    // With no root, the short circuit leaves `db` null, and closing null does nothing. A failed
    // open can still hand back a handle, so the error path closes it too.
    if (!root.ok() || sqlite3_open((root.path() / "raw.sqlite").c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("sqlite open failed");
        sqlite3_close(db);
        return;
    }
    // The UNIQUE constraint gives the table an index on (key, folded), which the select below can
    // search instead of scanning.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE v(key INTEGER, folded TEXT, type INTEGER, data, UNIQUE(key, folded));"
                 "INSERT INTO v VALUES (7, 'PROGRAMFILESDIR', 1, 'C:\\Program Files');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT type, data FROM v WHERE key = ?1 AND folded = ?2", -1, &statement, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, 7);
        sqlite3_bind_text(statement, 2, "PROGRAMFILESDIR", -1, SQLITE_STATIC);
        benchmark::DoNotOptimize(sqlite3_step(statement));
        // Columns count from 0 while parameters count from 1, so column 1 is `data`. The text
        // pointer is valid only until the reset.
        benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
        // Without the reset, the next pass could not bind to the statement again.
        sqlite3_reset(statement);
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteReadValue);

void BM_RegistryWriteValue(benchmark::State& state) {
    BenchRoot root;
    if (!root.ok()) {
        state.SkipWithError("no temporary root");
        return;
    }
    std::uint32_t n = 0;
    for (auto _ : state) {
        // The pre-increment stores 1, 2, 3 and so on under one name, so successive passes write
        // different data.
        benchmark::DoNotOptimize(
            registry::writeValue(registry::Hive::CurrentUser, L"Software\\Bench", L"counter", registry::Value::dword(++n)));
    }
}
BENCHMARK(BM_RegistryWriteValue);

}  // namespace
