// MachineDatabase.h — the one SQLite database that holds the emulated machine's records
// (<root>/machine.sqlite): registry now; services, products and accounts join it.
//
// One connection per process and database file, opened in WAL mode with a busy timeout so the
// engine, its agent and the tools can use the file at once. A connection inherited through
// fork is never used (nor closed) by the child; the child opens its own. Each facility creates
// its tables and seeds them once per database inside one immediate transaction, so two
// processes meeting a fresh root cannot both seed it.
#pragma once

#include <platform/Registry.h>
#include <platform/WindowsErrors.h>

#include <sqlite3.h>

#include <cstdint>
#include <new>
#include <type_traits>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::detail {

/// Thrown inside the platform layer when SQLite fails; callers turn it into an error number.
struct DatabaseError {
    int code;
    std::string message;
};

class MachineSession;

/// A prepared statement with parameter binding, taken from the connection's statement cache;
/// reset (bindings cleared) on destruction so the cache can hand it out again.
class Statement {
public:
    Statement(MachineSession& session, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindNull(int index);
    /// Runs one step: true when a row is ready, false when the statement is done.
    bool step();
    /// Resets for another run with new bindings.
    void reset();

    std::int64_t columnInt(int index) const;
    std::string columnText(int index) const;
    std::string columnBlob(int index) const;
    bool columnIsNull(int index) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

/// Exclusive use of the process's connection for one unit of work, inside one transaction
/// (immediate for writers). Commits on commit(); rolls back when destroyed without it.
class MachineSession {
public:
    explicit MachineSession(bool write);
    ~MachineSession();
    MachineSession(const MachineSession&) = delete;
    MachineSession& operator=(const MachineSession&) = delete;

    sqlite3* db() const { return db_; }
    /// The connection's prepared statement for `sql`, prepared on first use. Only one
    /// Statement may use a given SQL text at a time.
    sqlite3_stmt* prepared(std::string_view sql);
    void commit();
    /// Runs SQL without parameters and without results (schema, pragmas).
    void execute(std::string_view sql);

private:
    /// Runs BEGIN, BEGIN IMMEDIATE or COMMIT from the connection's statement cache: every
    /// session runs two of them, and parsing them anew each time was a share of a short
    /// session's cost. Throws DatabaseError when the statement fails.
    void runTransactionStatement(std::string_view sql);

    std::unique_lock<std::mutex> lock_;
    sqlite3* db_ = nullptr;
    bool open_ = false;
};

/// One write of a facility in its own session: the work's status (0 commits, anything else
/// rolls back; work without a status commits when it returns), a read-only database 5, any
/// other database failure or exhausted memory 1016.
template <typename Work>
std::uint32_t runWrite(Work&& work) {
    try {
        MachineSession session(true);
        if constexpr (std::is_void_v<std::invoke_result_t<Work&, MachineSession&>>) {
            work(session);
            session.commit();
            return kErrorSuccess;
        } else {
            const std::uint32_t result = work(session);
            if (result == 0) session.commit();
            return result;
        }
    } catch (const DatabaseError& e) {
        return e.code == SQLITE_READONLY ? kErrorAccessDenied : registry::kErrorRegistryIoFailed;
    } catch (const std::bad_alloc&) {
        return registry::kErrorRegistryIoFailed;
    }
}

/// The set-up of each facility's tables, run once per database (idempotent, inside the
/// session's immediate transaction). Each facility defines its own.
void setUpRegistryTables(MachineSession& session);
void setUpInstalledProductTables(MachineSession& session);
/// The Windows Installer's product records (MsiInstall.cpp); run by setUpInstalledProductTables.
void setUpMsiProductTables(MachineSession& session);
void setUpRestartActionTables(MachineSession& session);
void setUpServiceTables(MachineSession& session);
void setUpAccountTables(MachineSession& session);
void setUpFontTables(MachineSession& session);
/// The web server's metabase (Metabase.cpp).
void setUpMetabaseTables(MachineSession& session);

}  // namespace platform::detail
