// SqliteManifest.h — the install manifest on an SQLite file: one object per path and process.
//
// States of a manifest object (the functions that move it):
//
//   constructed --OpenDB--> open --CloseDB--> closed --last holder releases--> destroyed
//        |                   |                                      ^
//        +--- open failed ---+--- last holder releases -------------+
//
// Invariants:
//   1. While open, the object is the one entry of its path in the per-path cache; a second
//      request for the same path text gets the same object. Closing or destroying it removes
//      its entry (never the entry of a newer object of the same path).
//   2. An open manifest holds a table object for each of the thirteen tables. Its file has
//      either a version ("real_version", or "version" alone in the oldest layout) and an
//      "installiverse_id", each non-empty, or neither: a file whose meta rows break this is
//      damaged and is never opened. The manifest itself writes all three rows or none.
//   3. A closed object runs no SQL: every operation throws ManifestAccessException.
//   4. The transaction-point stack mirrors SQLite's savepoints: it changes only after the
//      statement that changes SQLite's savepoints has succeeded.
//
// Error contract of GetSqliteManifest: an empty pointer when the file cannot be opened (missing
// with OpenExisting, folder not creatable, SQLite cannot open it); ManifestAccessException when a
// statement fails (for instance a file that is no SQLite database); DamagedManifestException (an
// InstallException) for a damaged manifest and for a file no manifest made (an empty database,
// another program's tables). In each failing case nothing is written to the file and the
// half-built object is released.
#pragma once

#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/NembraExport.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
class SqliteTable;
class SqliteStatementCache;
struct SqliteTableSchema;

// Only the factory and GetSchemaVersion are exported: every other operation is reached through
// IManifestDB, and objects are made and destroyed inside this library.
class SqliteManifest final : public IManifestDB {
    struct ConstructionKey {};

public:
    /// How GetSqliteManifest treats a missing file.
    struct ManifestOpenType {
        enum Value : int {
            OpenExisting = 0,  ///< the file must exist; nothing is created
            OpenOrCreate = 1,  ///< a missing file is created with its missing folders
        };
        Value value = OpenExisting;
        ManifestOpenType(Value v = OpenExisting) : value(v) {}
    };

    /// The code of the InstallException thrown for a damaged manifest file.
    static constexpr int DamagedManifestCode = 8;  // also thrown by the install state for damaged rows

    /// The open manifest for `path` (a Windows path text, compared exactly as the cache key; the
    /// file lives at its host mapping). A manifest still open in this process is returned as it
    /// is, whatever `openType` and `installiverseId` say. `installiverseId` is written into a
    /// file that has no meta information yet; an empty id writes none (warned), so the file
    /// stays without a version. A file without meta information that this call did not create
    /// is taken only when it holds nothing but manifest tables, MetaInfo among them; opened with
    /// OpenExisting it is read as it is: no table and no row is created in it.
    NEMBRA_API static std::shared_ptr<IManifestDB> GetSqliteManifest(const std::wstring& path, ManifestOpenType openType,
                                                          const std::wstring& installiverseId);

    /// The schema version of the file: "2" for a new manifest, the stored one for an existing,
    /// "2" after ConvertToLatestSchema.
    NEMBRA_API std::wstring GetSchemaVersion() const;

    /// Outcome of GetManifestSchemaVersion.
    enum ManifestVersionProbeStatus : int {
        ValidVersion = 0,    ///< a version was read into the out-argument
        InvalidVersion = 1,  ///< a "version" or "real_version" value is not an integer
        NotPresent = 2,      ///< no regular file at the path
        NoVersionInfo = 3,   ///< MetaInfo has neither key
        Corrupt = 4,         ///< SQLite could not open the file or close it after reading
    };
    /// Reads the layout version of the file at `path` on a connection of its own ("real_version"
    /// wins over "version"). A failing statement (no MetaInfo table, a file that is no
    /// database) throws ManifestAccessException.
    NEMBRA_API static ManifestVersionProbeStatus GetManifestSchemaVersion(const std::wstring& path, int& version);

