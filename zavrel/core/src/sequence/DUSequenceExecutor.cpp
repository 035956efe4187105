// DUSequenceExecutor.cpp — the walk of a DU phase, forward and in rollback mode, its element
// banks, and the recovery of an interrupted phase from the manifest.
#include <zavrel/core/sequence/DUSequenceExecutor.h>

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IActionDeclaration.h>
#include <zavrel/core/model/IActionRef.h>
#include <zavrel/core/model/IDUIndex.h>
#include <zavrel/core/model/IPropertyElement.h>
#include <zavrel/core/progress/SubProgressMonitor.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/IPropertyResolver.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/sequence/RawArgFormatter.h>
#include <zavrel/core/sequence/SequenceExecutionTracker.h>
#include <zavrel/core/sequence/SequenceExecutorUtil.h>
#include <zavrel/core/special/SpecialPropertyBank.h>
#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include "sequence/DUActionContexts.h"

#include <platform/SharedLibrary.h>

#include <array>

using InstallModel::ISeedElement;
using InstallModel::SeedElementType;
using Coordinates = std::shared_ptr<const SeedElementCoordinates>;

namespace {

constexpr const wchar_t* kUILanguageId = L"setup.core.prime-4.0-core$SetupUILanguage";

bool IsSequence(const std::shared_ptr<ISeedElement>& element) {
    const auto type = element->GetType();
    return type == SeedElementType::RootSequence || type == SeedElementType::ResultSequence;
}

/// The children of a root or result sequence, read in place: a result sequence's before, own
/// and after lists are indexed as one list without being copied, since the walk looks at them
/// at every step. Reads as false for any other element.
class Children {
public:
    explicit Children(const std::shared_ptr<ISeedElement>& element) {
        if (!element) return;
        if (element->GetType() == SeedElementType::RootSequence) {
            parts_[0] = std::dynamic_pointer_cast<InstallModel::IRootSequence>(element)->getChildElements();
        } else if (element->GetType() == SeedElementType::ResultSequence) {
            const auto sequence = std::dynamic_pointer_cast<InstallModel::IResultSequence>(element);
            parts_ = {sequence->GetBeforeElements(), sequence->GetOwnElements(), sequence->GetAfterElements()};
        } else {
            return;
        }
        isSequence_ = true;
        for (const auto& part : parts_)
            if (part) size_ += part->size();
    }

    explicit operator bool() const { return isSequence_; }
    std::size_t size() const { return size_; }
    /// The child at a position below size().
    std::shared_ptr<ISeedElement> at(std::size_t index) const {
        for (const auto& part : parts_) {
            if (!part) continue;
            if (index < part->size()) return (*part)[index];
            index -= part->size();
        }
        INSTALL_ASSERT(false);
        return nullptr;
    }

private:
    std::array<std::shared_ptr<const InstallModel::DUSeedElementList>, 3> parts_;
    std::size_t size_ = 0;
    bool isSequence_ = false;
};

Coordinates NoElement() { return std::make_shared<const SeedElementCoordinates>(); }

std::wstring SourceDUText(const std::shared_ptr<ISeedElement>& element) {
    const auto du = std::dynamic_pointer_cast<InstallModel::IDUSeedElement>(element);
    return du && du->getSourceDU() ? du->getSourceDU()->w_str() : std::wstring();
}

std::wstring Text(const InstallModel::SeedText& text) { return text ? *text : std::wstring(); }

/// "X\" for "X\actions\".
std::wstring ParentFolder(std::wstring folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const auto slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

/// The text translated by the action strings of `folder` in the language the bank names.
std::wstring TranslateActionText(const std::wstring& text, const std::wstring& folder,
                                 const std::shared_ptr<IPropertyBank>& bank) {
    auto library = StringLibraryFactoryUtil::CreateBasicStringLibrary(bank->getValue(kUILanguageId), folder);
    BasicStringResolver resolver(library);
    return resolver.Translate(text);
}

bool SameIndices(const SeedElementCoordinates& coordinates, const std::vector<std::int32_t>& indices) {
    if (coordinates.GetDepth() != indices.size()) return false;
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || coordinates.GetIndex(i) != static_cast<std::uint32_t>(indices[i])) return false;
    return true;
}

std::wstring JoinIndices(const std::vector<std::int32_t>& indices) {
    std::wstring text;
    for (const auto index : indices) text += (text.empty() ? L"" : L"-") + std::to_wstring(index);
    return text;
}

}  // namespace

