// ManifestTransactionBench.cpp — the manifest bookkeeping of one install transaction beside bare
// SQLite inserts of the same rows.
//
// A transaction of N DUs writes one DUTransaction row and, per DU, one DU, DURef, HistoryDU and
// DUAction row. BM_ManifestTransaction writes them through IManifestDB inside one transaction
// point; BM_BarePreparedInserts writes the same rows with statements prepared once, inside one
// BEGIN/COMMIT, on the same file with the same (default) connection settings. Both start from a
// new manifest file per run; each iteration writes DUs of its own generation, so the unique
// groups never refuse a row. The "commits" counter is read from the file's change counter: it
// shows how many commits (each with its fsyncs) one iteration cost.
#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/SqliteManifest.h>

#include <platform/HostPath.h>

#include <TempSystemRoot.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::wstring kManifestPath = L"C:\\Bench\\InstallData\\Nembra.sqlite";

// A temporary system root holding one new manifest (schema created by the library itself).
struct BenchRoot : testsupport::TempSystemRoot {
    BenchRoot() : hostPath_(platform::toHostPath(kManifestPath)) {
        SqliteManifest::GetSqliteManifest(kManifestPath, SqliteManifest::ManifestOpenType::OpenOrCreate, L"bench");
    }
    bool ready() const { return fs::is_regular_file(hostPath_); }
    const fs::path& hostPath() const { return hostPath_; }

private:
    fs::path hostPath_;
};

// SQLite's file change counter (bytes 24..27 of the header, big-endian): one step per commit.
std::uint32_t fileChangeCounter(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char bytes[4] = {};
    in.seekg(24);
    in.read(reinterpret_cast<char*>(bytes), 4);
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

std::int64_t countRows(const fs::path& file, const char* table) {
    sqlite3* db = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string text = std::string("select count(*) from ") + table;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The texts of DU number `index` of generation `generation`.
std::wstring duId(std::int64_t generation, std::int64_t index) {
    return L"product.component" + std::to_wstring(index) + L"-g" + std::to_wstring(generation);
}

void checkRows(benchmark::State& state, const fs::path& file, std::int64_t expectedDUs) {
    if (countRows(file, "DU") != expectedDUs || countRows(file, "HistoryDU") != expectedDUs ||
        countRows(file, "DURef") != expectedDUs || countRows(file, "DUAction") != expectedDUs)
        state.SkipWithError("the file does not hold the rows written");
}

void BM_ManifestTransaction(benchmark::State& state) {
    BenchRoot root;
    auto manifest = SqliteManifest::GetSqliteManifest(kManifestPath, SqliteManifest::ManifestOpenType::OpenExisting, L"");
    if (!root.ready() || !manifest) {
        state.SkipWithError("no manifest");
        return;
    }
    const std::int64_t dus = state.range(0);
    std::int64_t generation = 0;
    std::uint64_t commits = 0;
    for (auto _ : state) {
        const std::uint32_t before = fileChangeCounter(root.hostPath());
        manifest->SaveTransactionPoint(L"UpdateManifest");
        manifest->AddTransaction({-1, 1700000000 + generation, L"Install", L"product", L"user", L"en", 1});
        const int transactionPk = static_cast<int>(generation + 1);
        for (std::int64_t i = 0; i < dus; ++i) {
            const std::wstring id = duId(generation, i);
            const int key = static_cast<int>(generation * dus + i + 1);
            manifest->AddDU({-1, id, L"4.0", L"core", L"64", L"1.0.3", 1});
            manifest->AddDUHaveInfo({1, key});
            manifest->AddHistoryDU({-1, id, L"4.0", L"core", L"64", L"1.0.3", L"C:\\Program Files\\Product\\dunit\\" + id});
            manifest->AddDUAction({transactionPk, key, L"Install"});
        }
        manifest->ReleaseTransactionPoint(L"UpdateManifest");
        commits += fileChangeCounter(root.hostPath()) - before;
        ++generation;
    }
    manifest.reset();
    checkRows(state, root.hostPath(), generation * dus);
    state.counters["commits"] = benchmark::Counter(double(commits), benchmark::Counter::kAvgIterations);
    state.counters["rows"] = benchmark::Counter(double(1 + 4 * dus));
}

// One prepared statement, reset after each row.
class Insert {
public:
    Insert(sqlite3* db, const char* text) { sqlite3_prepare_v2(db, text, -1, &statement_, nullptr); }
    ~Insert() { sqlite3_finalize(statement_); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;
    bool ready() const { return statement_ != nullptr; }
    Insert& text(int index, const std::string& value) {
        sqlite3_bind_text(statement_, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& number(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    bool run() {
        const bool done = sqlite3_step(statement_) == SQLITE_DONE;
        sqlite3_reset(statement_);
        return done;
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }  // ASCII ids

void BM_BarePreparedInserts(benchmark::State& state) {
    BenchRoot root;
    sqlite3* db = nullptr;
    if (!root.ready() || sqlite3_open_v2(root.hostPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        state.SkipWithError("no manifest");
        sqlite3_close(db);
        return;
    }
    const std::int64_t dus = state.range(0);
    std::int64_t generation = 0;
    std::uint64_t commits = 0;
    bool failed = false;
    {
        Insert transaction(db, "insert into DUTransaction(timestamp,type,productid,installuserid,setuplang,committed) "
                               "values (?,?,?,?,?,?)");
        Insert du(db, "insert into DU(id,version,locale,objmodel,revision,installed) values (?,?,?,?,?,?)");
        Insert duRef(db, "insert into DURef(iepk,dupk) values (?,?)");
        Insert history(db, "insert into HistoryDU(coreDuId,version,locale,objModel,revision,duFolderLastSeen) "
                           "values (?,?,?,?,?,?)");
        Insert action(db, "insert into DUAction(transactionPk,historyDuPk,type) values (?,?,?)");
        for (auto _ : state) {
            const std::uint32_t before = fileChangeCounter(root.hostPath());
            failed |= sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK;
            failed |= !transaction.number(1, 1700000000 + generation).text(2, "Install").text(3, "product").text(4, "user")
                           .text(5, "en").number(6, 1).run();
            for (std::int64_t i = 0; i < dus; ++i) {
                const std::string id = narrow(duId(generation, i));
                const std::int64_t key = generation * dus + i + 1;
                failed |= !du.text(1, id).text(2, "4.0").text(3, "core").text(4, "64").text(5, "1.0.3").number(6, 1).run();
                failed |= !duRef.number(1, 1).number(2, key).run();
                failed |= !history.text(1, id).text(2, "4.0").text(3, "core").text(4, "64").text(5, "1.0.3")
                               .text(6, "C:\\Program Files\\Product\\dunit\\" + id).run();
                failed |= !action.number(1, generation + 1).number(2, key).text(3, "Install").run();
            }
            failed |= sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK;
            commits += fileChangeCounter(root.hostPath()) - before;
            ++generation;
        }
    }
    sqlite3_close(db);
    if (failed) state.SkipWithError("an insert failed");
    checkRows(state, root.hostPath(), generation * dus);
    state.counters["commits"] = benchmark::Counter(double(commits), benchmark::Counter::kAvgIterations);
    state.counters["rows"] = benchmark::Counter(double(1 + 4 * dus));
}

// 100 and 1,000 DUs: with one commit per transaction the cost should grow with the rows only
// as far as SQLite's own work does.
BENCHMARK(BM_BarePreparedInserts)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManifestTransaction)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
