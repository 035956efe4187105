// SqliteManifest.cpp — opening, the per-path cache, meta information, closing and the
// transaction points of a manifest.
//
// Why the meta information is read before any table is created: a damaged file must be
// refused without a single write, and a file opened only for reading must stay as it was.
#include <zavrel/manifest/SqliteManifest.h>

#include "ManifestSchema.h"
#include "SqliteManifest_DataBinding.h"
#include "SqliteTable.h"

#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/Path.h>
#include <zavrel/shared/StringConversion.h>

#include "ManifestDamage.h"

#include <platform/HostPath.h>

#include <Poco/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace {

const std::wstring kVersionKey = L"version";
const std::wstring kRealVersionKey = L"real_version";  // METAINFO_KEY_VERSION_REAL
const std::wstring kInstalliverseIdKey = L"installiverse_id";
const std::wstring kCurrentVersion = L"2";  // MANIFEST_CURRENT_VERSION_REAL
const std::wstring kOldestVersion = L"0";
const std::wstring kMetaInfoPoint = L"syncManifestMetaInfo";

// The open manifests of the process by path text. An entry names its object so that an older
// object of the same path, closed and released later, never removes a newer one's entry.
struct CacheEntry {
    std::weak_ptr<IManifestDB> manifest;
    const SqliteManifest* owner = nullptr;
};

// Guards the cache and the whole of every open and every destruction. Recursive: a failed open
// destroys its object while the factory holds the lock, and the destructor locks again. Both
// statics live until the process ends, so a manifest released during exit still finds them.
std::recursive_mutex& cacheMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

std::map<std::wstring, CacheEntry>& dbPathMap() {
    static auto* map = new std::map<std::wstring, CacheEntry>;
    return *map;
}