UserErrorSettings::UserErrorSettings(std::wstring isSilent_, std::wstring engineFolder_, std::wstring installFolder_,
                                     std::wstring debug_)
    : isSilent(std::move(isSilent_)),
      engineFolder(std::move(engineFolder_)),
      installFolder(std::move(installFolder_)),
      debug(std::move(debug_)),
      errorsLogPath(installFolder + L"user.errors.log") {}

// ---------------------------------------------------------------------------------------------
// Walk order

Coordinates GetFirstNonSequenceDescendant(const SeedElementCoordinates& coordinates) {
    const Children children(coordinates.GetCurrentElement());
    if (!children) {
        InstallLog::Error("DUSequenceExecutor::GetFirstNonSequenceDescendant: Expecting a root or result sequence.");
        INSTALL_ASSERT(false);
    }
    for (std::uint32_t i = 0; i < children.size(); ++i) {
        const std::shared_ptr<ISeedElement> child = children.at(i);
        auto childCoordinates = coordinates.GetChild(i, child);
        if (child->GetType() != SeedElementType::ResultSequence) return childCoordinates;
        auto found = GetFirstNonSequenceDescendant(*childCoordinates);
        if (found->GetDepth() != 0) return found;
    }
    return NoElement();
}

Coordinates GetNextActionableSequenceElement(const SeedElementCoordinates& coordinates) {
    if (coordinates.GetDepth() == 0) return NoElement();
    if (IsSequence(coordinates.GetCurrentElement())) {
        auto first = GetFirstNonSequenceDescendant(coordinates);
        if (first->GetDepth() != 0) return first;
    }
    Coordinates current = std::make_shared<const SeedElementCoordinates>(coordinates);
    for (;;) {
        const auto parent = current->GetParent();
        if (parent->GetDepth() == 0) return parent;
        const Children siblings(parent->GetCurrentElement());
        if (!siblings) {
            InstallLog::Error(L"GetNextActionableSequenceElement: expecting root or result sequence element as parent.");
            return NoElement();
        }
        for (std::uint32_t i = current->GetIndex(current->GetDepth() - 1) + 1; i < siblings.size(); ++i) {
            const std::shared_ptr<ISeedElement> sibling = siblings.at(i);
            auto siblingCoordinates = parent->GetChild(i, sibling);
            if (!IsSequence(sibling)) return siblingCoordinates;
            auto found = GetFirstNonSequenceDescendant(*siblingCoordinates);
            if (found->GetDepth() != 0) return found;
        }
        current = parent;
    }
}

int DUSequenceExecutor::CountResultActions(const std::shared_ptr<ISeedElement>& rootSeedElement) {
    int count = 0;
    for (auto c = GetFirstNonSequenceDescendant(SeedElementCoordinates(rootSeedElement)); c->GetDepth() != 0;
         c = GetNextActionableSequenceElement(*c))
        if (c->GetCurrentElement()->GetType() == SeedElementType::ResultAction) ++count;
    return count;
}

bool DUSequenceExecutor::IsAfterRecordedElement(const SeedElementCoordinates& coordinates,
                                                const std::vector<std::int32_t>& recordedIndices) {
    const std::size_t n = std::min(coordinates.GetDepth(), recordedIndices.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<std::int64_t>(coordinates.GetIndex(i));
        const auto r = static_cast<std::int64_t>(recordedIndices[i]);
        if (r < c) return true;
        if (c < r) return false;
    }
    return recordedIndices.size() < coordinates.GetDepth();
}

