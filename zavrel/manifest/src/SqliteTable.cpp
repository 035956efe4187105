// SqliteTable.cpp — builds the manifest's statements from table definitions and runs them.
#include "SqliteTable.h"

#include "ManifestDamage.h"

#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <sqlite3.h>

namespace {

// Yields one row per pair of a DU and an install entry that references it: a DU referenced by two
// entries comes out twice, one referenced by none is absent. Readers go by position, and the order
// is fixed here: ten values, with the revision before the object model and `installed` last.
constexpr const char* kSelectLatestDUs =
    "select d1.id,d1.version,d1.locale,d1.revision,d1.objmodel,ie.id as ieid,ie.type,ie.name,ie.oem,d1.installed "
    "from du d1 join (select revision as latest_version,id,version,locale,objmodel from du) d2 "
    "on d2.latest_version = d1.revision and d2.id = d1.id and d2.version = d1.version and d2.locale = d1.locale "
    "and d2.objmodel = d1.objmodel join duref dr on d1.pk = dr.dupk join installEntry ie on ie.pk = dr.iepk";
// The inner select only collects keys, so a DU comes back once however many duref rows tie it to
// the entry.
constexpr const char* kSelectDUsOfInstallEntry =
    "select * from du where pk in (select dupk from duref where iepk = ?)";
// Version and revision are not part of the condition, so one id, locale and object model can give
// several keys.
constexpr const char* kSelectPksOfDU = "select pk from du where id=? AND locale=? AND objModel=?";

// The longest text one value of a manifest may hold. The manifest keeps ids, names, folders and
// property values; the longest of them, a property value, is far shorter. A longer text is
// refused both ways: never written, and read as damage, since every reader copies names and ids
// many times over and a text of megabytes would make each of those copies slow.
constexpr std::size_t kMaxTextBytes = 1u << 20;
// 1u << 20 is 1048576. The number is spelled out in the Reject text in run(), so changing the
// limit stops the build until that text is changed too.
static_assert(kMaxTextBytes == 1048576, "the damage check below names the limit in its text");

// True just for column 0, and just when it is the autoincrement key. Insert and Update use it to
// leave the key out of what they write, BuildWhereClause to let the key decide alone.
bool isKeyColumn(const SqliteTableSchema& schema, std::size_t index) {
    return index == 0 && !schema.columns.empty() &&
           schema.columns[0].constraint == SqliteColumnConstraint::PrimaryKeyAutoIncrement;
}

// Logs a failed write the way every write failure is reported, then throws.
[[noreturn]] void failWrite(const std::string& statement, const std::string& error) {
    InstallLog::Error("Error in SqliteTable::ExecQuery(): ");
    InstallLog::Error("  Statement: " + statement);
    InstallLog::Error("  Error:     " + error);
    throw ManifestAccessException(PocoWrapper::toWide(statement), PocoWrapper::toWide(error));
}

// Returns a copy because SQLite may overwrite its message on the next call on the connection, so
// callers fetch it before they reset a statement. Without a connection or a message, the generic
// text for the result code is used.
std::string errorText(sqlite3* dbh, int result) {
    const char* message = dbh != nullptr ? sqlite3_errmsg(dbh) : nullptr;
    return message != nullptr && *message != '\0' ? message : sqlite3_errstr(result);
}

// Compares with ASCII ranges, so the answer does not depend on the locale, and the bytes of a
// non-ASCII UTF-8 character make the name not plain. "sp_1" passes; "1sp", "a-b" and the empty
// name do not.
bool isPlainIdentifier(const std::string& name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Savepoint names cannot be bound as parameters, so they are written into the statement text. A
// name that is not plain is put in double quotes with inner quotes doubled: a"b becomes "a""b".
std::string identifier(const std::wstring& name) {
    const std::string utf8 = PocoWrapper::toNarrow(name);
    if (isPlainIdentifier(utf8)) return utf8;
    std::string quoted = "\"";
    for (const char c : utf8) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// Resets a prepared statement when a run leaves, so it never holds a read lock or a binding
// to a value that is gone.
class ResetOnExit {
public:
    // Borrows the statement: the table's preparedStatements map owns it and finalizes it, this
    // guard only readies it for the next run.
    explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~ResetOnExit() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
};

}  // namespace

// The wildcard text is derived from the type here, so a definition such as {"pk", Integer, ...}
// gets "-1" without naming it, and BuildWhereClause can rely on it being set.
SqliteColumn::SqliteColumn(std::string name, SqliteColumnType type, SqliteColumnConstraint constraint)
    : name(std::move(name)), type(type), constraint(constraint), defaultValue(SqliteTable::ColumnDefaultText(type)) {}

void SqliteTable::Finalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// The connection and the definition are borrowed and must outlive the table. Rows returned by a
// select carry this same schema pointer, so the definition must also outlive them.
SqliteTable::SqliteTable(sqlite3* dbh, const SqliteTableSchema* schema) : dbh(dbh), schema(schema) {
    INSTALL_ASSERT(dbh);
    INSTALL_ASSERT(schema);
}

// Destroying preparedStatements finalizes each statement. This has to happen before the connection
// is closed, since sqlite3_close refuses with SQLITE_BUSY while a statement is left;
// GetManifestSchemaVersion closes only after its table has gone out of scope.
SqliteTable::~SqliteTable() = default;

std::string SqliteTable::ColumnTypeName(SqliteColumnType type) {
    switch (type) {
    case SqliteColumnType::Integer: return "integer";
    case SqliteColumnType::Varchar64: return "varchar(64)";
    case SqliteColumnType::Varchar256: return "varchar(256)";
    case SqliteColumnType::Varchar1024: return "varchar(1024)";
    }
    return "";
}

std::string SqliteTable::ColumnDefaultText(SqliteColumnType type) {
    return type == SqliteColumnType::Integer ? "-1" : "";
}

// Doubles single quotes but does not add the surrounding ones; display() does that. O'Neil becomes
// O''Neil.
std::string SqliteTable::QuoteValue(const std::string& value) {
    std::string quoted;
    quoted.reserve(value.size() + 2);
    for (const char c : value) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return quoted;
}

// Text for logs and exceptions only; what runs is `text` with bound values. Placeholders are
// filled from left to right, so "id=? AND locale=?" with {"a", "en"} shows id='a' AND locale='en'.
// A question mark inside a value is not taken for a placeholder, because only `text` is scanned.
std::string SqliteTable::Statement::display() const {
    std::string shown;
    std::size_t next = 0;
    for (const char c : text) {
        if (c != '?' || next >= values.size()) {
            shown += c;
            continue;
        }
        shown += '\'';
        shown += QuoteValue(values[next++]);
        shown += '\'';
    }
    return shown;
}

// Returns true or throws, never false. SQLite allocates the message, so it is copied into `text`
// before sqlite3_free, and the copy is what failWrite uses.
bool SqliteTable::ExecQuery(sqlite3* dbh, const char* statement) {
    char* error = nullptr;
    const int result = sqlite3_exec(dbh, statement, nullptr, nullptr, &error);
    if (result == SQLITE_OK) return true;
    std::string text = error != nullptr ? error : errorText(dbh, result);
    sqlite3_free(error);
    failWrite(statement, text);
}

SqliteStatementCache::~SqliteStatementCache() { Clear(); }

// Must run before the connection is closed, as kept statements would hold it open. The map is
// emptied as well, so a later Exec prepares afresh instead of finding finalized pointers.
void SqliteStatementCache::Clear() {
    for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
}

// Entries are found by text alone while a prepared statement belongs to the connection it was made
// on, so one cache serves one connection.
void SqliteStatementCache::Exec(sqlite3* dbh, const std::string& statement) {
    auto found = statements_.find(statement);
    if (found == statements_.end()) {
        // A caller naming its points anew each time would make the cache grow without end:
        // past a few texts a statement is run once and not kept.
        if (statements_.size() >= kMostKept) {
            SqliteTable::ExecQuery(dbh, statement.c_str());
            return;
        }
        sqlite3_stmt* raw = nullptr;
        const int result = sqlite3_prepare_v3(dbh, statement.c_str(), static_cast<int>(statement.size()),
                                              SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        // SQLite reports success with a null statement for text that holds no SQL, such as an
        // empty string, so both conditions are tested. Finalizing null does nothing.
        if (result != SQLITE_OK || raw == nullptr) {
            sqlite3_finalize(raw);
            failWrite(statement, errorText(dbh, result));
        }
        found = statements_.emplace(statement, raw).first;
    }
    sqlite3_stmt* prepared = found->second;
    int result;
    // Result rows are stepped over and dropped; the loop ends at SQLITE_DONE or at an error.
    while ((result = sqlite3_step(prepared)) == SQLITE_ROW) {
    }
    if (result == SQLITE_DONE) {
        sqlite3_reset(prepared);
        return;
    }
    // The message is taken before the reset, which is another call on the connection and could
    // replace it. The statement stays in the cache after a failure, reset for another try.
    const std::string error = errorText(dbh, result);
    sqlite3_reset(prepared);
    failWrite(statement, error);
}

// Statements are kept by their text with placeholders, so repeated inserts into one table share
// one prepared statement and differ only in the bound values. The returned pointer stays owned by
// the map.
sqlite3_stmt* SqliteTable::prepared(const Statement& statement, Kind kind) {
    const auto found = preparedStatements.find(statement.text);
    if (found != preparedStatements.end()) return found->second.get();
    sqlite3_stmt* raw = nullptr;
    const int result = sqlite3_prepare_v3(dbh, statement.text.c_str(), static_cast<int>(statement.text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (result != SQLITE_OK || raw == nullptr) {
        sqlite3_finalize(raw);
        const std::string error = errorText(dbh, result);
        // A failed write is logged and thrown by failWrite; a failed read throws the same
        // exception type without logging, leaving that to the caller.
        if (kind == Kind::Write) failWrite(statement.display(), error);
        throw ManifestAccessException(PocoWrapper::toWide(statement.display()), PocoWrapper::toWide(error));
    }
    preparedStatements.emplace(statement.text, std::unique_ptr<sqlite3_stmt, Finalizer>(raw));
    return raw;
}

// Every select, insert, update and delete of this class comes through here. Result rows are
// appended to `rows`, which is not cleared first, and a read that fails midway leaves the rows
// already appended. With null `rows` the results are dropped.
void SqliteTable::run(const Statement& statement, Kind kind, std::vector<SqliteRow>* rows) {
    // Checked before anything is prepared or bound, so an overlong value changes nothing in the
    // file. The exception carries the text with its placeholders rather than display(), which
    // would copy the huge value into the message.
    for (const auto& value : statement.values) {
        if (value.size() <= kMaxTextBytes) continue;
        const std::string error = "a value of " + std::to_string(value.size()) + " bytes is longer than a manifest holds (" +
                                  std::to_string(kMaxTextBytes) + " bytes)";
        InstallLog::Error("Error in SqliteTable::ExecQuery(): a statement on table " + schema->name + " refused: " + error);
        throw ManifestAccessException(PocoWrapper::toWide(statement.text), PocoWrapper::toWide(error));
    }
    sqlite3_stmt* prepared = this->prepared(statement, kind);
    // Declared before the binding loop so that each way out, including the throws below, resets
    // the statement and drops its bindings.
    ResetOnExit reset(prepared);
    int index = 1;
    // Parameters count from 1, result columns from 0. SQLITE_STATIC makes SQLite keep the pointer
    // without copying, which holds because `statement` outlives the guard above. Everything is
    // bound as text; a column declared integer converts "7" to the number 7 by SQLite's column
    // affinity, both when stored and when compared.
    for (const auto& value : statement.values)
        sqlite3_bind_text(prepared, index++, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    const int columns = sqlite3_column_count(prepared);
    int result;
    while ((result = sqlite3_step(prepared)) == SQLITE_ROW) {
        if (rows == nullptr) continue;
        SqliteRow row{schema, {}};
        row.fieldValues.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            // SQL NULL (never written by the manifest, but possible in a file changed by other
            // means) reads as the empty text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, column));
            // The size is asked for after sqlite3_column_text, which has converted the value to
            // UTF-8, so it counts the bytes behind `text`. A value of 1048576 bytes passes, one of
            // 1048577 is rejected.
            if (const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(prepared, column)); bytes > kMaxTextBytes)
                manifest_damage::Reject(L"", "a value holds at most 1048576 bytes",
                                        L"A value of table " + PocoWrapper::toWide(schema->name) + L" holds " +
                                            std::to_wstring(bytes) + L" bytes.");
            row.fieldValues.emplace_back(text != nullptr ? std::string(text, sqlite3_column_bytes(prepared, column))
                                                         : std::string());
        }
        rows->push_back(std::move(row));
    }
    if (result == SQLITE_DONE) return;
    const std::string error = errorText(dbh, result);
    if (kind == Kind::Write) failWrite(statement.display(), error);
    throw ManifestAccessException(PocoWrapper::toWide(statement.display()), PocoWrapper::toWide(error));
}

// Turns a row into a filter. A real key decides alone and other values are ignored; otherwise each
// value differing from its column's wildcard adds a term. With the columns of historyDuOfVersion0,
// {"7", "a", "b"} gives "pk=?", while {"-1", "a", ""} gives "revisionedDuId=?". A row of nothing
// but wildcards gives an empty clause, which matches the whole table.
SqliteTable::Statement SqliteTable::BuildWhereClause(const SqliteRow& row) const {
    Statement clause;
    const auto& columns = row.schema->columns;
    const auto addTerm = [&](std::size_t index) {
        if (!clause.text.empty()) clause.text += " AND ";
        clause.text += columns.at(index).name + "=?";
        clause.values.push_back(row.fieldValues[index]);
    };
    if (!row.fieldValues.empty() && isKeyColumn(*row.schema, 0) && row.fieldValues[0] != columns[0].defaultValue) {
        addTerm(0);
        return clause;
    }
    for (std::size_t index = 0; index < row.fieldValues.size(); ++index)
        if (row.fieldValues[index] != columns.at(index).defaultValue) addTerm(index);
    return clause;
}

// Columns marked Unique are gathered into one constraint at the end, so two of them must be unique
// as a pair, not each by itself. For historyDuOfVersion0 the text ends in "duFolderLastSeen
// varchar(1024), unique(revisionedDuId))". An existing table is left as it is, even if its columns
// differ.
bool SqliteTable::CreateTable() {
    std::string text = "create table if not exists " + schema->name + " (";
    std::string unique;
    for (std::size_t index = 0; index < schema->columns.size(); ++index) {
        const auto& column = schema->columns[index];
        text += column.name + " " + ColumnTypeName(column.type);
        if (column.constraint == SqliteColumnConstraint::PrimaryKeyAutoIncrement) text += " primary key autoincrement";
        if (index + 1 < schema->columns.size()) text += ",";
        if (column.constraint == SqliteColumnConstraint::Unique) unique += (unique.empty() ? "" : ",") + column.name;
    }
    if (!unique.empty()) text += ", unique(" + unique + ")";
    text += ")";
    return ExecQuery(dbh, text.c_str());
}

bool SqliteTable::DropTable() { return ExecQuery(dbh, ("DROP TABLE IF EXISTS " + schema->name).c_str()); }

bool SqliteTable::Insert(const SqliteRow& row) {
    if (row.fieldValues.empty()) return false;
    // The key is left out so that SQLite assigns it; whatever the row holds there, such as the -1
    // upgradeHistoryDUs passes, is ignored.
    const std::size_t first = isKeyColumn(*row.schema, 0) ? 1 : 0;
    std::string columns;
    std::string placeholders;
    Statement statement;
    for (std::size_t index = first; index < row.fieldValues.size(); ++index) {
        const bool last = index + 1 == row.fieldValues.size();
        columns += schema->columns.at(index).name + (last ? "" : ",");
        placeholders += last ? "?" : "?,";
        statement.values.push_back(row.fieldValues[index]);
    }
    statement.text = "insert into " + schema->name + "(" + columns + ") values (" + placeholders + ")";
    run(statement, Kind::Write, nullptr);
    return true;
}

// A filter made for another table is refused with false and nothing runs. A filter of only
// wildcards deletes every row.
bool SqliteTable::Delete(const SqliteRow& filter) {
    if (filter.schema == nullptr || filter.schema->name != schema->name) return false;
    Statement where = BuildWhereClause(filter);
    Statement statement{"delete from " + schema->name, std::move(where.values)};
    if (!where.text.empty()) statement.text += " where " + where.text;
    run(statement, Kind::Write, nullptr);
    return true;
}

// `oldRow` is a filter, not necessarily a full old row: writeLatestVersion passes just the key
// name and an empty value, and the empty text drops out of the condition. All columns but the
// autoincrement key are set from `newRow`, wildcard texts included, and a filter of only wildcards
// updates the whole table.
bool SqliteTable::Update(const SqliteRow& oldRow, const SqliteRow& newRow) {
    INSTALL_ASSERT(oldRow.fieldValues.size() == newRow.fieldValues.size());
    if (oldRow.fieldValues == newRow.fieldValues) return true;
    Statement statement{"update " + schema->name + " set ", {}};
    const std::size_t first = isKeyColumn(*newRow.schema, 0) ? 1 : 0;
    for (std::size_t index = first; index < newRow.fieldValues.size(); ++index) {
        if (index > first) statement.text += ", ";
        statement.text += schema->columns.at(index).name + " = ?";
        statement.values.push_back(newRow.fieldValues[index]);
    }
    Statement where = BuildWhereClause(oldRow);
    if (!where.text.empty()) {
        statement.text += " where " + where.text;
        // Placeholders are bound from left to right, so the filter values must follow the new
        // ones, as "where" follows "set" in the text.
        statement.values.insert(statement.values.end(), where.values.begin(), where.values.end());
    }
    run(statement, Kind::Write, nullptr);
    return true;
}

bool SqliteTable::SelectAll(std::vector<SqliteRow>& rows) {
    run({"select * from " + schema->name, {}}, Kind::Read, &rows);
    return true;
}

bool SqliteTable::SelectWhere(std::vector<SqliteRow>& rows, const SqliteRow& filter) {
    if (filter.schema == nullptr || filter.schema->name != schema->name) return false;
    Statement where = BuildWhereClause(filter);
    Statement statement{"select * from " + schema->name, std::move(where.values)};
    if (!where.text.empty()) statement.text += " where " + where.text;
    run(statement, Kind::Read, &rows);
    return true;
}

// Reads dutransaction whichever table this object stands for, yet the rows are tagged with this
// object's own schema.
bool SqliteTable::SelectAllTransactions(std::vector<SqliteRow>& rows) {
    run({"select * from dutransaction", {}}, Kind::Read, &rows);
    return true;
}

bool SqliteTable::SelectLatestDUs(std::vector<SqliteRow>& rows) {
    run({kSelectLatestDUs, {}}, Kind::Read, &rows);
    return true;
}

std::string SqliteTable::GetName() const { return schema->name; }

const SqliteTableSchema* SqliteTable::GetSchema() const { return schema; }

bool SqliteTable::SelectDistinctLocales(std::vector<SqliteRow>& rows) {
    run({"select distinct(locale)from du", {}}, Kind::Read, &rows);
    return true;
}

bool SqliteTable::SelectDUsOfInstallEntry(std::vector<SqliteRow>& rows, std::string installEntryKey) {
    run({kSelectDUsOfInstallEntry, {std::move(installEntryKey)}}, Kind::Read, &rows);
    return true;
}

bool SqliteTable::SelectPksOfDU(std::vector<SqliteRow>& rows, std::wstring id, std::wstring objModel,
                                std::wstring locale) {
    // The values follow the placeholders of kSelectPksOfDU: id, locale, object model. The
    // parameters of this method come in another order, with the object model before the locale.
    run({kSelectPksOfDU, {PocoWrapper::toNarrow(id), PocoWrapper::toNarrow(locale), PocoWrapper::toNarrow(objModel)}},
        Kind::Read, &rows);
    return true;
}

bool SqliteTable::IsResettable() const { return true; }

bool SqliteTable::ExistsInFile() {
    std::vector<SqliteRow> rows;
    // SQLite treats table names without regard to case, hence the nocase comparison. count(*)
    // gives one row even when nothing matches, so the answer lies in its text: "0" means the table
    // is absent.
    run({"select count(*) from sqlite_master where type='table' and name=? collate nocase", {schema->name}},
        Kind::Read, &rows);
    return !rows.empty() && !rows.front().fieldValues.empty() && rows.front().fieldValues.front() != "0";
}

// For callers that read a row by position: a file whose table has more or fewer columns than
// expected ends in an exception instead of an index past the end. No statement is run; the select
// text only tells which table was meant.
void SqliteTable::RequireWidth(const SqliteRow& row, std::size_t expected) const {
    if (row.fieldValues.size() == expected) return;
    throw ManifestAccessException(
        PocoWrapper::toWide("select * from " + schema->name),
        PocoWrapper::toWide("a row of table " + schema->name + " has " + std::to_string(row.fieldValues.size()) +
                            " values where " + std::to_string(expected) + " are expected"));
}

bool NoResetSqliteTable::IsResettable() const { return false; }

std::string SavepointStatement(const std::wstring& name) { return "SAVEPOINT " + identifier(name); }
std::string ReleaseStatement(const std::wstring& name) { return "RELEASE " + identifier(name); }
// SQLite keeps the savepoint open after ROLLBACK TO, so a RELEASE of the same name is still needed
// to end it.
std::string RollbackToStatement(const std::wstring& name) { return "ROLLBACK TO " + identifier(name); }
// SQLite refuses VACUUM while a transaction is open, so it has to run outside BEGIN and any
// savepoint.
std::string VacuumStatement() { return "VACUUM"; }

// The name must match exactly, including case. Empty slots in the list are skipped, the list keeps
// ownership of the table returned, and null means no match.
SqliteTable* FindTableByName(const std::vector<std::unique_ptr<SqliteTable>>& tables, const std::string& name) {
    for (const auto& table : tables)
        if (table && table->GetName() == name) return table.get();
    return nullptr;
}
