// ProcessedInstallStateCalculation.h — making processed install states: any install state
// resolved into one finalised revision per DU with a DU index over their models, the
// processed state of an empty machine, and moving the finalisation cache file into the
// install cache at the end of a run.
//
// Error contract: a package or manifest that the calculation cannot resolve (a dependency
// cycle between DUs, a DU that requires itself, a locale wildcard in a DU reference of an
// instance that is no patch, an object-model text other than "32", "64" and "nu") is logged at
// Error with its report and thrown as ProcessedInstallStateException; nothing is written.
// Inconsistencies that only a programming error can cause end the process through the
// installer assertion.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/shared/InstallException.h>

#include <memory>
#include <string>

/// A package or manifest from which no processed install state can be made.
class ProcessedInstallStateException : public InstallException {
public:
    static constexpr int Code = 2301;
    ProcessedInstallStateException() noexcept : InstallException(Code) {}
};

/// The file name of the DU finalisation cache.
inline constexpr const wchar_t* kDUFinalizationInfoFileName = L"DufinalizationInfo.config";

/// Finalisation cache modes of GetProcessedInstallState.
enum DUFinalizationCacheMode : int {
    ReadFinalizationCache = 0,   ///< read the cache of `logsFolderPath` when it applies and can be trusted
    WriteFinalizationCache = 1,  ///< compute, then write the cache into `logsFolderPath`
    NoFinalizationCache = -1,    ///< compute without the cache
};

/// The processed form of `installState` (not null). `logDetails` logs every finalised
/// reference and skipped instance, and disables reading the cache. `logsFolderPath` is the
/// folder (ending with "\") of the cache file; empty when the cache is not used. Returns null,
/// after an Error line, when an enabled install entry has an oem text or an unknown type.
std::shared_ptr<IProcessedInstallState> GetProcessedInstallState(std::shared_ptr<IInstallState> installState,
                                                                 std::shared_ptr<IInstallModelManager> modelManager,
                                                                 bool logDetails, int finalizationCacheMode,
                                                                 std::wstring logsFolderPath);

namespace EmptyInstallState {
/// The processed state of a machine on which nothing is installed, with a model manager of its
/// own; every call makes a new one.
std::shared_ptr<IProcessedInstallState> GetProcessedInstallState();
}  // namespace EmptyInstallState

/// Moves "<installRoot>\InstallData\DufinalizationInfo.config" into
/// "<installRoot>\InstallData\InstallCache\", replacing the file there. True when the file was
/// moved or there was none (a final uninstallation writes none); false, after the log lines,
/// when the move failed.
[[nodiscard]] bool MoveDuFinalizationInfo(const std::wstring& installRoot);

/// For a run that finishes what an earlier, stopped run left on the root: the file in
/// "<installRoot>\InstallData\" is moved into the install cache (as the end of a successful run
/// moves it) only when it names exactly the DUs of `installed`, the committed state; otherwise
/// it was written for a target that was never committed and is removed, since a reader trusts
/// a file whose products match and must never take that target's revisions for the installed
/// ones. True when there was no file or it was moved or removed.
[[nodiscard]] bool SettleDuFinalizationInfo(const std::wstring& installRoot, const IProcessedInstallState& installed);
