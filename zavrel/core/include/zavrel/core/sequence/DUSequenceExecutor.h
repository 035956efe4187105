// DUSequenceExecutor.h — runs one phase of an install transaction: the root install or
// uninstall sequence of the phase's DUs, forward to carry it out or backward ("rollback mode")
// to undo what was carried out, and resumes a phase an earlier run left unfinished.
//
// Walk: only elements that are not sequences are visited, in depth-first pre-order of the tree
// of root and result sequences. Result actions run through SequenceExecutorUtil::RunAction;
// property elements set a property; every other kind is logged at Error and passed over.
//
// Every element the walk enters forward is pushed onto the execution stack with a new bank that
// receives what it writes; going backward pops the stack. Each element is reported to the
// tracker before it runs and after it, so the manifest always names the element in progress.
// The walk settles its next element before it reports one done, and reports the completion and
// the next start as one write (ElementDoneAndNextStarted); ElementStarted alone opens a walk,
// ElementDone alone ends one. When an element's action sends the walk back (it asked for
// rollback, crashed or threw), that element is not reported done: the next report is the start
// of the first rollback element, so a run killed in between resumes the rollback (or runs that
// element again), never the forward walk past it. An element after which the user canceled is
// reported done with the start of its own rollback.
//
// Results: an action result 2 (rollback) or 3 (crashed, or a type no executor runs) going
// forward switches to rollback mode, and the element that asked is not rolled back itself. An
// exception out of an action going forward is logged and switches to rollback mode starting
// with that element's own rollback: the action stopped midway, so what it did is undone too.
// The exception goes no further: the phase ends rolled back, and the transaction is abandoned
// by its runner like any failed phase. A cancel seen after an element switches to rollback mode
// and rolls that element back too. Result 1 (failed) is logged by RunAction and the walk goes
// on. In rollback mode no result and no exception changes anything (an exception is logged as a
// crash). A phase rolled back to its start returns no bank, which the caller takes as a failed
// phase. Exceptions of the tracker (manifest writes) are not the action's: they pass through.
//
// Threads: one Execute at a time per process (it sets the install data's overlay bank).
#pragma once

#include <zavrel/core/model/IDUSequences.h>
#include <zavrel/core/sequence/ExecutionStack.h>
#include <zavrel/core/sequence/SeedElementCoordinates.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ILogger;
class InstallData;
class IProgressMonitor;
class IPropertyBank;
class IPropertyResolver;
class ISequenceExecutionTracker;
class Nembra;
namespace InstallModel {
class IActionDeclaration;
class IDUIndex;
class IPropertyElement;
}  // namespace InstallModel

/// The run's settings every DU element sees as engine special properties.
struct UserErrorSettings {
    /// The errors log path becomes `installFolder` + "user.errors.log".
    UserErrorSettings(std::wstring isSilent, std::wstring engineFolder, std::wstring installFolder, std::wstring debug);

    std::wstring isSilent;
    std::wstring engineFolder;
    std::wstring installFolder;
    std::wstring debug;
    std::wstring errorsLogPath;
};

class DUSequenceExecutor {
public:
    /// Where a phase starts: the root, the elements already executed, and whether the element
    /// the run starts with is already recorded in the manifest as in progress.
    struct ResumeData {
        std::shared_ptr<InstallModel::ISeedElement> rootSeedElement;
        std::shared_ptr<ExecutionStack> executionStack;
        bool alreadyRegistered = false;
    };

    /// What every element of one Execute shares.
    struct DUSequenceInfo {
        std::shared_ptr<IPropertyBank> baseBank;         ///< InstallData::GetPropBank when Execute starts
        std::wstring invocationFolder;                   ///< the phase's invocation data folder, ending with "\"
        std::shared_ptr<IPropertyResolver> resolver;     ///< qualifies ids in the scope of an element's DU
        std::shared_ptr<InstallModel::IDUIndex> duIndex; ///< DU folders of the phase's state
    };

    class ActionWithOutputContext;
    class DUProductInfoSpecialPropertyBank;

    /// A fresh forward phase: the root, an empty stack, nothing registered.
    static std::shared_ptr<ResumeData> CreateResumeData(const std::shared_ptr<InstallModel::IRootSequence>& rootSequence);