// ---------------------------------------------------------------------------------------------
// Resume data

std::shared_ptr<DUSequenceExecutor::ResumeData> DUSequenceExecutor::CreateResumeData(
    const std::shared_ptr<InstallModel::IRootSequence>& rootSequence) {
    INSTALL_ASSERT(rootSequence.get() != nullptr);
    auto data = std::make_shared<ResumeData>();
    data->rootSeedElement = rootSequence;
    data->executionStack = std::make_shared<ExecutionStack>();
    data->alreadyRegistered = false;
    return data;
}

std::shared_ptr<DUSequenceExecutor::ResumeData> RecoverResumeData(
    const std::shared_ptr<ISeedElement>& rootSeedElement, bool isInstall, bool isForward, bool done,
    const std::vector<std::int32_t>& recordedIndices, const std::shared_ptr<Nembra>& manifest) {
    INSTALL_ASSERT(rootSeedElement.get() != nullptr);
    INSTALL_ASSERT(manifest.get() != nullptr);
    // Nothing runs on a record the manifest does not back: a resume needs an unfinished
    // transaction, and the recorded element must be one the walk visits.
    if (!manifest->GetLastTransactionInfo()) {
        InstallLog::Error(L"RecoverResumeData(): the manifest holds no unfinished transaction to resume.");
        throw TransactionProtocolException();
    }
    // Only the root's own coordinates (index 0) stand for "nothing run yet"; any other single
    // index names no element and is refused below, never taken as the end of the phase.
    const bool rootOnly = isForward && recordedIndices.size() == 1 && recordedIndices.front() == 0;
    int nElementsToOmit = 0;
    if (!rootOnly) nElementsToOmit = isForward ? (done ? 0 : 1) : (done ? 1 : 0);

    auto data = std::make_shared<DUSequenceExecutor::ResumeData>();
    data->rootSeedElement = rootSeedElement;
    data->executionStack = std::make_shared<ExecutionStack>();
    auto& stack = *data->executionStack;
    // Each element's recorded properties (GetCachedProperties of its coordinates), read at once.
    const auto cached = manifest->GetAllCachedProperties(isInstall);
    for (auto c = GetFirstNonSequenceDescendant(SeedElementCoordinates(rootSeedElement)); c->GetDepth() != 0;
         c = GetNextActionableSequenceElement(*c)) {
        if (!recordedIndices.empty() && DUSequenceExecutor::IsAfterRecordedElement(*c, recordedIndices)) break;
        const auto found = cached.find(CoordinatesToString(*c));
        stack.Push(c, found != cached.end() ? found->second : std::make_shared<BasicPropertyBank>());
    }
    const bool recordNamesAnElement = recordedIndices.empty() || rootOnly ||
                                      (!stack.IsEmpty() && SameIndices(*stack.Top()->coordinates, recordedIndices));
    if (!recordNamesAnElement) {
        InstallLog::Error(L"RecoverResumeData(): the recorded coordinates " + JoinIndices(recordedIndices) +
                          L" name no element of the sequence; the transaction is not resumed.");
        throw TransactionProtocolException();
    }
    for (int i = 0; i < nElementsToOmit; ++i) {
        if (stack.IsEmpty()) {
            InstallLog::Error(L"RecoverResumeData() was called with nElementsToOmit > (executionStack size).");
            InstallLog::Error(L"  This should never happen?!");
            throw TransactionProtocolException();
        }
        stack.Pop();
    }
    data->alreadyRegistered = !done && (isForward ? !rootOnly : !recordedIndices.empty());
    return data;
}

// ---------------------------------------------------------------------------------------------
// Element banks and property elements

