// ManifestUtil.h — write one record and read back the row SQLite stored, with its key.
//
// Error contract: a failing statement throws ManifestAccessException (a row written before the
// failure stays written); a manifest that yields no row for what was just written throws
// ManifestAccessException as well. The manifest must not be null (assertion).
#pragma once

#include <zavrel/manifest/IManifestDB.h>
#include <zavrel/manifest/NembraExport.h>

#include <memory>

namespace ManifestUtil {

/// Adds `transaction` and returns the stored row. Of the rows with the same values, the one
/// with the highest key is the one just added (keys only grow), so two transactions written
/// with equal values in the same second are never mistaken for each other. `transaction`
/// keeps its own key.
NEMBRA_API ManifestDUTransaction AddAndRetrieve(std::shared_ptr<IManifestDB> manifest,
                                                const ManifestDUTransaction& transaction);

/// Keeps one history row per DU revision (core id, version, locale, object model, revision):
/// replaces the row of that revision by `historyDU` (its key kept), or adds it when there is
/// none, and returns the stored row.
NEMBRA_API ManifestHistoryDU AddOrReplaceAndRetrieve(std::shared_ptr<IManifestDB> manifest,
                                                     const ManifestHistoryDU& historyDU);

}  // namespace ManifestUtil