    /// Runs the phase from the resume data; the properties the phase wrote (most recent element
    /// first), or null when the phase was rolled back to its start. The install data's overlay
    /// bank is the chain of the phase's banks while an element runs and cleared after it.
    /// Errors of the tracker (manifest writes) pass through; the run stops there.
    static std::shared_ptr<IPropertyBank> Execute(const std::shared_ptr<ResumeData>& resumeData, bool isForward,
                                                  const std::wstring& invocationFolder,
                                                  const std::shared_ptr<InstallData>& installData,
                                                  const std::shared_ptr<IPropertyResolver>& resolver,
                                                  const std::shared_ptr<InstallModel::IDUIndex>& duIndex,
                                                  const UserErrorSettings& settings,
                                                  const std::shared_ptr<ISequenceExecutionTracker>& tracker,
                                                  const std::shared_ptr<IProgressMonitor>& monitor);

    /// The number of result actions the walk visits.
    static int CountResultActions(const std::shared_ptr<InstallModel::ISeedElement>& rootSeedElement);
    /// Whether `coordinates` lie after the recorded element in walk order (inside it counts as
    /// after; equal coordinates do not).
    static bool IsAfterRecordedElement(const SeedElementCoordinates& coordinates,
                                       const std::vector<std::int32_t>& recordedIndices);
    /// The bank one element runs with: reads try `chain`, then "$du$action" of the element's
    /// DU, then the engine and DU special values; writes go to `chain`.
    static std::shared_ptr<IPropertyBank> CreateElementPropertyBank(
        const std::shared_ptr<IPropertyBank>& chain, const std::shared_ptr<IPropertyBank>& specialsBank,
        const std::shared_ptr<InstallModel::IDUIndex>& duIndex, const RevisionedID& duId,
        const UserErrorSettings& settings, const std::wstring& invocationFolder,
        const SeedElementCoordinates& coordinates, const std::shared_ptr<InstallModel::IActionDeclaration>& declaration);

private:
    static std::shared_ptr<IPropertyBank> ResumeSequenceInternal(
        const std::shared_ptr<ResumeData>& resumeData, bool isForward, const DUSequenceInfo& sequenceInfo,
        const std::shared_ptr<InstallData>& installData, const std::shared_ptr<ILogger>& logger,
        const UserErrorSettings& settings, const std::shared_ptr<ISequenceExecutionTracker>& tracker,
        const std::shared_ptr<IProgressMonitor>& monitor);
};

/// Rebuilds the stack an interrupted phase had from the manifest: every element up to the
/// recorded one (`recordedIndices`, the text form read back), each with the properties cached
/// for it, less the frames the direction and `done` say are not executed. Before anything runs
/// it checks the record against the manifest and the sequence: the manifest must hold an
/// unfinished transaction, and the recorded coordinates must name an element of the sequence
/// that the walk visits; otherwise it logs why and throws TransactionProtocolException.
std::shared_ptr<DUSequenceExecutor::ResumeData> RecoverResumeData(
    const std::shared_ptr<InstallModel::ISeedElement>& rootSeedElement, bool isInstall, bool isForward, bool done,
    const std::vector<std::int32_t>& recordedIndices, const std::shared_ptr<Nembra>& manifest);

/// The first element of the subtree below a root or result sequence that is not a result
/// sequence (empty nested sequences skipped); depth 0 when there is none.
std::shared_ptr<const SeedElementCoordinates> GetFirstNonSequenceDescendant(const SeedElementCoordinates& coordinates);
/// The element after `coordinates` in walk order; depth 0 at the end of the walk.
std::shared_ptr<const SeedElementCoordinates> GetNextActionableSequenceElement(const SeedElementCoordinates& coordinates);

/// Carries out a property element: its value, with its "[property]" references replaced
/// through `bank`, is written to `bank` under the id qualified in the scope of its DU.
void SetPropertyFromElement(const std::shared_ptr<InstallModel::IPropertyElement>& element,
                            const std::shared_ptr<IPropertyBank>& bank, const std::shared_ptr<IPropertyResolver>& resolver,
                            const std::shared_ptr<ILogger>& logger);
