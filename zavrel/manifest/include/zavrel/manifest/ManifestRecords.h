// ManifestRecords.h — the records that carry the rows of the manifest's tables.
//
// One plain structure per table, its members named and ordered like the table's columns; texts
// are wide strings (stored as UTF-8), numbers are integers (stored as decimal text). Integer
// members start at -1 and text members empty: the values a filter leaves unconstrained and the
// key a new row carries before SQLite assigns one. A field holding -1 (integer column) or the
// empty text (text column) is never part of a filter, so those values cannot be searched for.
#pragma once

#include <cstdint>
#include <string>

/// A row of MetaInfo: one fact about the file ("installiverse_id", "version", "real_version").
struct ManifestMetaInfo {
    std::wstring key;
    std::wstring value;
};

/// A row of InstallEntry: an installed product or patch.
struct ManifestInstallEntry {
    int pk = -1;
    std::wstring id;
    std::wstring type;  ///< "Product" or "Patch"
    std::wstring duid;  ///< text of the product DU's resolved id
    std::wstring oem;
    std::wstring name;
};

/// A row of InstallEntryPrime: the enabled flag of the install entry with the same key.
struct ManifestInstallEntryPrime {
    int pk = -1;
    int isEnabled = -1;
};

/// A row of DU: one DU revision of the installed state.
struct ManifestDU {
    int pk = -1;
    std::wstring id;
    std::wstring version;
    std::wstring locale;
    std::wstring objmodel;
    std::wstring revision;
    int installed = -1;
};

/// A row of DURef: the install entry `iepk` has the DU `dupk`.
struct ManifestInstallEntryDUHaveInfo {
    int iepk = -1;
    int dupk = -1;
};

/// A row of Instance: an instance of the install entry `ieid`.
struct ManifestInstance {
    int pk = -1;
    std::wstring id;
    std::wstring ieid;
};

/// A row of InstanceRef: the install entry `iepk` has the instance `instpk`.
struct ManifestInstanceRef {
    int iepk = -1;
    int instpk = -1;
};

/// A row of DUTransaction: one install transaction. `timestamp` is seconds since 1970, kept in
/// 64 bits so that no date wraps; `commit` mirrors the column `committed`.
struct ManifestDUTransaction {
    int pk = -1;
    std::int64_t timestamp = -1;
    std::wstring type;
    std::wstring productid;
    std::wstring installuserid;
    std::wstring setuplang;
    int commit = -1;
};

/// A row of HistoryDU: a DU revision the manifest has met, with the folder it was last seen in.
struct ManifestHistoryDU {
    int pk = -1;
    std::wstring coreDuId;
    std::wstring version;
    std::wstring locale;
    std::wstring objModel;
    std::wstring revision;
    std::wstring duFolderLastSeen;
};

/// A row of DUAction: what the transaction `transactionPk` does with the history DU
/// `historyDuPk` ("Install" or "Uninstall").
struct ManifestDUAction {
    int transactionPk = -1;
    int historyDuPk = -1;
    std::wstring type;
};

/// A row of TransactionProperty: a property value saved under a coordinate.
struct ManifestTransactionProperty {
    std::wstring id;
    std::wstring value;
    std::wstring coordinate;
    int isInstall = -1;
};

/// A row of TransactionElement: the progress of one sequence element of the running transaction.
struct ManifestTransactionElement {
    std::wstring coordinate;
    int isInstall = -1;
    int isForward = -1;
    int done = -1;
    int attemptCount = -1;
};

/// A row of CachedDUProperty: a property of an installed DU kept for later runs.
struct ManifestCachedDUProperty {
    std::wstring duId;
    std::wstring id;
    std::wstring value;
};

/// One DU together with one install entry that holds it (result of GetLatestDu).
struct LatestDuEntry {
    std::wstring id;
    std::wstring version;
    std::wstring locale;
    std::wstring revision;
    std::wstring objmodel;
    std::wstring ieid;
    std::wstring type;
    std::wstring name;
    std::wstring oem;
    int installed = -1;
};

/// One installed locale (result of GetDistinctLanguagesInstalled).
struct wstringName {
    std::wstring name;
};
