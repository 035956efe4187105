// FailedActionsFile.h — the failed actions of the transaction in progress on an install root,
// kept in "<root>\InstallData\FailedActions.txt" from the moment each is noted until the run
// that owns the transaction ends: a run stopped after an action failed leaves them there, and
// the run that resumes its transaction, or finishes what it left after the commit, reports them
// as the stopped run would have (exit code 4, the actions named). While an uninstall removes the
// root they are kept with the installer's records instead (KeepFailedActionsOfRemoval).
//
// The file names the transaction it belongs to by its key (TransactionKey): a file whose key is
// not the key of the transaction a run resumes or finishes is another transaction's (one rolled
// back, or one whose run ended before it could remove the file) and is ignored.
//
// Format (UTF-8, one record a line, fields separated by a tab): "transaction", key; then
// element, description for each failed action, in the order they failed.
//
// Error contract: WriteFailedActions throws Poco::FileException (the file's path and the system's
// error number in its text) when the file cannot be replaced; ReadFailedActions answers nothing
// for a missing or unreadable file (a file it cannot read is logged at Warn); RemoveFailedActions
// answers false after a Warn line when a file stays.
#pragma once

#include <zavrel/core/properties/InstallData.h>

#include <optional>
#include <string>
#include <vector>

struct ManifestDUTransaction;

/// What the file holds.
struct KeptFailedActions {
    std::wstring transaction;            ///< the key of the transaction the actions ran in
    std::vector<FailedAction> actions;   ///< in the order they failed
};

/// The key of a transaction row: its number and registration time ("<pk>@<seconds>"). A number
/// alone is not enough: the row of a rolled-back transaction goes, and the next one takes its
/// number.
std::wstring TransactionKey(const ManifestDUTransaction& row);

/// "<root>\InstallData\FailedActions.txt" (the root with or without its trailing backslash).
std::wstring FailedActionsFilePath(const std::wstring& installRoot);

/// Replaces the file durably (a synced new file renamed over it, the folder synced), so that it
/// is there with every action before the element that follows the failed one is recorded done.
/// Tabs and line ends inside a field are written as blanks.
void WriteFailedActions(const std::wstring& path, const KeptFailedActions& kept);

/// The file's content; nothing when there is no file, or when it is not such a file (Warn).
std::optional<KeptFailedActions> ReadFailedActions(const std::wstring& path);

/// Removes the file durably; true when it is gone (or was never there).
[[nodiscard]] bool RemoveFailedActions(const std::wstring& path);

/// An uninstall that removes its root removes this file with it. Before that removal starts its
/// failed actions go to the installer's records of the installiverse (the value
/// "RemovalFailedActions" of its key, one "<element><tab><description>" a line), which the
/// removal deletes last, so a run that finishes a stopped removal still reports them. False
/// (after an Error line) when the value could not be written.
[[nodiscard]] bool KeepFailedActionsOfRemoval(const std::wstring& installiverseId, const std::vector<FailedAction>& actions);

/// The failed actions kept by KeepFailedActionsOfRemoval; none when there is no such value.
std::vector<FailedAction> FailedActionsOfRemoval(const std::wstring& installiverseId);
