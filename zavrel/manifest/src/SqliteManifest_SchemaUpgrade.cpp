// SqliteManifest_SchemaUpgrade.cpp — the layout version of a manifest file and the in-place
// upgrade of older layouts.
//
// Layout versions ("real_version" in MetaInfo; the oldest files have only "version" = "0"):
//   0: HistoryDU holds the whole DU id in one column (pk, revisionedDuId, duFolderLastSeen);
//      there is no InstallEntryPrime.
//   1: no InstallEntryPrime.
//   2: the current layout.
//
// Why one transaction: the upgrade drops and rebuilds tables. Run statement by statement, a
// failure or a killed process would leave a file that is neither the old layout nor the new
// one. In one transaction the file is either fully upgraded or untouched, and the copy made
// first ("<manifest>.bak.<from>-2") is removed only after the commit; on every failure it is
// kept and its path logged.
#include <zavrel/manifest/SqliteManifest.h>

#include "ManifestDamage.h"
#include "ManifestSchema.h"
#include "SqliteHandle.h"
#include "SqliteManifest_DataBinding.h"
#include "SqliteTable.h"

#include <zavrel/core/model/RevisionedID.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <sqlite3.h>

#include <exception>
#include <sstream>

namespace {

constexpr int kLatestVersion = 2;
const std::wstring kLatestVersionText = L"2";  // MANIFEST_CURRENT_VERSION_REAL
const std::wstring kVersionKey = L"version";
const std::wstring kRealVersionKey = L"real_version";

/// HistoryDU as layout 0 had it.
SqliteTableSchema historyDuOfVersion0() {
    return SqliteTableSchema{ManifestSchema::HistoryDU,
                             {{"pk", SqliteColumnType::Integer, SqliteColumnConstraint::PrimaryKeyAutoIncrement},
                              {"revisionedDuId", SqliteColumnType::Varchar256, SqliteColumnConstraint::Unique},
                              {"duFolderLastSeen", SqliteColumnType::Varchar1024, SqliteColumnConstraint::NoConstraint}}};
}

SqliteTableSchema currentTable(const char* name) {
    SqliteTableSchema schema;
    ManifestSchema::DefineTable(schema, name);
    return schema;
}

/// A decimal int read by stream extraction: leading blanks skipped, reading stops at the first
/// character that cannot continue the number ("2abc" reads 2); false when no number starts it.
bool readVersion(const std::string& text, int& version) {
    std::istringstream in(text);
    int value = 0;
    if (!(in >> value)) return false;
    version = value;
    return true;
}

/// Layout 0 to 1: HistoryDU's one id column becomes five.
void upgradeHistoryDUs(sqlite3* db, const std::wstring& manifestPath) {
    const SqliteTableSchema oldSchema = historyDuOfVersion0();
    const SqliteTableSchema newSchema = currentTable(ManifestSchema::HistoryDU);
    std::vector<SqliteRow> oldRows;
    {
        SqliteTable oldTable(db, &oldSchema);
        oldTable.SelectAll(oldRows);
        oldTable.DropTable();
    }
    SqliteTable newTable(db, &newSchema);
    newTable.CreateTable();
    for (const auto& oldRow : oldRows) {
        if (oldRow.fieldValues.size() != 3)
            manifest_damage::Reject(manifestPath, "oldRowItr->fieldValues.size() == 3",
                                    L"A history row of the oldest layout has " +
                                        std::to_wstring(oldRow.fieldValues.size()) + L" values");
        const RevisionedID id(PocoWrapper::toWide(oldRow.fieldValues[1]));
        const ManifestHistoryDU record{-1, id.CoreID(), id.Version(), id.Locale(), id.ObjectModel(), id.Revision(),
                                       PocoWrapper::toWide(oldRow.fieldValues[2])};
        SqliteRow row{&newSchema, {}};
        ToValueList(record, row.fieldValues);
        newTable.Insert(row);
    }
}

/// Layout 1 to 2: every install entry of an older manifest is enabled.
void addInstallEntryPrimes(sqlite3* db, const std::wstring& manifestPath) {
    const SqliteTableSchema primeSchema = currentTable(ManifestSchema::InstallEntryPrime);
    const SqliteTableSchema entrySchema = currentTable(ManifestSchema::InstallEntry);
    SqliteTable primes(db, &primeSchema);
    primes.CreateTable();  // the manifest's own open has normally made it already
    SqliteTable entries(db, &entrySchema);
    std::vector<SqliteRow> entryRows;
    entries.SelectAll(entryRows);
    for (const auto& entryRow : entryRows) {
        int key = -1;
        if (entryRow.fieldValues.empty() || !readVersion(entryRow.fieldValues[0], key))
            manifest_damage::Reject(manifestPath, "NumberParser::parse(install entry key)",
                                    L"An install entry has a key that is not a number");
        SqliteRow row{&primeSchema, {}};
        ToValueList(ManifestInstallEntryPrime{key, 1}, row.fieldValues);
        primes.Insert(row);
    }
}

void writeLatestVersion(sqlite3* db, int fromVersion) {
    const SqliteTableSchema metaSchema = currentTable(ManifestSchema::MetaInfo);
    SqliteTable meta(db, &metaSchema);
    SqliteRow latest{&metaSchema, {}};
    ToValueList(ManifestMetaInfo{kRealVersionKey, kLatestVersionText}, latest.fieldValues);
    if (fromVersion == 0) {
        meta.Insert(latest);
        return;
    }
    SqliteRow filter{&metaSchema, {PocoWrapper::toNarrow(kRealVersionKey), ""}};
    meta.Update(filter, latest);
}

/// Removes the copy once the upgrade has committed; a copy that cannot be removed is only
/// reported (the upgrade itself stands).
void removeBackup(const std::wstring& backupPath) {
    try {
        PocoWrapper::File(backupPath).remove(false);
    } catch (const std::exception& e) {
        InstallLog::Warn(L"The manifest copy " + backupPath + L" could not be removed: " + PocoWrapper::toWide(e.what()));
    }
}

/// Copies the file, then runs the steps from `fromVersion` and the new meta version in one
/// transaction on a connection of its own. False when the copy or the connection cannot be
/// made (nothing changed); throws when a step fails (rolled back, copy kept).
bool upgradeManifestSchema(const std::wstring& manifestPath, int fromVersion) {
    if (fromVersion == kLatestVersion) return true;
    if (!PocoWrapper::File(manifestPath).exists())
        manifest_damage::Reject(manifestPath, "PocoWrapper::File(manifestPath).exists()", L"");
    InstallLog::Info(L"Upgrading schema of manifest at: " + manifestPath + L" to: " + kLatestVersionText);

    const std::wstring backupPath =
        manifestPath + L".bak." + std::to_wstring(fromVersion) + L"-" + kLatestVersionText;
    try {
        PocoWrapper::File(manifestPath).copyTo(backupPath);
    } catch (const std::exception&) {
        InstallLog::Error(L"Failed in backing up the manifest " + manifestPath);
        return false;
    }

    SqliteHandle handle(manifestPath);
    if (handle.get() == nullptr) {
        InstallLog::Error(L"Could not open the manifest " + manifestPath + L" for its upgrade; the copy stays at: " +
                          backupPath);
        return false;
    }
    sqlite3* db = handle.get();
    try {
        SqliteTable::ExecQuery(db, "BEGIN IMMEDIATE");
        try {
            if (fromVersion < 1) upgradeHistoryDUs(db, manifestPath);
            if (fromVersion < 2) addInstallEntryPrimes(db, manifestPath);
            writeLatestVersion(db, fromVersion);
            SqliteTable::ExecQuery(db, "COMMIT");
        } catch (...) {
            // Undoes every step; a transaction SQLite already ended by itself needs nothing.
            if (sqlite3_get_autocommit(db) == 0) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        InstallLog::Error(L"The upgrade of manifest " + manifestPath + L" from schema version " +
                          std::to_wstring(fromVersion) + L" failed and was undone; the copy stays at: " + backupPath);
        throw;
    }
    removeBackup(backupPath);
    return true;
}

}  // namespace

SqliteManifest::ManifestVersionProbeStatus SqliteManifest::GetManifestSchemaVersion(const std::wstring& path,
                                                                                     int& version) {
    if (!PocoWrapper::File(path).isFile()) return NotPresent;
    sqlite3* db = nullptr;
    const std::string hostPath = platform::toHostPath(path).string();
    if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Corrupt;
    }
    bool versionSeen = false;
    bool readable = true;
    try {
        const SqliteTableSchema metaSchema = currentTable(ManifestSchema::MetaInfo);
        SqliteTable meta(db, &metaSchema);
        std::vector<SqliteRow> rows;
        meta.SelectAll(rows);
        for (const auto& row : rows) {
            if (row.fieldValues.size() < 2) continue;
            const std::wstring key = PocoWrapper::toWide(row.fieldValues[0]);
            if (key != kVersionKey && key != kRealVersionKey) continue;
            versionSeen = true;
            if (!readVersion(row.fieldValues[1], version)) {
                readable = false;
                break;
            }
            if (key == kRealVersionKey) break;
        }
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    if (sqlite3_close(db) != SQLITE_OK) return Corrupt;
    if (!readable) return InvalidVersion;
    return versionSeen ? ValidVersion : NoVersionInfo;
}

bool SqliteManifest::ConvertToLatestSchema() {
    requireOpen("ConvertToLatestSchema");
    int version = -1;
    const ManifestVersionProbeStatus status = GetManifestSchemaVersion(dbPath, version);
    switch (status) {
    case ValidVersion: {
        InstallLog::Info(L"Manifest " + dbPath + L" has valid schema version as " + std::to_wstring(version));
        InstallLog::Info(L"Latest known schema version: " + kLatestVersionText);
        if (version > kLatestVersion) {
            InstallLog::Error("Manifest schema version > latest known schema version.");
            return false;
        }
        if (version < kLatestVersion && !upgradeManifestSchema(dbPath, version)) return false;
        schemaVersion = kLatestVersionText;
        const auto meta = GetManifestMetaInfo();
        const auto found = meta.find(kRealVersionKey);
        if (found == meta.end())
            manifest_damage::Reject(dbPath, "manifestMetaInfoMap.find (METAINFO_KEY_VERSION_REAL) != manifestMetaInfoMap.end ()",
                                    L"Manifest metainfo has no updated version key.");
        if (found->second != kLatestVersionText)
            manifest_damage::Reject(dbPath, "it->second == MANIFEST_CURRENT_VERSION_REAL",
                                    L"Manifest metainfo version key does not have updated value.");
        return true;
    }
    case InvalidVersion:
        InstallLog::Error(L"Manifest " + dbPath + L" has invalid version info - probably the manifest is corrupt.");
        return false;
    case NotPresent:
        InstallLog::Info(L"Manifest " + dbPath + L" is not present and to be created with latest schema.");
        return false;
    case NoVersionInfo:
        InstallLog::Info(L"Manifest " + dbPath +
                         L" doesn't have version info - it probably is working manifest that was cleared at the end of last install.");
        return false;
    case Corrupt:
        InstallLog::Error(L"Manifest " + dbPath + L" is corrupt.");
        return false;
    }
    InstallLog::Error(L"Unrecognized return code from GetManifestSchemaVersion(): " +
                      std::to_wstring(static_cast<int>(status)));
    return false;
}
