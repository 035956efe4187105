// MachineDatabase.cpp — Linux: the machine database connection, sessions and statements.
#include "MachineDatabase.h"

#include <platform/SystemRoot.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace platform::detail {
namespace {

constexpr int kBusyTimeoutMs = 30000;

struct Connection {
    std::mutex mutex;
    sqlite3* db = nullptr;
    std::string path;
    pid_t owner = 0;
    bool tablesReady = false;  // the facilities' tables were set up through this connection
    bool readOnly = false;     // the process may read the database but not write it
    std::unordered_map<std::string, sqlite3_stmt*> statements;  // prepared once per connection
};

Connection& connection() {
    static Connection instance;
    return instance;
}

void check(sqlite3* db, int result, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
        throw DatabaseError{result, std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(result))};
}

void executeOn(sqlite3* db, std::string_view sql) {
    char* message = nullptr;
    const int result = sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw DatabaseError{result, text};
    }
}

// Switches a connection to write-ahead logging. The first switch of a fresh file needs it
// exclusively, and SQLite answers "busy" at once, without its busy handler, while another
// process creates or switches the same file; so the switch is retried for as long as the busy
// timeout would have waited. The mode is persistent: once one process has switched the file,
// the others' switch finds it done.
void switchToWriteAheadLog(sqlite3* db) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        sqlite3_stmt* statement = nullptr;
        int result = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &statement, nullptr);
        std::string mode;
        if (result == SQLITE_OK) {
            result = sqlite3_step(statement);
            if (result == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(statement, 0);
                mode = text ? reinterpret_cast<const char*>(text) : "";
                result = SQLITE_OK;
            }
        }
        sqlite3_finalize(statement);
        if (result == SQLITE_OK && mode == "wal") return;
        // A switch refused for a lock answers "busy", or leaves the old mode in place.
        const bool busy = result == SQLITE_OK || (result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED;
        if (!busy || Clock::now() >= deadline) {
            throw DatabaseError{result == SQLITE_OK ? SQLITE_ERROR : result,
                                result == SQLITE_OK ? "journal mode stays " + mode : sqlite3_errmsg(db)};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Opens the database of the current system root; the caller holds the connection's mutex.
sqlite3* openCurrent(Connection& c) {
    const std::filesystem::path root = systemRoot();
    const std::string path = (root / "machine.sqlite").string();
    if (c.db != nullptr && c.path == path && c.owner == getpid()) return c.db;
    if (c.db != nullptr && c.owner == getpid()) {
        for (auto& entry : c.statements) sqlite3_finalize(entry.second);
        sqlite3_close_v2(c.db);
    }
    // A connection inherited through fork belongs to the parent: leave it (and its statements)
    // untouched.
    c.statements.clear();
    c.db = nullptr;

    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (result != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        sqlite3_close_v2(db);
        throw DatabaseError{result, "open " + path + ": " + message};
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite opens a file the process may not write for reading only. Such a database is
    // still read (Windows lets a user without write rights read the machine's keys); only
    // writes are refused. The switch to write-ahead logging is a write, and a database in that
    // mode needs its shared-memory file, which this process cannot create when no other
    // process has the database open: it then reads the file as it stands (immutable).
    const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
    if (!readOnly) {
        switchToWriteAheadLog(db);
        // A commit reaches the log and every other connection at once, but is flushed to the
        // disk at the log's checkpoints rather than at each commit, as Windows writes its
        // registry hives lazily: a power failure may lose the latest changes, never corrupt the
        // file, and a crashed process loses nothing it committed.
        executeOn(db, "PRAGMA synchronous=NORMAL");
    } else if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        guard.reset();
        db = nullptr;
        const std::string uri = "file:" + path + "?immutable=1";
        result = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        guard.reset(db);
        if (result != SQLITE_OK) throw DatabaseError{result, "open " + path + " for reading: " + sqlite3_errmsg(db)};
    }
    c.db = guard.release();
    c.readOnly = readOnly;
    c.tablesReady = readOnly;  // a database this process cannot write is used as it stands
    c.path = path;
    c.owner = getpid();
    return c.db;
}

}  // namespace

Statement::Statement(MachineSession& session, std::string_view sql)
    : db_(session.db()), statement_(session.prepared(sql)) {}

Statement::~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    check(db_, sqlite3_bind_int64(statement_, index, value), "bind");
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    check(db_, sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) {
    static const char empty = 0;
    check(db_, sqlite3_bind_blob(statement_, index, size ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(db_, sqlite3_bind_null(statement_, index), "bind");
    return *this;
}

bool Statement::step() {
    const int result = sqlite3_step(statement_);
    check(db_, result, "step");
    return result == SQLITE_ROW;
}

void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::int64_t Statement::columnInt(int index) const { return sqlite3_column_int64(statement_, index); }

std::string Statement::columnText(int index) const {
    const auto* text = sqlite3_column_text(statement_, index);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement_, index)) : std::string();
}

std::string Statement::columnBlob(int index) const {
    const void* data = sqlite3_column_blob(statement_, index);
    return data ? std::string(static_cast<const char*>(data), sqlite3_column_bytes(statement_, index)) : std::string();
}

bool Statement::columnIsNull(int index) const { return sqlite3_column_type(statement_, index) == SQLITE_NULL; }

MachineSession::MachineSession(bool write) : lock_(connection().mutex) {
    Connection& c = connection();
    db_ = openCurrent(c);
    if (write && c.readOnly) throw DatabaseError{SQLITE_READONLY, "the machine database is read-only for this process"};
    try {
        if (!c.tablesReady) {
            // Set up the facilities' tables once per connection; each set-up is idempotent.
            runTransactionStatement("BEGIN IMMEDIATE");
            open_ = true;
            setUpRegistryTables(*this);
            setUpInstalledProductTables(*this);
            setUpRestartActionTables(*this);
            setUpServiceTables(*this);
            setUpAccountTables(*this);
            setUpFontTables(*this);
            setUpMetabaseTables(*this);
            commit();
            c.tablesReady = true;
        }
        runTransactionStatement(write ? "BEGIN IMMEDIATE" : "BEGIN");
        open_ = true;
    } catch (...) {
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        open_ = false;
        throw;
    }
}

MachineSession::~MachineSession() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

sqlite3_stmt* MachineSession::prepared(std::string_view sql) {
    auto& statements = connection().statements;
    const std::string key(sql);
    if (auto found = statements.find(key); found != statements.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    check(db_, sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr),
          "prepare");
    statements.emplace(key, statement);
    return statement;
}

void MachineSession::commit() {
    runTransactionStatement("COMMIT");
    open_ = false;
}

void MachineSession::runTransactionStatement(std::string_view sql) {
    sqlite3_stmt* statement = prepared(sql);
    const int result = sqlite3_step(statement);
    // The message is taken before the reset, which may replace it.
    const std::string message = result == SQLITE_DONE ? std::string() : std::string(sqlite3_errmsg(db_));
    sqlite3_reset(statement);
    if (result != SQLITE_DONE) throw DatabaseError{result, message};
}

void MachineSession::execute(std::string_view sql) { executeOn(db_, sql); }

}  // namespace platform::detail
