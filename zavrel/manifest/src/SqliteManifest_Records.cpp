// SqliteManifest_Records.cpp — the record operations of a manifest: reads, fixed queries,
// adds, removes, modifies.
//
// Every operation finds its table by name, turns records into rows (and rows into records) with
// the data binding, and lets the table layer build and run the statement. Rows read from the
// file are checked for their width before they become records. Writes move the change counter
// only once their statement has succeeded.
#include <zavrel/manifest/SqliteManifest.h>

#include "ManifestSchema.h"
#include "SqliteManifest_DataBinding.h"
#include "SqliteTable.h"

#include <sstream>

namespace {

// Implements the manifest's typed reads, fixed queries and writes on top of SqliteTable. A read
// gets rows from the table layer and passes them through toRecords, which checks each row's width
// before the data binding fills a record. A write turns its record or filter into a full row with
// rowOf, runs one Insert, Delete or Update, and then calls noteChange. The record type picks the
// binding overload and the ManifestSchema name picks the table, so the two must agree in every
// method. The widths used here must also match the counts asserted by FromValueList.
template <class Record>
SqliteRow rowOf(const SqliteTable& table, const Record& record) {
    // The field list starts empty because ToValueList asserts that it is; the row carries the
    // table's schema along with the values.
    SqliteRow row{table.GetSchema(), {}};
    ToValueList(record, row.fieldValues);
    return row;
}

// Width is a parameter because a fixed query can return rows shaped differently from the table it
// is run through. Record cannot be deduced from the arguments, so callers name it.
template <class Record>
ManifestList<Record> toRecords(const SqliteTable& table, const std::vector<SqliteRow>& rows, std::size_t width) {
    // Created before the loop, so a result without rows gives an empty list rather than a null
    // pointer.
    auto records = std::make_shared<std::vector<Record>>();
    records->reserve(rows.size());
    for (const auto& row : rows) {
        // Must come before FromValueList, which picks values by position. LatestDuEntry and
        // wstringName have no count assertion of their own, so for them this is the only width
        // check on the path.
        table.RequireWidth(row, width);
        // A new record for each row, so no member value carries over from the row before.
        Record record;
        FromValueList(row.fieldValues, record);
        records->push_back(std::move(record));
    }
    return records;
}

// Reads the whole table and expects every row to be as wide as the schema. If a schema grew from 7
// to 8 columns while its binding stayed at 7, rows of 8 would meet the width asked for here and
// then fail the binding's assertion, so both have to change together.
template <class Record>
ManifestList<Record> readAll(SqliteTable& table) {
    std::vector<SqliteRow> rows;
    table.SelectAll(rows);
    return toRecords<Record>(table, rows, table.GetSchema()->columns.size());
}

// The filter is itself a record and goes through the same binding as stored data, so an int member
// of -1 reaches SelectWhere as the text "-1" and an empty text as an empty string. Which fields
// become conditions is up to the table layer. The record type is deduced from the filter, so the
// result has the filter's type.
template <class Record>
ManifestList<Record> readMatching(SqliteTable& table, const Record& filter) {
    std::vector<SqliteRow> rows;
    table.SelectWhere(rows, rowOf(table, filter));
    return toRecords<Record>(table, rows, table.GetSchema()->columns.size());
}

// These widths serve the fixed queries, whose rows are not measured against the schema of the
// table they run through. Each must equal the number of members its FromValueList reads, 7 for
// ManifestDU.
constexpr std::size_t kDUColumns = 7;
constexpr std::size_t kTransactionColumns = 7;
// Ten values per row: id, version, locale, revision, objmodel, ieid, type, name, oem and
// installed.
constexpr std::size_t kLatestDuColumns = 10;

}  // namespace

// Reads.

