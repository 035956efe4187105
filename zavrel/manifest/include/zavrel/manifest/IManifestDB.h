// IManifestDB.h — the contract between the install manifest and everyone who reads or writes it.
//
// Error contract: every operation that runs SQL throws ManifestAccessException when SQLite
// reports an error, with the statement and SQLite's text; a statement that failed changed
// nothing, statements run before it stay done. Every operation on a closed manifest throws
// ManifestAccessException without touching the file. Nothing else is thrown by the reads and
// writes; a result list is never null.
//
// Filters: a read or remove with a record matches the rows whose columns equal every field of
// the record that is set; a field is set when it differs from -1 (integer column) or from the
// empty text (text column). When the table has a key column and the filter sets it, the key
// alone is used. A record with no field set matches every row.
//
// Change counter: every add, remove and modify (also one that matched no row), every reset and
// every rollback to a transaction point moves WhenWasLastUpdate, so a reader that cached what
// it read can tell that it is stale.
//
// Threads: one manifest object is used by one thread at a time.
#pragma once

#include <zavrel/manifest/ManifestRecords.h>
#include <zavrel/manifest/NembraExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A list of records read from the manifest; a new list for every call, in SQLite's row order.
template <class Record>
using ManifestList = std::shared_ptr<std::vector<Record>>;

class NEMBRA_API IManifestDB {
public:
    virtual ~IManifestDB() = default;

    /// Closes the connection and removes the manifest from the per-path cache; later operations
    /// throw. False when SQLite refuses to close. Open transaction points are discarded.
    virtual bool CloseDB() = 0;

    // Reads: all rows of a table, or the rows that match a filter record.
    virtual ManifestList<ManifestInstallEntry> GetAllInstallEntries(const ManifestInstallEntry& filter) const = 0;
    virtual ManifestList<ManifestInstallEntry> GetAllInstallEntries() const = 0;
    virtual ManifestList<ManifestInstallEntryPrime> GetAllInstallEntryPrimes(const ManifestInstallEntryPrime& filter) const = 0;
    virtual ManifestList<ManifestInstallEntryPrime> GetAllInstallEntryPrimes() const = 0;
    virtual ManifestList<ManifestInstance> GetInstances(const ManifestInstance& filter) const = 0;
    virtual ManifestList<ManifestInstance> GetInstances() const = 0;
    virtual ManifestList<ManifestDU> GetDUs(const ManifestDU& filter) const = 0;
    virtual ManifestList<ManifestDU> GetDUs() const = 0;
    virtual ManifestList<ManifestInstallEntryDUHaveInfo> GetInstallEntryDUHaveInfos(const ManifestInstallEntryDUHaveInfo& filter) const = 0;
    virtual ManifestList<ManifestInstallEntryDUHaveInfo> GetInstallEntryDUHaveInfos() const = 0;
    virtual ManifestList<ManifestInstanceRef> GetInstanceRefs(const ManifestInstanceRef& filter) const = 0;
    virtual ManifestList<ManifestInstanceRef> GetInstanceRefs() const = 0;
    virtual ManifestList<ManifestDUTransaction> GetTransactions(const ManifestDUTransaction& filter) const = 0;
    virtual ManifestList<ManifestDUTransaction> GetTransactions() const = 0;
    virtual ManifestList<ManifestHistoryDU> GetHistoryDUs(const ManifestHistoryDU& filter) const = 0;
    virtual ManifestList<ManifestHistoryDU> GetHistoryDUs() const = 0;
    virtual ManifestList<ManifestDUAction> GetDUActions(const ManifestDUAction& filter) const = 0;
    virtual ManifestList<ManifestDUAction> GetDUActions() const = 0;
    virtual ManifestList<ManifestTransactionProperty> GetProperties() const = 0;
    virtual ManifestList<ManifestTransactionElement> GetTransactionElements() const = 0;
    virtual ManifestList<ManifestCachedDUProperty> GetCachedDUProperties(const ManifestCachedDUProperty& filter) const = 0;
    virtual ManifestList<ManifestCachedDUProperty> GetCachedDUProperties() const = 0;

    // Fixed queries.
    /// Every transaction row.
    virtual ManifestList<ManifestDUTransaction> GetInstalledProductFromManifest() const = 0;
    /// One entry per pair of a DU row and an install entry that references it.
    virtual ManifestList<LatestDuEntry> GetLatestDu() const = 0;
    /// Each distinct locale of the DU rows ("core" included).
    virtual ManifestList<wstringName> GetDistinctLanguagesInstalled() const = 0;
    /// The DU rows referenced by the install entry whose key has the decimal text `installEntryKey`.
    virtual ManifestList<ManifestDU> GetDuInfoForLanguagePacks(std::string installEntryKey) const = 0;
    /// The keys of the DU rows with each given DU's id, locale and object model, in any
    /// version and revision, in the order of `dus`.
    virtual std::vector<int> GetPksOfDuInlang(std::vector<ManifestDU> dus) const = 0;