void forget(const std::wstring& path, const SqliteManifest* owner) {
    auto& map = dbPathMap();
    const auto found = map.find(path);
    if (found != map.end() && found->second.owner == owner) map.erase(found);
}

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The names of the file's tables, lower-cased (SQLite compares table names without regard to
// ASCII case), each with its name as written; SQLite's own tables left out. The first statement
// on the file: a file that is no database fails here, unchanged.
std::map<std::string, std::string> tablesOfFile(sqlite3* db) {
    const char* const statement = "select name from sqlite_master where type='table' and name not like 'sqlite\\_%' escape '\\'";
    sqlite3_stmt* raw = nullptr;
    int result = sqlite3_prepare_v2(db, statement, -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepared(raw, &sqlite3_finalize);
    std::map<std::string, std::string> names;
    while (result == SQLITE_OK && (result = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const std::string written = name != nullptr ? name : "";
        names.emplace(lowered(written), written);
        result = SQLITE_OK;
    }
    if (result != SQLITE_DONE)
        throw ManifestAccessException(PocoWrapper::toWide(statement), PocoWrapper::toWide(sqlite3_errmsg(db)));
    return names;
}

// The pages of the database; reading it first rolls back what a hot journal left.
std::int64_t pageCount(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    int result = sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepared(raw, &sqlite3_finalize);
    if (result == SQLITE_OK && (result = sqlite3_step(raw)) == SQLITE_ROW) return sqlite3_column_int64(raw, 0);
    throw ManifestAccessException(L"PRAGMA page_count", PocoWrapper::toWide(sqlite3_errmsg(db)));
}

bool isManifestTable(const std::string& name) {
    return std::any_of(ManifestSchema::CreationOrder.begin(), ManifestSchema::CreationOrder.end(),
                       [&](const char* table) { return lowered(table) == name; });
}

struct Refusal {
    const char* check;
    std::wstring message;
};

// Which files are manifests, checked before anything is written (a file created by this open
// is a new manifest and is not checked):
//  - a file with meta information was made by a manifest. It gets any table it lacks when it
//    is opened: a reset cut short by a kill drops a table and has not made it again yet, and
//    the resumed run must find its manifest usable. Rows that refer to what a lost table held
//    are found damaged by their readers.
//  - a file without a version is taken only when an earlier open made it: it holds nothing but
//    manifest tables, MetaInfo among them (written first, so even an open cut short has it);
//    a new manifest whose installiverse id was not known yet is such a file. A database of no
//    pages is a first open cut short and is made anew; an empty database with pages (settings
//    but no tables) or another program's file at the manifest's path is refused untouched.
std::optional<Refusal> whyNoManifest(const std::map<std::wstring, std::wstring>& meta,
                                     const std::map<std::string, std::string>& fileTables) {
    // Meta rows, sound or not: a manifest made the file (rows that break their own rules are
    // refused by their own checks when they are read).
    if (meta.count(kRealVersionKey) != 0 || meta.count(kVersionKey) != 0 || meta.count(kInstalliverseIdKey) != 0)
        return std::nullopt;
    const std::wstring notAManifest = L"The file at the manifest's path is not a manifest: ";
    if (fileTables.empty()) return Refusal{"the file holds the manifest's tables", notAManifest + L"it is an empty database."};
    for (const auto& [table, written] : fileTables)
        if (!isManifestTable(table))
            return Refusal{"the file holds only manifest tables",
                           notAManifest + L"it holds the table " + PocoWrapper::toWide(written) + L", which no manifest has."};
    if (fileTables.count(lowered(ManifestSchema::MetaInfo)) == 0)
        return Refusal{"the file holds the table MetaInfo", notAManifest + L"it has no MetaInfo table."};
    return std::nullopt;
}

}  // namespace

std::shared_ptr<IManifestDB> SqliteManifest::GetSqliteManifest(const std::wstring& path, ManifestOpenType openType,
                                                               const std::wstring& installiverseId) {
    std::lock_guard lock(cacheMutex());
    auto& map = dbPathMap();
    if (const auto found = map.find(path); found != map.end()) {
        if (auto live = found->second.manifest.lock()) {
            InstallLog::Info(L"Manifest on location " + path + L" has already been opened.  Returning cached value.");
            return live;
        }
        InstallLog::Warn(L"The manifest on location " + path + L" has already been released.");
        map.erase(found);
    }
    auto manifest = std::make_shared<SqliteManifest>(ConstructionKey{}, path, openType, installiverseId);
    if (!manifest->OpenDB()) return nullptr;
    map[path] = CacheEntry{manifest, manifest.get()};
    return manifest;
}

SqliteManifest::SqliteManifest(ConstructionKey, const std::wstring& path, ManifestOpenType openType,
                               const std::wstring& installiverseId)
    : dbPath(path),
      schemaVersion(kCurrentVersion),
      installiverseId(installiverseId),
      pointStatements(std::make_unique<SqliteStatementCache>()),
      openType(openType) {}

SqliteManifest::~SqliteManifest() {
    std::lock_guard lock(cacheMutex());
    if (closeConnection()) InstallLog::Info(L"Closed manifest " + dbPath);
    else InstallLog::Error(L"Failed to close manifest " + dbPath);
    forget(dbPath, this);
}

std::wstring SqliteManifest::GetSchemaVersion() const { return schemaVersion; }

bool SqliteManifest::OpenDB() {
    bool createdNow = false;
    try {
        if (!PocoWrapper::File(dbPath).isFile()) {
            if (openType.value != ManifestOpenType::OpenOrCreate) return false;
            if (!PocoWrapper::File(PocoWrapper::Path(dbPath).parent()).createDirectories()) return false;
            createdNow = true;
        }
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Manifest path " + dbPath + L" cannot be used: " + PocoWrapper::toWide(e.displayText()));
        return false;
    }
    const std::string hostPath = platform::toHostPath(dbPath).string();
    if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    // Every commit reaches the disk before it returns, in either journal mode: in write-ahead
    // mode a lower level would leave the last commits to the next checkpoint. This is SQLite's
    // default for both modes; it is set so that no build of SQLite can lower it. It reads
    // nothing from the file.
    SqliteTable::ExecQuery(db, "PRAGMA synchronous=FULL");

    // The table objects exist before anything is read; the tables themselves are created only
    // once the meta information has been found sound.
    for (const char* name : ManifestSchema::CreationOrder) {
        auto schema = std::make_unique<SqliteTableSchema>();
        ManifestSchema::DefineTable(*schema, name);
        if (schema->name == ManifestSchema::MetaInfo) tables.push_back(std::make_unique<NoResetSqliteTable>(db, schema.get()));
        else tables.push_back(std::make_unique<SqliteTable>(db, schema.get()));
        tableSchemas.push_back(std::move(schema));
    }
    // A database of no pages holds nothing: the open that made the file was cut short before
    // its first commit (a kill leaves the file empty, or with a journal that rolls it back to
    // empty). It stands where no manifest was made yet, as a missing file would.
    if (!createdNow && pageCount(db) == 0) {
        if (openType.value != ManifestOpenType::OpenOrCreate) return false;
        createdNow = true;
    }
    const auto fileTables = tablesOfFile(db);
    const bool fileHasMetaInfo = fileTables.count(lowered(ManifestSchema::MetaInfo)) != 0;
    if (!createdNow) {
        const auto meta = fileHasMetaInfo ? GetManifestMetaInfo() : std::map<std::wstring, std::wstring>{};
        if (const auto refusal = whyNoManifest(meta, fileTables)) rejectDamagedFile(refusal->check, refusal->message);
    }
    syncManifestMetaInfo(fileHasMetaInfo);
    return true;
}

namespace {

/// Runs `work` inside one transaction of its own when the connection is in none (else inside the
/// one already open): a statement per table would commit, and sync the file, once per table,
/// and a failure part way would leave part of the tables changed. A failure rolls the whole
/// work back and passes on. Deferred, so that work that writes nothing (the tables of an
/// existing file) takes no write lock.
template <class Work>
void inOneTransaction(sqlite3* db, Work&& work) {
    if (sqlite3_get_autocommit(db) == 0) return work();
    SqliteTable::ExecQuery(db, "BEGIN");
    try {
        work();
        SqliteTable::ExecQuery(db, "COMMIT");
    } catch (...) {
        if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

void SqliteManifest::openManifestTables() {
    inOneTransaction(db, [this] {
        for (const auto& table : tables) table->CreateTable();
    });
}

std::map<std::wstring, std::wstring> SqliteManifest::GetManifestMetaInfo() const {
    std::map<std::wstring, std::wstring> meta;
    std::vector<SqliteRow> rows;
    SqliteTable& metaTable = table(ManifestSchema::MetaInfo, "GetManifestMetaInfo");
    metaTable.SelectAll(rows);
    for (const auto& row : rows) {
        metaTable.RequireWidth(row, metaTable.GetSchema()->columns.size());
        ManifestMetaInfo record;
        FromValueList(row.fieldValues, record);
        meta[record.key] = record.value;
    }
    return meta;
}

void SqliteManifest::rejectDamagedFile(const char* condition, const std::wstring& message) const {
    manifest_damage::Reject(dbPath, condition, message);
}

void SqliteManifest::syncManifestMetaInfo(bool fileHasMetaInfo) {
    const auto meta = fileHasMetaInfo ? GetManifestMetaInfo() : std::map<std::wstring, std::wstring>{};
    std::wstring versionFromManifest;
    std::wstring manifestIdFromManifest;
    const auto readKey = [&](const std::wstring& key, std::wstring& into) {
        const auto found = meta.find(key);
        if (found == meta.end()) return false;
        into = found->second;
        return true;
    };
    if (readKey(kRealVersionKey, versionFromManifest) || readKey(kVersionKey, versionFromManifest)) {
        if (versionFromManifest.empty())
            rejectDamagedFile("!versionFromManifest.empty()", L"Manifest holds empty version as meta info");
    }
    if (readKey(kInstalliverseIdKey, manifestIdFromManifest) && manifestIdFromManifest.empty())
        rejectDamagedFile("!manifestIdFromManifest.empty()", L"Manifest holds empty id as meta info");

    if (!versionFromManifest.empty()) {
        if (manifestIdFromManifest.empty()) rejectDamagedFile("!manifestIdFromManifest.empty()", L"");
        openManifestTables();
        schemaVersion = versionFromManifest;
        installiverseId = manifestIdFromManifest;
        InstallLog::Info(L"Opened existing manifest with schema version: " + schemaVersion);
        return;
    }
    if (!manifestIdFromManifest.empty()) rejectDamagedFile("manifestIdFromManifest.empty()", L"");

    if (openType.value != ManifestOpenType::OpenOrCreate) {
        // Read as it is: the reads of a table the file lacks fail with SQLite's "no such table".
        InstallLog::Info(L"Opened manifest " + dbPath + L" without meta information; nothing is created in it.");
        return;
    }
    openManifestTables();
    if (installiverseId.empty()) {
        // A manifest stamped with an empty id could never be opened again; without meta rows it
        // is taken as new by the next open that knows its id.
        InstallLog::Warn(L"No installiverse id given for the new manifest " + dbPath +
                         L"; it is left without meta information.");
        return;
    }
    SaveTransactionPoint(kMetaInfoPoint);
    SqliteTable& metaTable = table(ManifestSchema::MetaInfo, "syncManifestMetaInfo");
    for (const ManifestMetaInfo& row : {ManifestMetaInfo{kVersionKey, kOldestVersion},
                                        ManifestMetaInfo{kRealVersionKey, schemaVersion},
                                        ManifestMetaInfo{kInstalliverseIdKey, installiverseId}}) {
        SqliteRow values{metaTable.GetSchema(), {}};
        ToValueList(row, values.fieldValues);
        metaTable.Insert(values);
        noteChange();
    }
    ReleaseTransactionPoint(kMetaInfoPoint);
    InstallLog::Info(L"Opened new manifest with schema version: " + schemaVersion);
}

bool SqliteManifest::CloseDB() {
    std::lock_guard lock(cacheMutex());
    forget(dbPath, this);
    return closeConnection();
}

bool SqliteManifest::closeConnection() {
    closed = true;
    transactionPointStack.clear();  // SQLite discards the writes of points still open
    tables.clear();                 // finalizes their prepared statements
    pointStatements->Clear();
    if (db == nullptr) return true;
    if (sqlite3_close(db) != SQLITE_OK) return false;
    db = nullptr;
    InstallLog::Info(L"SqliteManifest's sqlite db is successfully closed at " + dbPath);
    return true;
}

void SqliteManifest::requireOpen(const char* operation) const {
    if (closed || db == nullptr)
        throw ManifestAccessException(L"", L"The manifest " + dbPath + L" is closed; " +
                                               PocoWrapper::toWide(operation) + L" runs no statement.");
}

SqliteTable& SqliteManifest::table(const char* name, const char* operation) const {
    requireOpen(operation);
    SqliteTable* table = FindTableByName(tables, name);
    INSTALL_ASSERT(table);
    return *table;
}

void SqliteManifest::noteChange() {
    if (++updateCounter == 0)
        InstallLog::Error("Wrapping the increment of an unsigned long long.  Welcome to the heat death of the universe.");
}

std::uint64_t SqliteManifest::WhenWasLastUpdate() const { return updateCounter; }

std::wstring SqliteManifest::GetInstalliverseId() const { return installiverseId; }

void SqliteManifest::Reset() {
    requireOpen("Reset");
    try {
        // Outside a transaction point the tables are emptied in one SQLite transaction of their
        // own: one commit (one sync) instead of two per table, and a kill leaves every table
        // emptied or none.
        inOneTransaction(db, [this] {
            for (const auto& table : tables) {
                if (!table->IsResettable()) continue;
                if (!table->DropTable() || !table->CreateTable())
                    InstallLog::Error("Could not reset table " + table->GetName());
            }
        });
    } catch (...) {
        noteChange();  // inside an open transaction point the tables handled so far stay reset
        throw;
    }
    noteChange();
    if (!transactionPointStack.empty()) {
        InstallLog::Info(L"Manifest " + dbPath + L" reset inside the transaction point " + transactionPointStack.front() +
                         L"; VACUUM skipped, as it cannot run inside a transaction.");
        return;
    }
    SqliteTable::ExecQuery(db, VacuumStatement().c_str());
}

bool SqliteManifest::UseWriteAheadLog() {
    requireOpen("UseWriteAheadLog");
    if (!transactionPointStack.empty()) {
        InstallLog::Warn(L"Manifest " + dbPath + L" keeps its rollback journal: the transaction point " +
                         transactionPointStack.front() + L" is open.");
        return false;
    }
    // The pragma answers the mode the file has afterwards; it refuses quietly (answering the
    // old mode) where write-ahead logging cannot work.
    sqlite3_stmt* raw = nullptr;
    const char* statement = "PRAGMA journal_mode=WAL";
    if (sqlite3_prepare_v2(db, statement, -1, &raw, nullptr) != SQLITE_OK) {
        const std::string error = sqlite3_errmsg(db);
        sqlite3_finalize(raw);
        InstallLog::Warn(L"Manifest " + dbPath + L" keeps its rollback journal: " + PocoWrapper::toWide(error));
        return false;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> pragma(raw, sqlite3_finalize);
    std::string mode;
    if (sqlite3_step(pragma.get()) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(pragma.get(), 0);
        if (text != nullptr) mode = reinterpret_cast<const char*>(text);
    } else {
        mode = sqlite3_errmsg(db);
    }
    if (mode == "wal") return true;
    InstallLog::Warn(L"Manifest " + dbPath + L" keeps its rollback journal: SQLite answered " + PocoWrapper::toWide(mode));
    return false;
}

std::vector<std::wstring> SqliteManifest::GetTransactionPointStack() const { return transactionPointStack; }

void SqliteManifest::SaveTransactionPoint(const std::wstring& name) {
    requireOpen("SaveTransactionPoint");
    pointStatements->Exec(db, SavepointStatement(name));
    transactionPointStack.insert(transactionPointStack.begin(), name);
}

void SqliteManifest::ReleaseTransactionPoint(const std::wstring& name) {
    requireOpen("ReleaseTransactionPoint");
    try {
        pointStatements->Exec(db, ReleaseStatement(name));
    } catch (const ManifestAccessException&) {
        // Releasing the outermost point commits. A refused commit (the file busy, full or
        // failing) would leave the transaction open and its lock held, and whatever this
        // connection writes later would be nested in it and never reach the file: roll it
        // back so the file keeps what it held before the point.
        const auto found = std::find(transactionPointStack.begin(), transactionPointStack.end(), name);
        if (found != transactionPointStack.end() && std::next(found) == transactionPointStack.end()) {
            if (sqlite3_get_autocommit(db) == 0) (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            transactionPointStack.clear();
            noteChange();
        }
        throw;
    }
    // SQLite has released the newest point of that name and every newer one.
    const auto found = std::find(transactionPointStack.begin(), transactionPointStack.end(), name);
    transactionPointStack.erase(transactionPointStack.begin(),
                                found == transactionPointStack.end() ? found : std::next(found));
}

void SqliteManifest::RollbackToTransactionPoint(const std::wstring& name) {
    requireOpen("RollbackToTransactionPoint");
    pointStatements->Exec(db, RollbackToStatement(name));
    // The named point stays open; every newer one is gone.
    const auto found = std::find(transactionPointStack.begin(), transactionPointStack.end(), name);
    transactionPointStack.erase(transactionPointStack.begin(), found);
    noteChange();
}