std::shared_ptr<IPropertyBank> DUSequenceExecutor::CreateElementPropertyBank(
    const std::shared_ptr<IPropertyBank>& chain, const std::shared_ptr<IPropertyBank>& specialsBank,
    const std::shared_ptr<InstallModel::IDUIndex>& duIndex, const RevisionedID& duId,
    const UserErrorSettings& settings, const std::wstring& invocationFolder,
    const SeedElementCoordinates& coordinates, const std::shared_ptr<InstallModel::IActionDeclaration>& declaration) {
    DUSpecialValues du;
    du.duId = duId.w_str();
    du.duDir = duIndex ? duIndex->getDURootFolder(duId) : std::wstring();
    du.invocationDataDir = invocationFolder + JoinCoordinateIndices(coordinates, L"-") + L"\\";
    if (declaration && declaration->getSourceDir())
        du.actionsDir = PathUtil::AddTrailingBackslash(*declaration->getSourceDir() + L"actions");
    const EngineSpecialValues engine{settings.isSilent, settings.engineFolder, settings.installFolder, settings.debug};
    return CreateChainedPropertyBank({CreateEngineDUSpecialPropertyBank(du, engine),
                                      std::make_shared<DUProductInfoSpecialPropertyBank>(duId, specialsBank), chain});
}

void SetPropertyFromElement(const std::shared_ptr<InstallModel::IPropertyElement>& element,
                            const std::shared_ptr<IPropertyBank>& bank, const std::shared_ptr<IPropertyResolver>& resolver,
                            const std::shared_ptr<ILogger>&) {
    const std::wstring value = Text(element->getValue());
    const std::wstring id = Text(element->getId());
    const std::wstring scope = element->getSourceDU() ? element->getSourceDU()->w_str() : std::wstring();
    const auto resolvedValue = RawArgFormatter::Format(value, bank, scope, resolver);
    bank->setValue(resolver->GetQualifiedId(id, scope), resolvedValue ? *resolvedValue : std::wstring());
}

// ---------------------------------------------------------------------------------------------
// The walk

