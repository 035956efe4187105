// RunSteps.cpp — the engine lock, the agent port test, the run's message helpers, DU-set
// comparison, cached properties, the end of a run and the restart request.
#include <zavrel/driver/RunSteps.h>

#include <zavrel/driver/EngineSpecialProperties.h>
#include <zavrel/driver/FailedActionsFile.h>
#include <zavrel/driver/SetupPathUtil.h>
#include <zavrel/driver/ZavrelUtil.h>

#include <zavrel/core/action/ActionResult.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IFeature.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/sequence/ActionContexts.h>
#include <zavrel/core/sequence/ActionExecution.h>
#include <zavrel/core/sequence/ArgProviders.h>
#include <zavrel/core/special/SpecialPropertyBank.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

#include <platform/FileOwnership.h>
#include <platform/NamedMutex.h>
#include <platform/RestartActions.h>
#include <platform/SharedLibrary.h>

#include <exception>

namespace {

// CheckWendraPortsOpen reads this twice: from the base bank to fill the pseudo DU, then through
// the chain to build the library path.
const std::wstring kEngineFolderProperty = L"$zavrel$folder";
const std::wstring kProductShortNameProperty = L"$product.shortname";

// Both mutex names pass through here, so two spellings of one id or path that differ only in case
// lead to the same lock.
std::string lowerUtf8(const std::wstring& text) { return ToNarrowString(PocoWrapper::toLower(text)); }

// The log level comes in as a function pointer, so one helper serves errors and warnings. The list
// may be any range whose elements have w_str(), here a vector or a DUIdSet.
void logDUs(void (*log)(const std::wstring&), const std::wstring& heading, const auto& dus) {
    log(heading);
    for (const auto& du : dus) log(L"  " + du.w_str());
}

}  // namespace

std::string ToNarrowString(const std::wstring& text) { return StringUtil::ToUtf8(text); }

std::string InstalliverseMutexName(const std::wstring& installiverseId) { return lowerUtf8(installiverseId); }

// C:\Quenex\App becomes c:_quenex_app. A closing backslash becomes a closing underscore, so
// engines that are to exclude each other have to pass the root in the same form.
std::string InstallRootMutexName(const std::wstring& installRoot) {
    std::wstring name = installRoot;
    // In Windows object names a backslash separates a namespace from the name, so a path cannot
    // serve as a name unchanged.
    for (auto& c : name)
        if (c == L'\\') c = L'_';
    return lowerUtf8(name);
}

// Returns the mutex object to the caller, which must keep the pointer for as long as the guarded
// work lasts, because nothing here holds another reference. A null result means the run must not
// go on; the reason has been logged by then.
std::shared_ptr<platform::NamedMutex> AcquireEngineMutex(const std::string& name, const std::wstring& description) {
    InstallLog::Info("Attempting to get mutex with name: " + name);
    std::string bytes;
    // The bytes are logged as signed numbers so that names that look alike in the log can be told
    // apart: "a_" gives "97 95", and a UTF-8 byte such as 0xC3 shows as -61.
    for (const char c : name) {
        if (!bytes.empty()) bytes += ' ';
        bytes += std::to_string(static_cast<int>(static_cast<signed char>(c)));
    }
    InstallLog::Info("  Mutex name bytes: " + bytes);

    auto mutex = std::make_shared<platform::NamedMutex>(name);
    bool locked = false;
    // Two outcomes are kept apart: a non-zero error means the lock could not be tried at all,
    // while zero with locked still false means that someone else holds it.
    if (const std::uint32_t error = mutex->tryLock(locked); error != 0) {
        // A lock that cannot be made keeps the run out as a held one does: two engines must
        // never work on one installiverse or root unguarded.
        InstallLog::Error(L"Could not create the lock for the " + description + L" (error " + std::to_wstring(error) +
                          L").  Aborting...");
        return nullptr;
    }
    if (!locked) {
        InstallLog::Error(L"Detected another engine running using the same " + description + L".  Aborting...");
        return nullptr;
    }
    InstallLog::Debug(L"No other zavrel running under the same " + description + L".  Continuing...");
    return mutex;
}

