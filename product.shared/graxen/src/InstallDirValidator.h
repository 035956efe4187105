// InstallDirValidator.h — the manifest probe of the install-folder validator.
#pragma once

#include <string>

struct sqlite3;

namespace graxen {

/// Whether a folder may take a new install as far as its manifest goes: true when no file
/// exists at `manifestPath` (a Windows path) or it is a manifest whose install-entry table is
/// empty; false for a manifest with entries, a file without that table, one that is no
/// database or cannot be read (a manifest in the middle of a transaction included). The file is
/// opened read-only and never changed: a page's check must not touch an install in progress,
/// and an empty manifest is the engine's to clean up under its lock.
bool ProbeExistingManifest(const std::wstring& manifestPath);

/// The number of rows the statement yields, or -1 when it cannot be prepared or a step fails.
int CountQueryRows(sqlite3* database, const std::string& statement);

}  // namespace graxen