    // Writes. An add ignores the key of a table with an autoincrement key (SQLite assigns it).
    virtual void AddInstance(const ManifestInstance& record) = 0;
    virtual void AddInstallEntry(const ManifestInstallEntry& record) = 0;
    virtual void AddInstallEntryPrime(const ManifestInstallEntryPrime& record) = 0;
    virtual void AddInstanceRef(const ManifestInstanceRef& record) = 0;
    virtual void AddDU(const ManifestDU& record) = 0;
    virtual void AddDUHaveInfo(const ManifestInstallEntryDUHaveInfo& record) = 0;
    virtual void AddTransaction(const ManifestDUTransaction& record) = 0;
    virtual void AddHistoryDU(const ManifestHistoryDU& record) = 0;
    virtual void AddDUAction(const ManifestDUAction& record) = 0;
    virtual void AddTransactionProperty(const ManifestTransactionProperty& record) = 0;
    virtual void AddTransactionElement(const ManifestTransactionElement& record) = 0;
    virtual void AddCachedDUProperty(const ManifestCachedDUProperty& record) = 0;

    /// Removes every row matching the filter record (all rows when no field is set).
    virtual void RemoveInstance(const ManifestInstance& filter) = 0;
    virtual void RemoveInstallEntry(const ManifestInstallEntry& filter) = 0;
    virtual void RemoveInstallEntryPrime(const ManifestInstallEntryPrime& filter) = 0;
    virtual void RemoveInstanceRef(const ManifestInstanceRef& filter) = 0;
    virtual void RemoveDU(const ManifestDU& filter) = 0;
    virtual void RemoveDUHaveInfo(const ManifestInstallEntryDUHaveInfo& filter) = 0;
    virtual void RemoveDUAction(const ManifestDUAction& filter) = 0;
    virtual void RemoveTransaction(const ManifestDUTransaction& filter) = 0;
    virtual void RemoveCachedDUProperty(const ManifestCachedDUProperty& filter) = 0;

    /// The rows matched by `oldRecord` take every value of `newRecord` except the key.
    virtual void ModifyInstallEntry(const ManifestInstallEntry& oldRecord, const ManifestInstallEntry& newRecord) = 0;
    virtual void ModifyInstallEntryPrime(const ManifestInstallEntryPrime& oldRecord, const ManifestInstallEntryPrime& newRecord) = 0;
    virtual void ModifyDU(const ManifestDU& oldRecord, const ManifestDU& newRecord) = 0;
    virtual void ModifyHistoryDU(const ManifestHistoryDU& oldRecord, const ManifestHistoryDU& newRecord) = 0;
    virtual void ModifyTransaction(const ManifestDUTransaction& oldRecord, const ManifestDUTransaction& newRecord) = 0;
    virtual void ModifyTransactionElement(const ManifestTransactionElement& oldRecord, const ManifestTransactionElement& newRecord) = 0;
    virtual void ModifyCachedDUProperty(const ManifestCachedDUProperty& oldRecord, const ManifestCachedDUProperty& newRecord) = 0;

    /// Empties every table but MetaInfo and compacts the file (not inside a transaction point,
    /// where SQLite cannot compact: there the compaction is skipped and logged).
    virtual void Reset() = 0;
    /// The change counter: 1 for a new object, moved by every write, reset and rollback.
    virtual std::uint64_t WhenWasLastUpdate() const = 0;
    /// The stored installiverse id of an existing manifest, the given one for a new manifest.
    virtual std::wstring GetInstalliverseId() const = 0;

    // Transaction points: named savepoints on the manifest's connection.
    /// The open point names, newest first.
    virtual std::vector<std::wstring> GetTransactionPointStack() const = 0;
    /// Opens a point; the first open point starts a transaction.
    virtual void SaveTransactionPoint(const std::wstring& name) = 0;
    /// Closes the newest point of that name and every newer one, keeping their writes; closing
    /// the oldest point commits. On failure the stack is unchanged, except when the refused
    /// close is the commit: then the whole transaction is rolled back and no point stays open.
    virtual void ReleaseTransactionPoint(const std::wstring& name) = 0;
    /// Undoes the writes since the newest point of that name; the point stays open. On failure
    /// the stack is unchanged.
    virtual void RollbackToTransactionPoint(const std::wstring& name) = 0;

    /// Brings a manifest of an older layout to the current one, in place and in one SQLite
    /// transaction on a connection of its own (a copy of the file is kept until it commits).
    /// True when the file now has the current layout and version; false, with the reason
    /// logged, when it is missing, has no or an unreadable version, a newer one, or its copy
    /// cannot be made. A failing statement throws ManifestAccessException and a damaged file
    /// InstallException; in both cases nothing of the upgrade stays and the copy is kept.
    /// Call it before this connection reads or writes inside the current transaction.
    virtual bool ConvertToLatestSchema() = 0;

    /// Switches the file to write-ahead logging, which the file keeps for every later
    /// connection. A commit then syncs the log once (every connection runs with synchronous
    /// FULL, so it stays durable) where the rollback journal syncs the journal and the file
    /// several times; readers of other processes no longer refuse a commit, writers still
    /// exclude each other. Committed rows may stay in the "-wal" file beside the manifest until
    /// the last connection closes, so only a file that is read and copied through SQLite alone
    /// may use it. False, logged, when the file keeps its rollback journal (a transaction point
    /// is open, or the file system cannot share the log's index); the manifest works as before.
    [[nodiscard]] virtual bool UseWriteAheadLog() = 0;
};