    SqliteManifest(ConstructionKey, const std::wstring& path, ManifestOpenType openType,
                   const std::wstring& installiverseId);
    ~SqliteManifest() override;
    SqliteManifest(const SqliteManifest&) = delete;
    SqliteManifest& operator=(const SqliteManifest&) = delete;

    bool CloseDB() override;

    ManifestList<ManifestInstallEntry> GetAllInstallEntries(const ManifestInstallEntry& filter) const override;
    ManifestList<ManifestInstallEntry> GetAllInstallEntries() const override;
    ManifestList<ManifestInstallEntryPrime> GetAllInstallEntryPrimes(const ManifestInstallEntryPrime& filter) const override;
    ManifestList<ManifestInstallEntryPrime> GetAllInstallEntryPrimes() const override;
    ManifestList<ManifestInstance> GetInstances(const ManifestInstance& filter) const override;
    ManifestList<ManifestInstance> GetInstances() const override;
    ManifestList<ManifestDU> GetDUs(const ManifestDU& filter) const override;
    ManifestList<ManifestDU> GetDUs() const override;
    ManifestList<ManifestInstallEntryDUHaveInfo> GetInstallEntryDUHaveInfos(const ManifestInstallEntryDUHaveInfo& filter) const override;
    ManifestList<ManifestInstallEntryDUHaveInfo> GetInstallEntryDUHaveInfos() const override;
    ManifestList<ManifestInstanceRef> GetInstanceRefs(const ManifestInstanceRef& filter) const override;
    ManifestList<ManifestInstanceRef> GetInstanceRefs() const override;
    ManifestList<ManifestDUTransaction> GetTransactions(const ManifestDUTransaction& filter) const override;
    ManifestList<ManifestDUTransaction> GetTransactions() const override;
    ManifestList<ManifestHistoryDU> GetHistoryDUs(const ManifestHistoryDU& filter) const override;
    ManifestList<ManifestHistoryDU> GetHistoryDUs() const override;
    ManifestList<ManifestDUAction> GetDUActions(const ManifestDUAction& filter) const override;
    ManifestList<ManifestDUAction> GetDUActions() const override;
    ManifestList<ManifestTransactionProperty> GetProperties() const override;
    ManifestList<ManifestTransactionElement> GetTransactionElements() const override;
    ManifestList<ManifestCachedDUProperty> GetCachedDUProperties(const ManifestCachedDUProperty& filter) const override;
    ManifestList<ManifestCachedDUProperty> GetCachedDUProperties() const override;

    ManifestList<ManifestDUTransaction> GetInstalledProductFromManifest() const override;
    ManifestList<LatestDuEntry> GetLatestDu() const override;
    ManifestList<wstringName> GetDistinctLanguagesInstalled() const override;
    ManifestList<ManifestDU> GetDuInfoForLanguagePacks(std::string installEntryKey) const override;
    std::vector<int> GetPksOfDuInlang(std::vector<ManifestDU> dus) const override;

    void AddInstance(const ManifestInstance& record) override;
    void AddInstallEntry(const ManifestInstallEntry& record) override;
    void AddInstallEntryPrime(const ManifestInstallEntryPrime& record) override;
    void AddInstanceRef(const ManifestInstanceRef& record) override;
    void AddDU(const ManifestDU& record) override;
    void AddDUHaveInfo(const ManifestInstallEntryDUHaveInfo& record) override;
    void AddTransaction(const ManifestDUTransaction& record) override;
    void AddHistoryDU(const ManifestHistoryDU& record) override;
    void AddDUAction(const ManifestDUAction& record) override;
    void AddTransactionProperty(const ManifestTransactionProperty& record) override;
    void AddTransactionElement(const ManifestTransactionElement& record) override;
    void AddCachedDUProperty(const ManifestCachedDUProperty& record) override;