ManifestList<ManifestInstallEntry> SqliteManifest::GetAllInstallEntries(const ManifestInstallEntry& filter) const {
    // The second argument to table() repeats the method's own name, a pattern kept throughout; a
    // copied method needs both arguments changed.
    return readMatching(table(ManifestSchema::InstallEntry, "GetAllInstallEntries"), filter);
}
ManifestList<ManifestInstallEntry> SqliteManifest::GetAllInstallEntries() const {
    // Without a filter to deduce from, readAll needs the record type spelled out, and it must be
    // the type bound to this table's columns.
    return readAll<ManifestInstallEntry>(table(ManifestSchema::InstallEntry, "GetAllInstallEntries"));
}
ManifestList<ManifestInstallEntryPrime> SqliteManifest::GetAllInstallEntryPrimes(const ManifestInstallEntryPrime& filter) const {
    return readMatching(table(ManifestSchema::InstallEntryPrime, "GetAllInstallEntryPrimes"), filter);
}
ManifestList<ManifestInstallEntryPrime> SqliteManifest::GetAllInstallEntryPrimes() const {
    return readAll<ManifestInstallEntryPrime>(table(ManifestSchema::InstallEntryPrime, "GetAllInstallEntryPrimes"));
}
ManifestList<ManifestInstance> SqliteManifest::GetInstances(const ManifestInstance& filter) const {
    return readMatching(table(ManifestSchema::Instance, "GetInstances"), filter);
}
ManifestList<ManifestInstance> SqliteManifest::GetInstances() const {
    return readAll<ManifestInstance>(table(ManifestSchema::Instance, "GetInstances"));
}
ManifestList<ManifestDU> SqliteManifest::GetDUs(const ManifestDU& filter) const {
    return readMatching(table(ManifestSchema::DU, "GetDUs"), filter);
}
ManifestList<ManifestDU> SqliteManifest::GetDUs() const {
    return readAll<ManifestDU>(table(ManifestSchema::DU, "GetDUs"));
}
ManifestList<ManifestInstallEntryDUHaveInfo> SqliteManifest::GetInstallEntryDUHaveInfos(const ManifestInstallEntryDUHaveInfo& filter) const {
    // ManifestInstallEntryDUHaveInfo records live in the table named DURef, for reads, adds and
    // removes alike.
    return readMatching(table(ManifestSchema::DURef, "GetInstallEntryDUHaveInfos"), filter);
}
ManifestList<ManifestInstallEntryDUHaveInfo> SqliteManifest::GetInstallEntryDUHaveInfos() const {
    return readAll<ManifestInstallEntryDUHaveInfo>(table(ManifestSchema::DURef, "GetInstallEntryDUHaveInfos"));
}
ManifestList<ManifestInstanceRef> SqliteManifest::GetInstanceRefs(const ManifestInstanceRef& filter) const {
    return readMatching(table(ManifestSchema::InstanceRef, "GetInstanceRefs"), filter);
}
ManifestList<ManifestInstanceRef> SqliteManifest::GetInstanceRefs() const {
    return readAll<ManifestInstanceRef>(table(ManifestSchema::InstanceRef, "GetInstanceRefs"));
}
ManifestList<ManifestDUTransaction> SqliteManifest::GetTransactions(const ManifestDUTransaction& filter) const {
    return readMatching(table(ManifestSchema::DUTransaction, "GetTransactions"), filter);
}
ManifestList<ManifestDUTransaction> SqliteManifest::GetTransactions() const {
    return readAll<ManifestDUTransaction>(table(ManifestSchema::DUTransaction, "GetTransactions"));
}
ManifestList<ManifestHistoryDU> SqliteManifest::GetHistoryDUs(const ManifestHistoryDU& filter) const {
    return readMatching(table(ManifestSchema::HistoryDU, "GetHistoryDUs"), filter);
}
ManifestList<ManifestHistoryDU> SqliteManifest::GetHistoryDUs() const {
    return readAll<ManifestHistoryDU>(table(ManifestSchema::HistoryDU, "GetHistoryDUs"));
}
ManifestList<ManifestDUAction> SqliteManifest::GetDUActions(const ManifestDUAction& filter) const {
    return readMatching(table(ManifestSchema::DUAction, "GetDUActions"), filter);
}
ManifestList<ManifestDUAction> SqliteManifest::GetDUActions() const {
    return readAll<ManifestDUAction>(table(ManifestSchema::DUAction, "GetDUActions"));
}
ManifestList<ManifestTransactionProperty> SqliteManifest::GetProperties() const {
    return readAll<ManifestTransactionProperty>(table(ManifestSchema::TransactionProperty, "GetProperties"));
}
ManifestList<ManifestTransactionElement> SqliteManifest::GetTransactionElements() const {
    return readAll<ManifestTransactionElement>(table(ManifestSchema::TransactionElement, "GetTransactionElements"));
}
ManifestList<ManifestCachedDUProperty> SqliteManifest::GetCachedDUProperties(const ManifestCachedDUProperty& filter) const {
    return readMatching(table(ManifestSchema::CachedDUProperty, "GetCachedDUProperties"), filter);
}
ManifestList<ManifestCachedDUProperty> SqliteManifest::GetCachedDUProperties() const {
    return readAll<ManifestCachedDUProperty>(table(ManifestSchema::CachedDUProperty, "GetCachedDUProperties"));
}

