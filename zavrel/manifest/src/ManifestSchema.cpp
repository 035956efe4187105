// ManifestSchema.cpp — the column definitions of the manifest's tables.
#include "ManifestSchema.h"

#include <zavrel/shared/InstallException.h>

#include <cstring>
#include <vector>

namespace ManifestSchema {

namespace {

struct ColumnDefinition {
    const char* name;
    SqliteColumnType type;
    SqliteColumnConstraint constraint;
};

struct TableDefinition {
    const char* name;
    std::vector<ColumnDefinition> columns;
};

constexpr auto Int = SqliteColumnType::Integer;
constexpr auto V64 = SqliteColumnType::Varchar64;
constexpr auto V256 = SqliteColumnType::Varchar256;
constexpr auto V1024 = SqliteColumnType::Varchar1024;
// Insert leaves a Key column to SQLite, whereas an integer marked U, such as the pk of
// InstallEntryPrime, is written from the row.
constexpr auto Key = SqliteColumnConstraint::PrimaryKeyAutoIncrement;
// The U columns of one table form a single unique group: in DURef the pair (iepk, dupk) may not
// repeat, but one iepk may stand beside many dupk values.
constexpr auto U = SqliteColumnConstraint::Unique;
constexpr auto Plain = SqliteColumnConstraint::NoConstraint;

// The order of the tables here carries no meaning, since DefineTable searches by name and
// CreationOrder decides what is created first; the order of the columns within a table is part of
// the file format.
const TableDefinition kTables[] = {
    {MetaInfo, {{"key", V64, U}, {"value", V64, U}}},
    {InstallEntry,
     {{"pk", Int, Key}, {"id", V256, U}, {"type", V64, Plain}, {"duid", V64, Plain}, {"oem", V64, Plain},
      {"name", V64, Plain}}},
    {InstallEntryPrime, {{"pk", Int, U}, {"isEnabled", Int, Plain}}},
    {DU,
     {{"pk", Int, Key}, {"id", V256, U}, {"version", V64, U}, {"locale", V64, U}, {"objmodel", V64, U},
      {"revision", V64, U}, {"installed", Int, Plain}}},
    {DURef, {{"iepk", Int, U}, {"dupk", Int, U}}},
    {Instance, {{"pk", Int, Key}, {"id", V256, Plain}, {"ieid", V256, Plain}}},
    {InstanceRef, {{"iepk", Int, U}, {"instpk", Int, U}}},
    {DUTransaction,
     {{"pk", Int, Key}, {"timestamp", Int, Plain}, {"type", V64, Plain}, {"productid", V64, Plain},
      {"installuserid", V64, Plain}, {"setuplang", V64, Plain}, {"committed", Int, Plain}}},
    {HistoryDU,
     {{"pk", Int, Key}, {"coreDuId", V256, U}, {"version", V256, U}, {"locale", V256, U}, {"objModel", V256, U},
      {"revision", V256, U}, {"duFolderLastSeen", V1024, Plain}}},
    {DUAction, {{"transactionPk", Int, U}, {"historyDuPk", Int, U}, {"type", V64, U}}},
    {TransactionProperty, {{"id", V256, U}, {"value", V256, Plain}, {"coordinate", V256, U}, {"isInstall", Int, U}}},
    {TransactionElement,
     {{"coordinate", V256, U}, {"isInstall", Int, U}, {"isForward", Int, U}, {"done", Int, Plain},
      {"attemptCount", Int, Plain}}},
    {CachedDUProperty, {{"duId", V256, U}, {"id", V256, U}, {"value", V256, Plain}}},
};

}  // namespace

void DefineTable(SqliteTableSchema& schema, const char* name) {
    for (const auto& table : kTables) {
        // Compares the characters, not the pointers, and with regard to case: "DU" matches from
        // any buffer, "du" does not.
        if (std::strcmp(table.name, name) != 0) continue;
        schema.name = table.name;
        // Columns are appended, so the schema must arrive without any: a second call for MetaInfo
        // on the same object would leave four columns instead of two.
        for (const auto& column : table.columns) schema.columns.emplace_back(column.name, column.type, column.constraint);
        return;
    }
    // Reached only when no name matched, with the schema still untouched.
    INSTALL_ASSERT_MSG(false, L"Unknown manifest table");
}

}  // namespace ManifestSchema