    void RemoveInstance(const ManifestInstance& filter) override;
    void RemoveInstallEntry(const ManifestInstallEntry& filter) override;
    void RemoveInstallEntryPrime(const ManifestInstallEntryPrime& filter) override;
    void RemoveInstanceRef(const ManifestInstanceRef& filter) override;
    void RemoveDU(const ManifestDU& filter) override;
    void RemoveDUHaveInfo(const ManifestInstallEntryDUHaveInfo& filter) override;
    void RemoveDUAction(const ManifestDUAction& filter) override;
    void RemoveTransaction(const ManifestDUTransaction& filter) override;
    void RemoveCachedDUProperty(const ManifestCachedDUProperty& filter) override;

    void ModifyInstallEntry(const ManifestInstallEntry& oldRecord, const ManifestInstallEntry& newRecord) override;
    void ModifyInstallEntryPrime(const ManifestInstallEntryPrime& oldRecord, const ManifestInstallEntryPrime& newRecord) override;
    void ModifyDU(const ManifestDU& oldRecord, const ManifestDU& newRecord) override;
    void ModifyHistoryDU(const ManifestHistoryDU& oldRecord, const ManifestHistoryDU& newRecord) override;
    void ModifyTransaction(const ManifestDUTransaction& oldRecord, const ManifestDUTransaction& newRecord) override;
    void ModifyTransactionElement(const ManifestTransactionElement& oldRecord, const ManifestTransactionElement& newRecord) override;
    void ModifyCachedDUProperty(const ManifestCachedDUProperty& oldRecord, const ManifestCachedDUProperty& newRecord) override;

    void Reset() override;
    std::uint64_t WhenWasLastUpdate() const override;
    std::wstring GetInstalliverseId() const override;

    std::vector<std::wstring> GetTransactionPointStack() const override;
    void SaveTransactionPoint(const std::wstring& name) override;
    void ReleaseTransactionPoint(const std::wstring& name) override;
    void RollbackToTransactionPoint(const std::wstring& name) override;
    bool ConvertToLatestSchema() override;
    [[nodiscard]] bool UseWriteAheadLog() override;

private:
    /// Opens the connection, builds the table objects, checks the meta information and then
    /// creates the tables and meta rows a new manifest needs. False when the file cannot be
    /// opened; throws for a failed statement or a damaged file.
    bool OpenDB();
    /// Creates every table the file lacks, in creation order (existing ones stay as they are).
    void openManifestTables();
    /// Reads and checks the meta information; adopts the stored version and id of an existing
    /// manifest, or creates the tables and writes the meta rows of a new one.
    void syncManifestMetaInfo(bool fileHasMetaInfo);
    /// The MetaInfo rows as key to value (a later row of a key wins).
    std::map<std::wstring, std::wstring> GetManifestMetaInfo() const;
    /// Throws ManifestAccessException, naming `operation`, when the manifest is closed.
    void requireOpen(const char* operation) const;
    /// The table of that name, for the operation `operation`; throws when the manifest is closed.
    SqliteTable& table(const char* name, const char* operation) const;
    /// Adds one to the change counter (wrapping is logged).
    void noteChange();
    /// Drops the table objects (their prepared statements) and closes the connection.
    bool closeConnection();
    /// Logs a failed check of the meta information and throws InstallException.
    [[noreturn]] void rejectDamagedFile(const char* condition, const std::wstring& message) const;

    std::wstring dbPath;
    sqlite3* db = nullptr;
    std::vector<std::unique_ptr<SqliteTable>> tables;
    std::wstring schemaVersion;
    std::vector<std::unique_ptr<SqliteTableSchema>> tableSchemas;
    std::uint64_t updateCounter = 1;
    std::wstring installiverseId;
    std::vector<std::wstring> transactionPointStack;
    std::unique_ptr<SqliteStatementCache> pointStatements;  // SAVEPOINT, RELEASE, ROLLBACK TO
    ManifestOpenType openType;
    bool closed = false;
};
