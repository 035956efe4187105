// SharePointSites.h — the steps of ValidateSelectedSharePointSites that the validator composes:
// the consistency and shared-binding tests of the available sites, and the meaning of the
// root-site-collection tool's exit codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace graxen {

/// Whether the two lists have as many entries.
bool SameListLength(const std::vector<std::wstring>& metabaseNumbers, const std::vector<std::wstring>& sites);

/// The sites whose metabase number (the n-th number belongs to the n-th site; numbers compared
/// as exact texts) is shared with another site: group by group in ascending text order of the
/// numbers, each group's sites in list order. Logs each pair at Info. The lists have the same
/// length (SameListLength).
std::vector<std::wstring> FindSharedBindings(const std::vector<std::wstring>& metabaseNumbers,
                                             const std::vector<std::wstring>& sites);

/// The message id of the root-site-collection tool's exit code ("" for 0, "#Error_Unknown#" for
/// a code without its own id, -1 for a tool that did not start included).
std::wstring ErrorIdForExitCode(std::int32_t exitCode);

}  // namespace graxen