namespace {

/// Whether a native action's library is where the native executor looks for it: the folder of
/// its source name, else its DU's actions folder, else the engine folder. An action whose
/// library the package does not hold never ran (the executor has logged that it could not be
/// loaded) and changed nothing, so its failure is not one of an action that failed at its work.
/// Actions of other source types count as present.
bool LibraryPresent(const InstallModel::IActionDeclaration& declaration, IPropertyProvider& bank) {
    if (Text(declaration.getSourceType()) != L"sharedlib") return true;
    const std::wstring sourceName = Text(declaration.getSourceName());
    if (sourceName.find_first_of(L"\\/") != std::wstring::npos) return platform::SharedLibrary::fileExists(sourceName);
    std::wstring folder = bank.getValue(L"$du.actionsdir");
    const std::wstring duFolder = bank.getValue(L"$du.dir");
    if (folder.empty() && !duFolder.empty()) folder = PathUtil::AddTrailingBackslash(duFolder) + L"actions";
    if (folder.empty()) folder = bank.getValue(L"$zavrel$folder");
    return platform::SharedLibrary::fileExists(PathUtil::AddTrailingBackslash(folder) + sourceName);
}

/// What one run of a result action gave: its result, or that an exception left it (the result
/// then reads 3, a crash).
struct ActionRun {
    std::int32_t result = ActionResult::UnsupportedType;
    bool threw = false;
};

/// Runs one result action in the mode. An exception out of the action (or its executor) is
/// logged with the action's name and reported as `threw`: the action stopped somewhere in its
/// work, which only its rollback can undo. An action that ran forward and failed is noted in the
/// install data.
ActionRun RunResultAction(const std::shared_ptr<ISeedElement>& element, bool rollbackMode,
                             const Coordinates& coordinates, const std::shared_ptr<IPropertyBank>& chain,
                             const DUSequenceExecutor::DUSequenceInfo& info,
                             const std::shared_ptr<InstallData>& installData, const std::shared_ptr<ILogger>& logger,
                             const UserErrorSettings& settings, const std::shared_ptr<SubProgressMonitor>& sub) {
    const std::int32_t mode = rollbackMode ? ActionRunMode::Rollback : ActionRunMode::Execute;
    const auto resultAction = std::dynamic_pointer_cast<InstallModel::IResultAction>(element);
    const auto ref = resultAction->GetActionRef();
    const auto declaration = resultAction->GetActionDeclaration();
    const auto duId = ref->getSourceDU();
    const std::wstring actionId = Text(ref->getId());

    const auto args = SequenceExecutorUtil::BindActionArguments(ref, declaration);
    const auto bank = DUSequenceExecutor::CreateElementPropertyBank(
        chain, installData->GetBasePropBankWithSpecials(), info.duIndex, *duId, settings, info.invocationFolder,
        *coordinates, declaration);
    SequenceExecutorUtil::LogActionRun(actionId, duId->w_str(), *args, coordinates, bank, info.resolver,
                                       installData->GetPropertyAttributeProvider(), logger);
    const auto argProvider = CreateSequenceExecutorArgProvider(CreateMapArgProvider(*args), ContextType::ActionContext);
    std::shared_ptr<IActionContext> context =
        CreateDefaultActionContext(bank, argProvider, logger, info.resolver, duId->w_str(), sub, nullptr,
                                   installData->GetPropertyAttributeProvider());

    const bool hasOutputData = declaration->getOutputs() != nullptr;
    const auto refOutputs = ref->getOutputs();
    if (refOutputs && !refOutputs->empty()) INSTALL_ASSERT(hasOutputData);

    std::wstring taskName;
    if (ref->getActionText())
        taskName = TranslateActionText(*ref->getActionText(), bank->getValue(L"$du.dir"), bank);
    else if (declaration->getActionText())
        taskName = TranslateActionText(*declaration->getActionText(), ParentFolder(bank->getValue(L"$du.actionsdir")), bank);
    else
        taskName = StringLibraryUtility::LookupScopedString(installData->GetStringResolver(), L"action.", actionId);
    sub->setTaskName(taskName);
    sub->subTask(actionId == L"InstallDUBundle" || actionId == L"UninstallDUBundle" ? duId->w_str() : std::wstring());

    if (hasOutputData)
        context = std::make_shared<DUSequenceExecutor::ActionWithOutputContext>(
            context, SequenceExecutorUtil::BindActionOutputs(ref, declaration));
    ActionRun run;
    try {
        run.result = SequenceExecutorUtil::RunAction(declaration, mode, context);
    } catch (const std::exception& e) {
        InstallLog::Error(L"Action " + actionId + L" of " + duId->w_str() + L" ended with an exception: " +
                          PocoWrapper::toWide(e.what()));
        run.threw = true;
    } catch (...) {
        InstallLog::Error(L"Action " + actionId + L" of " + duId->w_str() + L" ended with an unknown exception.");
        run.threw = true;
    }
    sub->worked(rollbackMode ? -1 : 1);
    if (!rollbackMode && !run.threw && run.result == ActionResult::Failed && declaration->getExecuteEntryPoint() &&
        LibraryPresent(*declaration, *bank))
        installData->NoteFailedAction(actionId + L" of " + duId->w_str(), CoordinatesToString(*coordinates));
    return run;
}

void LogUnhandled(const std::shared_ptr<ISeedElement>& element) {
    switch (element->GetType()) {
        case SeedElementType::ActionRef:
            InstallLog::Error(L"Unhandled ActionRef " +
                              Text(std::dynamic_pointer_cast<InstallModel::IActionRef>(element)->getId()) +
                              L" in DU id " + SourceDUText(element));
            break;
        case SeedElementType::RootSequence:
            InstallLog::Error(L"Unhandled RootSequence.");
            break;
        case SeedElementType::SequenceDeclaration:
            InstallLog::Error(L"Unhandled SequenceDeclaration with id: " +
                              Text(std::dynamic_pointer_cast<InstallModel::ISequenceDeclaration>(element)->getId()));
            break;
        case SeedElementType::SequenceRef:
            InstallLog::Error(L"Unhandled ActionRef with id: " +
                              Text(std::dynamic_pointer_cast<InstallModel::ISequenceRef>(element)->getRefId()));
            break;
        case SeedElementType::ResultSequence:
            InstallLog::Error(L"Unhandled ResultSequence with id: " +
                              Text(std::dynamic_pointer_cast<InstallModel::IResultSequence>(element)->GetId()));
            break;
        default:
            InstallLog::Error(L"ResumeSequenceInternal: Unexpected seed element type. Type is not recognized.");
            break;
    }
}

}  // namespace