// Runs the cobrix library action once, outside any real DU, and turns its result into yes or no.
// Each path that returns false has shown a dialog first, so the caller need not report the failure
// again.
bool CheckWendraPortsOpen(const std::shared_ptr<InstallData>& installData, const EngineRunInfo& runInfo) {
    const auto data = CreateActionExecuteData(L"Cobrix", L"sharedlib", L"cobrix", L"Cobrix", L"32");
    const auto arguments = CreateSequenceExecutorArgProvider(CreateEmptyArgProvider(), ContextType::ActionContext);

    const auto base = installData->GetBasePropBankWithSpecials();
    const std::wstring engineFolder = base->getValue(kEngineFolderProperty);
    // The action expects a DU's special properties, but no DU is being installed here. A pseudo DU
    // supplies them, with the engine folder as the one value filled in.
    const DUSpecialValues duValues{L"", L"", engineFolder, L""};
    const EngineSpecialValues engineValues{runInfo.silent, runInfo.engineFolder, runInfo.logsFolder, runInfo.debug};
    const auto pseudoDU = CreateEngineDUSpecialPropertyBank(duValues, engineValues);
    // No product short name: the native executor runs the action in the agent process.
    pseudoDU->setValue(kProductShortNameProperty, L"");

    // The action sees the run's base properties and the pseudo DU's values through one bank, and
    // the library path below is read from the same chain.
    const auto chain = ChainedPropertyBank::Create(base, pseudoDU);
    // Before the install state is known the run's own resolver stands in for the base state's.
    auto resolver = installData->GetBaseStatePropertyResolver();
    if (!resolver) resolver = installData->GetPropertyResolver();
    if (!resolver) {
        InstallLog::Error(L"CheckWendraPortsOpen: no property resolver is set; the agent test cannot run.");
        ShowErrorDialog(installData, L"#WendraPortNotOpen#");
        return false;
    }
    const auto context =
        CreateDefaultActionContext(chain, arguments, InstallLogLogger::GetInstallLogLogger(), resolver, L"", nullptr);

    const std::wstring libraryPath = PathUtil::AddTrailingBackslash(chain->getValue(kEngineFolderProperty)) + L"cobrix.dll";
    InstallLog::Info(L"CheckWendraPortsOpen library path: " + libraryPath);
    // Checked before the action runs so that a missing library gets its own message instead of
    // being reported as a closed port.
    if (!platform::SharedLibrary::fileExists(libraryPath)) {
        ShowMessageDialog(installData, L"#WendraPortNoLibraryTitle#", L"#WendraPortNoLibrary#");
        return false;
    }
    // Starting from Failed means that an exception, which is logged and swallowed below, ends in
    // the same error dialog as an action that reports failure.
    std::int32_t result = ActionResult::Failed;
    try {
        result = ExecuteAction(context, data);
    } catch (const std::exception& e) {
        InstallLog::Error(L"CheckWendraPortsOpen: the agent test action failed: " + StringUtil::FromUtf8(e.what()));
    }
    if (result == ActionResult::Success) return true;
    ShowErrorDialog(installData, L"#WendraPortNotOpen#");
    return false;
}

void ShowMessageDialog(const std::shared_ptr<InstallData>& installData, const std::wstring& title,
                       const std::wstring& message) {
    (void)MessageDialogHelper::ShowMessage(installData->GetMessageDialogProvider(), installData->GetStringResolver(),
                                           title, message);
}

void ShowErrorDialog(const std::shared_ptr<InstallData>& installData, const std::wstring& message) {
    (void)MessageDialogHelper::ShowMessageWithDefaultTitle(installData->GetMessageDialogProvider(),
                                                           installData->GetStringResolver(), message);
}

