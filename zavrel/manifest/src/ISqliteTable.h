// ISqliteTable.h — one table of the manifest: builds and runs the statements on it.
//
// Error contract: an operation that runs SQL answers true, or throws ManifestAccessException
// when SQLite reports an error (a write is logged first); false means only that the operation
// refused its arguments before any SQL ran. Rows read are appended to the caller's list.
#pragma once

#include "SqliteSchema.h"

#include <string>
#include <vector>

class ISqliteTable {
public:
    virtual ~ISqliteTable() = default;

    /// "create table if not exists ..." with the definition's columns and unique group.
    virtual bool CreateTable() = 0;
    virtual bool DropTable() = 0;
    /// Inserts every value of the row; an autoincrement key column is left to SQLite. False
    /// for a row without values.
    virtual bool Insert(const SqliteRow& row) = 0;
    /// Deletes the rows matched by the filter (every row when no value is set). False for a row
    /// of another table.
    virtual bool Delete(const SqliteRow& filter) = 0;
    /// The rows matched by `oldRow` take the values of `newRow` (never the key). Equal rows run
    /// nothing.
    virtual bool Update(const SqliteRow& oldRow, const SqliteRow& newRow) = 0;
    virtual bool SelectAll(std::vector<SqliteRow>& rows) = 0;
    /// False (and nothing appended) for a filter of another table.
    virtual bool SelectWhere(std::vector<SqliteRow>& rows, const SqliteRow& filter) = 0;
    /// Every DUTransaction row.
    virtual bool SelectAllTransactions(std::vector<SqliteRow>& rows) = 0;
    /// Ten values per DU row and install entry referencing it (see LatestDuEntry).
    virtual bool SelectLatestDUs(std::vector<SqliteRow>& rows) = 0;
    virtual std::string GetName() const = 0;
    virtual const SqliteTableSchema* GetSchema() const = 0;
    /// Each distinct DU locale, one value per row.
    virtual bool SelectDistinctLocales(std::vector<SqliteRow>& rows) = 0;
    /// The DU rows referenced by the install entry with the given key (bound, not pasted).
    virtual bool SelectDUsOfInstallEntry(std::vector<SqliteRow>& rows, std::string installEntryKey) = 0;
    /// The keys of the DU rows with that id, object model and locale.
    virtual bool SelectPksOfDU(std::vector<SqliteRow>& rows, std::wstring id, std::wstring objModel,
                               std::wstring locale) = 0;
    /// False for a table whose rows survive a reset of the manifest.
    virtual bool IsResettable() const = 0;
};