// Fixed queries.
ManifestList<ManifestDUTransaction> SqliteManifest::GetInstalledProductFromManifest() const {
    // Uses the table layer's own transaction query instead of SelectAll, but the rows still have
    // to hold all seven transaction values in binding order.
    SqliteTable& transactions = table(ManifestSchema::DUTransaction, "GetInstalledProductFromManifest");
    std::vector<SqliteRow> rows;
    transactions.SelectAllTransactions(rows);
    return toRecords<ManifestDUTransaction>(transactions, rows, kTransactionColumns);
}

ManifestList<LatestDuEntry> SqliteManifest::GetLatestDu() const {
    SqliteTable& dus = table(ManifestSchema::DU, "GetLatestDu");
    std::vector<SqliteRow> rows;
    dus.SelectLatestDUs(rows);
    // The query runs through the DU table, yet its rows are ten wide where a ManifestDU has seven
    // values, so the schema's column count cannot serve as the width here.
    return toRecords<LatestDuEntry>(dus, rows, kLatestDuColumns);
}

ManifestList<wstringName> SqliteManifest::GetDistinctLanguagesInstalled() const {
    SqliteTable& entries = table(ManifestSchema::InstallEntry, "GetDistinctLanguagesInstalled");
    std::vector<SqliteRow> rows;
    entries.SelectDistinctLocales(rows);
    // Each row is a single value, which becomes the name member of a wstringName.
    return toRecords<wstringName>(entries, rows, 1);
}

ManifestList<ManifestDU> SqliteManifest::GetDuInfoForLanguagePacks(std::string installEntryKey) const {
    SqliteTable& refs = table(ManifestSchema::DURef, "GetDuInfoForLanguagePacks");
    std::vector<SqliteRow> rows;
    // The key is passed as text and was taken by value, so it can be moved into the query;
    // installEntryKey must not be used after this line.
    refs.SelectDUsOfInstallEntry(rows, std::move(installEntryKey));
    // Although the query goes through DURef, whose own records have two values, the rows come back
    // as complete ManifestDU records, hence the width of 7.
    return toRecords<ManifestDU>(refs, rows, kDUColumns);
}

// Runs one query per given DU, matching on id, objmodel and locale, and collects the keys in input
// order. A DU may add several keys or none, so positions in the result do not line up with dus: if
// the first finds 4 and 9 and the second nothing, the result is 4, 9. Repeated DUs repeat their
// keys, and an empty input gives an empty result without a query.
std::vector<int> SqliteManifest::GetPksOfDuInlang(std::vector<ManifestDU> dus) const {
    SqliteTable& refs = table(ManifestSchema::DURef, "GetPksOfDuInlang");
    std::vector<int> keys;
    for (const auto& du : dus) {
        // Declared inside the loop so that rows found for one DU are not counted again for the
        // next.
        std::vector<SqliteRow> rows;
        refs.SelectPksOfDU(rows, du.id, du.objmodel, du.locale);
        for (const auto& row : rows) {
            // Comes before front(), which needs at least one value in the row.
            refs.RequireWidth(row, 1);
            std::istringstream in(row.fieldValues.front());
            int key = -1;
            in >> key;
            keys.push_back(key);
        }
    }
    return keys;
}