void ShowInternalErrorDialog(const std::shared_ptr<InstallData>& installData, const std::wstring& message) {
    ShowMessageDialog(installData, L"#InternalError.title#", message);
}

// Appends to missing without clearing it, in the order in which from is iterated. DUs count as
// equal when their w_str() texts are equal, whatever ordering the set itself uses.
void CollectMissingDUs(const DUIdSet& from, const DUIdSet& other, std::vector<RevisionedID>& missing) {
    std::set<std::wstring> otherTexts;
    for (const auto& du : other) otherTexts.insert(du.w_str());
    for (const auto& du : from)
        if (otherTexts.count(du.w_str()) == 0) missing.push_back(du);
}

// The first list holds what only the first set has, the second what only the second has. For {A,
// B} and {B, C} the result is {A} and {C}; two empty lists mean equal sets.
std::pair<std::vector<RevisionedID>, std::vector<RevisionedID>> CompareDUSets(const DUIdSet& first,
                                                                             const DUIdSet& second) {
    std::pair<std::vector<RevisionedID>, std::vector<RevisionedID>> differences;
    CollectMissingDUs(first, second, differences.first);
    CollectMissingDUs(second, first, differences.second);
    return differences;
}

// Returns true when both sets agree, and logs nothing then. Otherwise the differences go out as
// errors, followed by both complete sets as warnings, so that the log shows the context of each
// mismatch.
bool LogDUSetDifferences(const DUIdSet& manifestInstalled, const DUIdSet& calculatedInstalled) {
    const auto [manifestOnly, calculatedOnly] = CompareDUSets(manifestInstalled, calculatedInstalled);
    // The log functions take narrow as well as wide text, so the typed pointer is what selects the
    // wide overload; passing the bare name to logDUs would work too, but a plain auto would not.
    void (*error)(const std::wstring&) = InstallLog::Error;
    void (*warn)(const std::wstring&) = InstallLog::Warn;
    if (!manifestOnly.empty())
        logDUs(error, L"The following DUs are marked in the manifest as installed, but not calculated as installed: ",
               manifestOnly);
    if (!calculatedOnly.empty())
        logDUs(error, L"The following DUs are calculated as installed, but not marked in the manifest as installed: ",
               calculatedOnly);
    if (manifestOnly.empty() && calculatedOnly.empty()) return true;
    logDUs(warn, L"The following DUs are marked in the manifest as installed: ", manifestInstalled);
    logDUs(warn, L"The following DUs are calculated as installed: ", calculatedInstalled);
    return false;
}

// Collects the DUs that the product's root feature requires and asks the installiverse for their
// cached properties. With no such DU the caller still gets a usable, empty bank, not a null
// pointer.
std::shared_ptr<IPropertyBank> LoadCachedProperties(const std::shared_ptr<Nembra>& installiverse,
                                                    const std::shared_ptr<InstallModel::IProduct>& product,
                                                    const std::shared_ptr<InstallModel::IDUIndex>& duIndex) {
    const auto dus = std::make_shared<DUSet>();
    InstallModelHelper::CollectRequiredDUsOfFeature(dus, product->getRootFeature(), duIndex);
    if (dus->empty()) {
        InstallLog::Warn(L"No properties loaded from cache...");
        return std::make_shared<BasicPropertyBank>();
    }
    // The cache is asked by RefID, and the set folds DUs that share one into a single request.
    auto refIds = std::make_shared<std::set<RefID>>();
    for (const auto& du : *dus) refIds->insert(du.GetRefID());
    return installiverse->LoadCachedDUProperties(refIds);
}

