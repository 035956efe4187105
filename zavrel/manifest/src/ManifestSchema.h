// ManifestSchema.h — the thirteen tables of the manifest (schema version 2).
//
// The layout is a file format shared with every other reader of the file: table names, column
// names and their order, types, keys and unique groups never change here.
#pragma once

#include "SqliteSchema.h"

#include <array>

namespace ManifestSchema {

inline constexpr const char* MetaInfo = "MetaInfo";
inline constexpr const char* InstallEntry = "InstallEntry";
inline constexpr const char* InstallEntryPrime = "InstallEntryPrime";
inline constexpr const char* DU = "DU";
inline constexpr const char* DURef = "DURef";
inline constexpr const char* Instance = "Instance";
inline constexpr const char* InstanceRef = "InstanceRef";
inline constexpr const char* DUTransaction = "DUTransaction";
inline constexpr const char* HistoryDU = "HistoryDU";
inline constexpr const char* DUAction = "DUAction";
inline constexpr const char* TransactionProperty = "TransactionProperty";
inline constexpr const char* TransactionElement = "TransactionElement";
inline constexpr const char* CachedDUProperty = "CachedDUProperty";

/// The order in which a manifest creates its tables.
inline constexpr std::array<const char*, 13> CreationOrder = {
    MetaInfo, InstallEntry, InstallEntryPrime, DU, DURef, Instance, InstanceRef,
    DUTransaction, HistoryDU, DUAction, TransactionElement, TransactionProperty, CachedDUProperty};

/// Fills an empty definition with the name and columns of the table `name` (one of the names
/// above; any other fails the installer assertion).
void DefineTable(SqliteTableSchema& schema, const char* name);

}  // namespace ManifestSchema
