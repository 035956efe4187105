// SqliteTable.h — the table layer: the only code of the manifest that talks SQL.
//
// Every statement is built from the table's definition as a text with one "?" for each value,
// and the values are bound to it: nothing a row holds is ever parsed as SQL. The text SQLite
// sees differs from the statement the manifest reports only in that: where a statement is
// logged or carried by an exception, each "?" is shown as the quoted literal it stands for
// (single quotes doubled), e.g. "insert into DU(id,...) values ('it''s',...)".
//
// A table keeps the statements it has prepared, keyed by their text, so a transaction that
// writes thousands of rows pays SQLite's parsing once per statement shape rather than per
// row. Prepared statements are reset after every use and finalized when the table object
// goes; the manifest destroys its tables before it closes the connection.
#pragma once

#include "ISqliteTable.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteTable : public ISqliteTable {
public:
    /// `dbh` and `schema` must not be null (installer assertion); neither is owned.
    SqliteTable(sqlite3* dbh, const SqliteTableSchema* schema);
    ~SqliteTable() override;
    SqliteTable(const SqliteTable&) = delete;
    SqliteTable& operator=(const SqliteTable&) = delete;

    bool CreateTable() override;
    bool DropTable() override;
    bool Insert(const SqliteRow& row) override;
    bool Delete(const SqliteRow& filter) override;
    bool Update(const SqliteRow& oldRow, const SqliteRow& newRow) override;
    bool SelectAll(std::vector<SqliteRow>& rows) override;
    bool SelectWhere(std::vector<SqliteRow>& rows, const SqliteRow& filter) override;
    bool SelectAllTransactions(std::vector<SqliteRow>& rows) override;
    bool SelectLatestDUs(std::vector<SqliteRow>& rows) override;
    std::string GetName() const override;
    const SqliteTableSchema* GetSchema() const override;
    bool SelectDistinctLocales(std::vector<SqliteRow>& rows) override;
    bool SelectDUsOfInstallEntry(std::vector<SqliteRow>& rows, std::string installEntryKey) override;
    bool SelectPksOfDU(std::vector<SqliteRow>& rows, std::wstring id, std::wstring objModel,
                       std::wstring locale) override;
    bool IsResettable() const override;

    /// Throws ManifestAccessException when a row read from this table has not `expected`
    /// values: the file's table has another layout than the manifest knows.
    void RequireWidth(const SqliteRow& row, std::size_t expected) const;

    /// True when the file has a table of this name (names compared as SQLite does, ignoring case).
    bool ExistsInFile();

    /// Runs one statement without rows. On failure logs "Error in SqliteTable::ExecQuery(): ",
    /// "  Statement: " + statement and "  Error:     " + SQLite's text at Error, then throws
    /// ManifestAccessException with both.
    static bool ExecQuery(sqlite3* dbh, const char* statement);

    static std::string ColumnTypeName(SqliteColumnType type);
    static std::string ColumnDefaultText(SqliteColumnType type);
    /// The value with every single quote doubled (SQLite's "%q").
    static std::string QuoteValue(const std::string& value);

    /// A statement: its text with "?" for each value, and the values to bind, in order.
    struct Statement {
        std::string text;
        std::vector<std::string> values;
        /// The text with each "?" shown as its quoted literal.
        std::string display() const;
    };

    /// The condition a filter row stands for: its key alone when it sets an autoincrement key,
    /// else every value that is not its column's wildcard, joined with " AND "; empty when the
    /// row sets nothing.
    Statement BuildWhereClause(const SqliteRow& row) const;

private:
    enum class Kind { Read, Write };
    /// Runs a statement through the cache of prepared statements; rows, when asked for, are
    /// appended tagged with this table's definition.
    void run(const Statement& statement, Kind kind, std::vector<SqliteRow>* rows);
    sqlite3_stmt* prepared(const Statement& statement, Kind kind);

    sqlite3* dbh;
    const SqliteTableSchema* schema;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, Finalizer>> preparedStatements;
};

/// The MetaInfo table: like any other, except that a reset of the manifest keeps its rows.
class NoResetSqliteTable : public SqliteTable {
public:
    using SqliteTable::SqliteTable;
    bool IsResettable() const override;
};

/// The statements of one connection that run again and again with no values (the transaction
/// points an element commit opens and releases), each prepared on its first run and kept until
/// Clear, which must come before the connection closes.
class SqliteStatementCache {
public:
    SqliteStatementCache() = default;
    ~SqliteStatementCache();
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    /// Runs `statement` on `dbh` as SqliteTable::ExecQuery does: the same log lines and
    /// ManifestAccessException on failure. The statement is left reset, never active.
    void Exec(sqlite3* dbh, const std::string& statement);
    /// Finalizes every kept statement.
    void Clear();

private:
    static constexpr std::size_t kMostKept = 32;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

/// "SAVEPOINT " + name, "RELEASE " + name, "ROLLBACK TO " + name, with the name in UTF-8. A name
/// made of letters, digits and "_" (not starting with a digit) is written as it is; any other
/// name is written as a quoted identifier (double quotes doubled), so no name ends the statement.
std::string SavepointStatement(const std::wstring& name);
std::string ReleaseStatement(const std::wstring& name);
std::string RollbackToStatement(const std::wstring& name);
std::string VacuumStatement();

/// The first table of the list whose name equals `name` exactly (byte-wise); null when none does.
SqliteTable* FindTableByName(const std::vector<std::unique_ptr<SqliteTable>>& tables, const std::string& name);
