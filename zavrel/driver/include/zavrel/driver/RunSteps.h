// RunSteps.h — self-contained steps of the engine run: the single-engine locks, the test that
// the action agent can be reached, the run's message helpers, the comparison of installed DU
// sets, the properties cached for a resumed transaction, the end of a run and the restart.
//
// Error contract: nothing here throws. AcquireEngineMutex answers null when another process
// holds the lock or the lock cannot be made (both logged at Error); CheckWendraPortsOpen and
// RebootSystem answer false after telling the user or logging why; FinishRun logs what it
// could not do and goes on.
#pragma once

#include <zavrel/core/model/RevisionedID.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {
class NamedMutex;
}
class IPropertyBank;
class InstallData;
class Nembra;
struct EngineRunInfo;
namespace InstallModel {
class IDUIndex;
class IProduct;
}  // namespace InstallModel

/// The UI text ids the run shows when the engine lock is held elsewhere.
inline constexpr const wchar_t* kTransLockTitleId = L"#TransLock.title#";
inline constexpr const wchar_t* kTransLockMessageId = L"#TransLock.message#";

/// Takes the system-wide lock `name` without waiting; `description` says what the name stands
/// for in the log lines. The lock is held while the pointer lives (or until its unlock); the
/// process that holds it takes it again at once. Null when another process holds it.
std::shared_ptr<platform::NamedMutex> AcquireEngineMutex(const std::string& name, const std::wstring& description);
/// The lock name of an installiverse: the id lower-cased, in UTF-8.
std::string InstalliverseMutexName(const std::wstring& installiverseId);
/// The lock name of an install root: each backslash as "_", lower-cased, in UTF-8.
std::string InstallRootMutexName(const std::wstring& installRoot);

/// Runs the agent test action ("Cobrix" of the library "cobrix" in the engine folder) in the
/// agent program over its loopback connection. False, after the message "#WendraPortNoLibrary#"
/// or "#WendraPortNotOpen#", when the library is missing or the action did not succeed.
bool CheckWendraPortsOpen(const std::shared_ptr<InstallData>& installData, const EngineRunInfo& runInfo);

/// Shows an error message with its title through the run's provider and string resolver.
void ShowMessageDialog(const std::shared_ptr<InstallData>& installData, const std::wstring& title,
                       const std::wstring& message);
/// The same with the title "#FatalError#".
void ShowErrorDialog(const std::shared_ptr<InstallData>& installData, const std::wstring& message);
/// The same with the title "#InternalError.title#".
void ShowInternalErrorDialog(const std::shared_ptr<InstallData>& installData, const std::wstring& message);

using DUIdSet = std::set<RevisionedID>;
/// Appends each element of `from` that `other` lacks, in set order.
void CollectMissingDUs(const DUIdSet& from, const DUIdSet& other, std::vector<RevisionedID>& missing);
/// (first minus second, second minus first).
std::pair<std::vector<RevisionedID>, std::vector<RevisionedID>> CompareDUSets(const DUIdSet& first,
                                                                             const DUIdSet& second);
/// True, logging nothing, when the sets are equal; else logs both differences at Error and
/// both sets at Warn, and answers false.
bool LogDUSetDifferences(const DUIdSet& manifestInstalled, const DUIdSet& calculatedInstalled);

/// The DU properties cached in the manifest for the DUs the product's root feature requires
/// (the reboot request forced to false); an empty bank, with a Warn line, when there are none.
std::shared_ptr<IPropertyBank> LoadCachedProperties(const std::shared_ptr<Nembra>& installiverse,
                                                    const std::shared_ptr<InstallModel::IProduct>& product,
                                                    const std::shared_ptr<InstallModel::IDUIndex>& duIndex);

/// Ends a run: closes the install root's manifests; after the last product has gone, empties
/// the install root through the guarded clean-up; otherwise copies the manifest into the log
/// folder when that folder is private to this user. Then asks for a restart when the run needs
/// one, removes the root's engine copy that the clean-up moved aside and, after the last
/// product has gone, the installiverse's registry keys: last, so that a removal stopped midway
/// is still recognised by the next run.
void FinishRun(const std::shared_ptr<InstallData>& installData, const std::wstring& installiverseId,
               bool installationRemoved);

/// Asks the machine to restart. The request is recorded (an Info line and the machine's
/// record of restart requests); no application is closed and the machine is never restarted
/// by this call. False when the request could not be recorded.
bool RebootSystem();

/// The UTF-8 bytes of a wide text.
std::string ToNarrowString(const std::wstring& text);