// The order of the steps matters: manifests are closed, files removed or the manifest copied, the
// restart offered, the engine copy dropped and the registry keys deleted last.
void FinishRun(const std::shared_ptr<InstallData>& installData, const std::wstring& installiverseId,
               bool installationRemoved) {
    const std::wstring installRoot = installData->GetPropBank()->getValue(InstallerConstants::InstallDirPropertyId);
    try {
        // The manifest databases lie under the root, and Windows does not normally delete a file
        // that is still open. A failure here is logged, and the run's end goes on.
        if (!installRoot.empty()) InstalliverseHelper::CloseManifestDBs(installRoot);
    } catch (const std::exception& e) {
        InstallLog::Error(L"Could not close the manifests of " + installRoot + L": " + StringUtil::FromUtf8(e.what()));
    }

    std::wstring engineCopy;
    if (installationRemoved) {
        // Only a root that the guarded clean-up accepts is touched at all.
        if (IsRemovableInstallRoot(installRoot)) {
            // The run's failed actions, kept in the root, go with it: the installer's records,
            // deleted last, keep them meanwhile (an earlier removal's list is replaced).
            (void)KeepFailedActionsOfRemoval(installiverseId, installData->GetFailedActionRecords());
            // If this already takes the whole root away, CleanUpInstallRoot finds no folder,
            // returns an empty path and does not set the restart property itself.
            FileUtil::RemoveFolderTree(PathUtil::AddTrailingBackslash(installRoot));
            engineCopy = CleanUpInstallRoot(installRoot, installData);
        }
    } else if (!installRoot.empty()) {
        const std::wstring logFolder = installData->GetLogsFolder();
        // The manifest names what is installed where; it goes only where no one else may read.
        if (!platform::isPrivateFolder(logFolder)) {
            InstallLog::Warn(L"The manifest is not copied to the log folder " + logFolder +
                             L": the folder is not private to this user.");
        } else {
            // The copy is a help for reading logs later, so a failure is logged and does not stop
            // the remaining steps.
            try {
                const PocoWrapper::File manifest(GetManifestPath(PathUtil::AddTrailingBackslash(installRoot)));
                if (manifest.isFile()) manifest.copyTo(logFolder);
            } catch (const std::exception& e) {
                InstallLog::Error(L"Could not copy mainfest to log folder.");
                InstallLog::Debug(StringUtil::FromUtf8(e.what()));
            }
        }
    }

    // Read only now because CleanUpInstallRoot may have set this property a few steps earlier.
    if (StringUtil::IsTrue(installData->GetPropBank()->getValue(InstallerConstants::InstallNeedsRebootPropertyId))) {
        InstallLog::Info(L"InstallNeedsReboot is true - reboot required.");
        const auto options = MessageDialogHelper::MakeOptions(installData->GetStringResolver(),
                                                              L"#RebootRequired.message#", L"#RebootRequired.title#",
                                                              StandardMessageValues::YesNo, 3, 1);
        const auto provider = installData->GetMessageDialogProvider();
        // Answer 0 is the one that restarts. Without a dialog provider the answer is -1, so a run
        // that cannot ask does not restart the machine.
        const int answer = provider ? provider->DisplayMessage(*options) : -1;
        if (answer == 0 && !RebootSystem()) InstallLog::Error(L"Failed to reboot.  Manual reboot required.");
    }
    // The root's engine copy, moved aside by the clean-up, goes with the run's end.
    RemoveEngineCopy(engineCopy);
    // The keys go last: while they name the root, a run stopped during the removal is
    // recognised by the next run, which finishes it.
    if (installationRemoved) DeleteInstallerKeys(installiverseId);
}

// True means that the request was recorded, not that the restart has happened, so FinishRun still
// carries out its last steps after this returns.
bool RebootSystem() {
    const std::uint32_t error = platform::recordRestartRequest(L"Zavrel");
    if (error != 0) {
        InstallLog::Error(L"The restart request could not be recorded (error " + std::to_wstring(error) + L").");
        return false;
    }
    InstallLog::Info(L"Restart of the machine requested; applications are not closed by force.");
    return true;
}