std::shared_ptr<IPropertyBank> DUSequenceExecutor::Execute(
    const std::shared_ptr<ResumeData>& resumeData, bool isForward, const std::wstring& invocationFolder,
    const std::shared_ptr<InstallData>& installData, const std::shared_ptr<IPropertyResolver>& resolver,
    const std::shared_ptr<InstallModel::IDUIndex>& duIndex, const UserErrorSettings& settings,
    const std::shared_ptr<ISequenceExecutionTracker>& tracker, const std::shared_ptr<IProgressMonitor>& monitor) {
    DUSequenceInfo info{installData->GetPropBank(), invocationFolder, resolver, duIndex};
    const auto logger = InstallLogLogger::GetInstallLogLogger();
    auto result = ResumeSequenceInternal(resumeData, isForward, info, installData, logger, settings, tracker, monitor);
    InstallLog::Info(L"Finished running script.");
    return result;
}

std::shared_ptr<IPropertyBank> DUSequenceExecutor::ResumeSequenceInternal(
    const std::shared_ptr<ResumeData>& resumeData, bool isForward, const DUSequenceInfo& info,
    const std::shared_ptr<InstallData>& installData, const std::shared_ptr<ILogger>& logger,
    const UserErrorSettings& settings, const std::shared_ptr<ISequenceExecutionTracker>& tracker,
    const std::shared_ptr<IProgressMonitor>& monitor) {
    INSTALL_ASSERT(resumeData.get() != nullptr);
    INSTALL_ASSERT(tracker != nullptr);
    ExecutionStack& stack = *resumeData->executionStack;
    const auto rootCoordinates = std::make_shared<const SeedElementCoordinates>(resumeData->rootSeedElement);

    Coordinates c;
    if (stack.IsEmpty())
        c = isForward ? GetFirstNonSequenceDescendant(*rootCoordinates) : rootCoordinates->GetParent();
    else
        c = isForward ? GetNextActionableSequenceElement(*stack.Top()->coordinates) : stack.Top()->coordinates;

    const auto sub = SubProgressMonitor::Create(monitor, L"", CountResultActions(resumeData->rootSeedElement));
    const auto attributes = installData->GetPropertyAttributeProvider();
    InstallLog::Info(L"Executing sequence.");
    InstallLog::Info(L"Base property bank:");
    PropertyUtil::DumpPropertyBank(info.baseBank, attributes);
    InstallLog::Info(L"Recovered delta:");
    PropertyUtil::DumpPropertyBank(stack.GetChainedPropertyBank(nullptr), attributes);

    // The overlay is the running element's chain only: cleared after each element, and also
    // when a manifest write fails and the run stops.
    struct OverlayReset {
        InstallData& installData;
        ~OverlayReset() { installData.SetOverlayPropBank(nullptr); }
    } overlayReset{*installData};

    bool report = !resumeData->alreadyRegistered;
    bool rollbackMode = !isForward;
    while (c->GetDepth() != 0) {
        const bool wasForward = !rollbackMode;
        if (wasForward) stack.Push(c, std::make_shared<BasicPropertyBank>());
        InstallLog::Info(L"Processing coordinate: <" + JoinCoordinateIndices(*c, L", ") + L">");
        if (report)
            tracker->ElementStarted(c, wasForward);
        else
            report = true;  // only the first element can be recorded already

        const auto chain = stack.GetChainedPropertyBank(info.baseBank);
        installData->SetOverlayPropBank(stack.GetChainedPropertyBank(nullptr));

        const auto element = c->GetCurrentElement();
        bool turnedBack = false;      // this element's action sent the walk back; it is not rolled back
        bool rollBackElement = false;  // this element's action threw; it is rolled back first
        switch (element->GetType()) {
            case SeedElementType::ResultAction: {
                const ActionRun run =
                    RunResultAction(element, rollbackMode, c, chain, info, installData, logger, settings, sub);
                if (run.result == ActionResult::UnsupportedType)
                    InstallLog::Error(L"Action crashed or returned ActionResult::UnsupportedType.");
                if (wasForward && run.threw) {
                    // Whatever the action did before it threw is undone by its own rollback, then
                    // the elements before it: the phase never carries half an element forward.
                    InstallLog::Info(L"Action ended with an exception.  Entering rollback mode, starting with that "
                                     L"action.");
                    sub->enableCancel(false);
                    rollbackMode = true;
                    rollBackElement = true;
                } else if (wasForward &&
                           (run.result == ActionResult::Rollback || run.result == ActionResult::UnsupportedType)) {
                    // A crash is never carried forward as done: it rolls the phase back like a
                    // rollback request.
                    InstallLog::Info(L"Action returned rollback.  Entering rollback mode.");
                    sub->enableCancel(false);
                    rollbackMode = true;
                    turnedBack = true;
                }
                break;
            }
            case SeedElementType::PropertyElement:
                if (wasForward) {
                    const auto propertyElement = std::dynamic_pointer_cast<InstallModel::IPropertyElement>(element);
                    const auto bank = CreateElementPropertyBank(
                        chain, installData->GetBasePropBankWithSpecials(), info.duIndex,
                        *propertyElement->getSourceDU(), settings, info.invocationFolder, *c, nullptr);
                    SetPropertyFromElement(propertyElement, bank, info.resolver, logger);
                }
                break;
            default:
                LogUnhandled(element);
                break;
        }

        const auto bank = stack.Top()->propertyBank;
        InstallLog::Debug("ResumeSequenceInternal: properties written by this product sequence element:");
        PropertyUtil::DumpPropertyBank(bank, attributes);
        // Where the walk goes next is settled before the element is reported done, so that its
        // completion and the start of the next element are one manifest write: a kill leaves
        // either this element in progress or it done and the next one in progress, never a gap.
        const bool canceled = sub->isCanceled();
        if (rollBackElement) {
            // c stays: the next iteration rolls back the element that has just thrown.
        } else if (rollbackMode) {
            stack.Pop();
            c = stack.IsEmpty() ? nullptr : stack.Top()->coordinates;
        } else if (canceled) {
            InstallLog::Info("ResumeSequenceInternal: Cancel button pressed. Entering rollback mode.");
            sub->enableCancel(false);
            rollbackMode = true;  // the next iteration rolls back the element that has just run
        } else {
            c = GetNextActionableSequenceElement(*c);
            if (c->GetDepth() == 0) c = nullptr;
        }
        // An element that sent the walk back is not recorded as done: the next record is the
        // start of the first rollback element (for an action that threw, its own rollback), so
        // a kill in between resumes the rollback or runs that element again, never past it.
        if (!turnedBack && !rollBackElement) {
            if (c) {
                tracker->ElementDoneAndNextStarted(bank, c, !rollbackMode);
                report = false;  // the next element is recorded already
            } else {
                tracker->ElementDone(bank);
            }
        }
        installData->SetOverlayPropBank(nullptr);
        if (!c) {
            if (rollbackMode) return nullptr;  // rolled back to the start of the phase
            break;
        }
    }
    sub->subTask(L"");
    sub->done();
    return stack.GetChainedPropertyBank(nullptr);
}