// Writes.

void SqliteManifest::AddInstance(const ManifestInstance& record) {
    // In the write methods, rows is the table itself, not a list of results; rowOf needs it for
    // the schema.
    SqliteTable& rows = table(ManifestSchema::Instance, "AddInstance");
    rows.Insert(rowOf(rows, record));
    // Stays after the statement: if Insert throws, this line is not reached and the change is not
    // counted.
    noteChange();
}
void SqliteManifest::AddInstallEntry(const ManifestInstallEntry& record) {
    SqliteTable& rows = table(ManifestSchema::InstallEntry, "AddInstallEntry");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddInstallEntryPrime(const ManifestInstallEntryPrime& record) {
    SqliteTable& rows = table(ManifestSchema::InstallEntryPrime, "AddInstallEntryPrime");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddInstanceRef(const ManifestInstanceRef& record) {
    SqliteTable& rows = table(ManifestSchema::InstanceRef, "AddInstanceRef");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddDU(const ManifestDU& record) {
    // The record's pk is written as given, like any other member; nothing here assigns a key or
    // hands one back to the caller.
    SqliteTable& rows = table(ManifestSchema::DU, "AddDU");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddDUHaveInfo(const ManifestInstallEntryDUHaveInfo& record) {
    // Adds only the link row in DURef. The DU and the install entry have their own add methods,
    // and this one does not look them up.
    SqliteTable& rows = table(ManifestSchema::DURef, "AddDUHaveInfo");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddTransaction(const ManifestDUTransaction& record) {
    SqliteTable& rows = table(ManifestSchema::DUTransaction, "AddTransaction");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddHistoryDU(const ManifestHistoryDU& record) {
    SqliteTable& rows = table(ManifestSchema::HistoryDU, "AddHistoryDU");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddDUAction(const ManifestDUAction& record) {
    SqliteTable& rows = table(ManifestSchema::DUAction, "AddDUAction");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddTransactionProperty(const ManifestTransactionProperty& record) {
    SqliteTable& rows = table(ManifestSchema::TransactionProperty, "AddTransactionProperty");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddTransactionElement(const ManifestTransactionElement& record) {
    // Stores all five members, including done and attemptCount, so the caller must set those
    // before adding.
    SqliteTable& rows = table(ManifestSchema::TransactionElement, "AddTransactionElement");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
void SqliteManifest::AddCachedDUProperty(const ManifestCachedDUProperty& record) {
    SqliteTable& rows = table(ManifestSchema::CachedDUProperty, "AddCachedDUProperty");
    rows.Insert(rowOf(rows, record));
    noteChange();
}
// The filter is expanded to a full row like a stored record, so every bound member reaches Delete,
// including those the caller left at their defaults.
void SqliteManifest::RemoveInstance(const ManifestInstance& filter) {
    SqliteTable& rows = table(ManifestSchema::Instance, "RemoveInstance");
    rows.Delete(rowOf(rows, filter));
    // Runs whenever Delete returns. Its outcome is not examined here, so a delete that matched no
    // row would be counted as a change too.
    noteChange();
}
void SqliteManifest::RemoveInstallEntry(const ManifestInstallEntry& filter) {
    SqliteTable& rows = table(ManifestSchema::InstallEntry, "RemoveInstallEntry");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::RemoveInstallEntryPrime(const ManifestInstallEntryPrime& filter) {
    SqliteTable& rows = table(ManifestSchema::InstallEntryPrime, "RemoveInstallEntryPrime");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::RemoveInstanceRef(const ManifestInstanceRef& filter) {
    SqliteTable& rows = table(ManifestSchema::InstanceRef, "RemoveInstanceRef");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::RemoveDU(const ManifestDU& filter) {
    // Addresses the DU table alone; link rows in DURef are removed through RemoveDUHaveInfo.
    SqliteTable& rows = table(ManifestSchema::DU, "RemoveDU");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::RemoveDUHaveInfo(const ManifestInstallEntryDUHaveInfo& filter) {
    SqliteTable& rows = table(ManifestSchema::DURef, "RemoveDUHaveInfo");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::RemoveDUAction(const ManifestDUAction& filter) {
    SqliteTable& rows = table(ManifestSchema::DUAction, "RemoveDUAction");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::RemoveTransaction(const ManifestDUTransaction& filter) {
    // Only the DUTransaction table is addressed here; the actions, which carry a transactionPk,
    // are removed through RemoveDUAction.
    SqliteTable& rows = table(ManifestSchema::DUTransaction, "RemoveTransaction");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::RemoveCachedDUProperty(const ManifestCachedDUProperty& filter) {
    SqliteTable& rows = table(ManifestSchema::CachedDUProperty, "RemoveCachedDUProperty");
    rows.Delete(rowOf(rows, filter));
    noteChange();
}
void SqliteManifest::ModifyInstallEntry(const ManifestInstallEntry& oldRecord, const ManifestInstallEntry& newRecord) {
    SqliteTable& rows = table(ManifestSchema::InstallEntry, "ModifyInstallEntry");
    // The old row goes first and the new one second. Both have the same type, so swapping them
    // would still compile. Each is a full row, so newRecord must also carry the members that are
    // meant to stay as they are.
    rows.Update(rowOf(rows, oldRecord), rowOf(rows, newRecord));
    noteChange();
}
void SqliteManifest::ModifyInstallEntryPrime(const ManifestInstallEntryPrime& oldRecord, const ManifestInstallEntryPrime& newRecord) {
    SqliteTable& rows = table(ManifestSchema::InstallEntryPrime, "ModifyInstallEntryPrime");
    rows.Update(rowOf(rows, oldRecord), rowOf(rows, newRecord));
    noteChange();
}
void SqliteManifest::ModifyDU(const ManifestDU& oldRecord, const ManifestDU& newRecord) {
    SqliteTable& rows = table(ManifestSchema::DU, "ModifyDU");
    // Both rows include pk, so a newRecord built from scratch needs its pk set as well, not only
    // the changed members.
    rows.Update(rowOf(rows, oldRecord), rowOf(rows, newRecord));
    noteChange();
}
void SqliteManifest::ModifyHistoryDU(const ManifestHistoryDU& oldRecord, const ManifestHistoryDU& newRecord) {
    SqliteTable& rows = table(ManifestSchema::HistoryDU, "ModifyHistoryDU");
    rows.Update(rowOf(rows, oldRecord), rowOf(rows, newRecord));
    noteChange();
}
void SqliteManifest::ModifyTransaction(const ManifestDUTransaction& oldRecord, const ManifestDUTransaction& newRecord) {
    SqliteTable& rows = table(ManifestSchema::DUTransaction, "ModifyTransaction");
    rows.Update(rowOf(rows, oldRecord), rowOf(rows, newRecord));
    noteChange();
}
void SqliteManifest::ModifyTransactionElement(const ManifestTransactionElement& oldRecord, const ManifestTransactionElement& newRecord) {
    SqliteTable& rows = table(ManifestSchema::TransactionElement, "ModifyTransactionElement");
    // To raise attemptCount from 1 to 2, for example, pass the record as read for the old row and
    // a copy with 2 for the new one; the count is not computed here.
    rows.Update(rowOf(rows, oldRecord), rowOf(rows, newRecord));
    noteChange();
}
void SqliteManifest::ModifyCachedDUProperty(const ManifestCachedDUProperty& oldRecord, const ManifestCachedDUProperty& newRecord) {
    SqliteTable& rows = table(ManifestSchema::CachedDUProperty, "ModifyCachedDUProperty");
    rows.Update(rowOf(rows, oldRecord), rowOf(rows, newRecord));
    // One call counts as one change, however many members differ between the two records.
    noteChange();
}
