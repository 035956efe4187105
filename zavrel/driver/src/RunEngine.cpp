// RunEngine.cpp — one run of the engine: the start-up phase and the first product sequence.
// Every step that ends the run logs why (or has its callee show why) and answers the exit
// code; the caller (main) ends the process with it.
#include <zavrel/driver/RunEngine.h>

#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/driver/EngineSpecialProperties.h>
#include <zavrel/driver/InstallZavrelUtil.h>
#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/ResponseFiles.h>
#include <zavrel/driver/RunSteps.h>
#include <zavrel/driver/SetupPathUtil.h>
#include <zavrel/driver/StartupPropertyHelpers.h>
#include <zavrel/driver/Terminal.h>
#include <zavrel/driver/ZavrelUtil.h>

#include "RunState.h"

#include <zavrel/core/CommandLineParser.h>
#include <zavrel/core/installiverse/Nembra.h>
#include <zavrel/core/model/IDeploymentUnit.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/model/ObjectModel.h>
#include <zavrel/core/model/ResolvedID.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/properties/PropertyDeclarationLookup.h>
#include <zavrel/core/properties/PropertyResolver.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/SeedExceptions.h>
#include <zavrel/core/sequence/ActionDeclarationProvider.h>
#include <zavrel/core/sequence/ProductSequenceExecutor.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/state/FeatureInfoTree.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/IProcessedInstallState.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/state/ZavrelValidation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/transaction/PatchUtil.h>
#include <zavrel/core/ui/MessageDialogHelper.h>
#include <zavrel/core/ui/MessageDialogProvider.h>
#include <zavrel/core/ui/UILayer.h>
#include <zavrel/core/uilayer/UILifecycles.h>
#include <zavrel/core/uitext/StringLibrary.h>
#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/core/uitext/StringResolver.h>
#include <zavrel/core/util/FileUtil.h>
#include <zavrel/core/util/Format.h>
#include <zavrel/core/util/LinkUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/ReadValueFromRegistry.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/ILogger.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/manifest/ManifestAccessException.h>
#include <zavrel/shared/Path.h>

#include <platform/Environment.h>
#include <platform/MessageBox.h>
#include <platform/Registry.h>
#include <platform/Renderer.h>

#include <Poco/Exception.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace engine_run {

/// The UI special properties of the product (steps 21 and 33), installed as the special bank.
void setUpUIProperties(RunState& run) {
    UILayerInputs inputs;
    inputs.targetObjectModel = ObjectModel::FromString(run.product->getDefaultObjectModel());
    inputs.installMode = InstallMode::Unknown;
    inputs.runInfo = runInfo(run);
    inputs.models = run.models;
    inputs.resume = run.resumeDetection;
    const auto bank = SetUpUILayer(run.product, run.installData, inputs);
    run.installData->SetSpecialPropBank(CreateChainedPropertyBank({bank}));
}

/// What the UI layer of a product sequence is made from.
UILayerArguments sequenceLayerArguments(const RunState& run) {
    UILayerArguments arguments;
    arguments.dialogDeclarations = run.product->getDialogDeclarations();
    arguments.dialogDeclarations2 = run.product->getDialogDeclarations2();
    arguments.validatorDeclarations = run.product->getValidatorDeclarations();
    arguments.propertyResolver = run.installData->GetPropertyResolver();
    arguments.attributeProvider = run.installData->GetPropertyAttributeProvider();
    arguments.propertyBank = run.installData->GetPropBankWithSpecials();
    arguments.stringResolver = run.installData->GetStringResolver();
    return arguments;
}

/// The UI layer of the first product sequence, chosen by the kind of pages and the run.
std::shared_ptr<IUILayer> selectFirstSequenceLayer(const RunState& run) {
    return SelectUILayer(run.newDialogs, sequenceLayerArguments(run), isSilent(run));
}

/// A run handed over by another engine (the media's engine relaunching the installed one)
/// gets that engine's command-line properties on its standard input, never on its own command
/// line or on a disk; they join the command-line bank as if they had been typed there, and an
/// assignment on this command line wins over a handed-over one of the same name. Such a run
/// shares its launching engine's record of the transaction in progress.
static void addHandedOverProperties(RunState& run) {
    run.handedOver = platform::getEnvironmentVariable(kRelaunchPropertiesVariable).has_value();
    const auto handedOver = TakeRelaunchProperties();
    const auto ids = handedOver->getPropertyIds();
    if (ids->empty()) return;
    const auto bank = run.options->GetPropertyBank();
    for (const auto& id : *ids)
        if (!bank->getProperty(id)) bank->setValue(id, handedOver->getValue(id));
    InstallLog::Info(L"Command-line properties handed over by the launching engine: " + std::to_wstring(ids->size()));
}

/// Who answers an interactive run's pages: a person at the display (the pages drawn), the
/// script named by ZAVREL_UI_SCRIPT, or nobody, which ends the run at once rather than leave it
/// waiting on pages that nobody can see. A silent run draws nothing, except a resume after
/// cache: silent up to its install phase, which shows its progress and pages, so it is drawn
/// as an interactive run is; with nobody to answer, its install phase stays silent.
static PhaseEnd meetTheUser(RunState& run) {
    using platform::ui::DisplayChoice;
    const bool resumeAfterCache = optionGiven(run, RESUME_AFTER_CACHE);
    const DisplayChoice choice = platform::ui::chooseDisplay(isSilent(run) && !resumeAfterCache);
    const auto nobodyAnswers = [&run]() -> PhaseEnd {
        InstallLog::Warn(L"Nobody can answer the pages of the install phase (no display, no script): it runs silently.");
        run.unansweredInstallPhase = true;
        return std::nullopt;
    };
    if (choice == DisplayChoice::NoDisplay) {
        if (resumeAfterCache) return nobodyAnswers();
        InstallLog::Error(platform::ui::kNoDisplayMessage);
        return kExitError;
    }
    if (choice != DisplayChoice::Drawn) return std::nullopt;
    std::string reason;
    if (platform::ui::startRenderer(&reason)) {
        InstallLog::Info(L"The pages are drawn on the display.");
        return std::nullopt;
    }
    if (platform::ui::hasUiScript()) {
        InstallLog::Warn("The pages cannot be drawn (" + reason + "); the script answers them.");
        return std::nullopt;
    }
    if (resumeAfterCache) {
        InstallLog::Warn("The pages cannot be drawn: " + reason);
        return nobodyAnswers();
    }
    InstallLog::Error("The pages cannot be drawn: " + reason);
    InstallLog::Error(platform::ui::kNoDisplayMessage);
    return kExitError;
}

/// The product at the terminal: its name when its UI texts give one, its id and revision.
static void showProduct(const RunState& run) {
    const auto resolver = run.installData->GetStringResolver();
    const std::wstring name = resolver && resolver->HasString(InstallerConstants::ProductFullNameProperty)
                                  ? resolver->Translate(L"#" + InstallerConstants::ProductFullNameProperty + L"#")
                                  : std::wstring();
    const std::wstring id = run.product->getId().GetResolvedID().w_str();
    terminal::NoteProduct(name, id, run.product->getRevision());
    terminal::Phase(L"Product: " + (name.empty() ? id : name + L" (" + id + L")") + L", revision " +
                    run.product->getRevision());
}

/// The installiverse's registered install root when it holds a manifest; "" otherwise (nothing
/// registered, or a value left by an installation that is gone).
static std::wstring registeredInstallRoot(const RunState& run) {
    std::wstring root = ReadInstallerPath(run.installiverseId);
    if (root.empty()) return root;
    root = PathUtil::AddTrailingBackslash(root);
    if (!PocoWrapper::File(GetManifestPath(root)).exists()) {
        InstallLog::Info(L"The installiverse's registered root holds no manifest; it is not taken: " + root);
        return {};
    }
    return root;
}

/// Steps 1 to 36.
PhaseEnd runStartUp(RunState& run, const std::vector<std::wstring>& arguments) {
    // 1. The silent provider of the command line and the run's model manager.
    const auto silentProvider = CreateMessageDialogProvider(true);
    run.models = std::make_shared<InstallModelManager>();

    // 2. Options.
    bool ok = true;
    run.options = CommandLineOptionUtil::BuildOptionTable(arguments, ok, silentProvider);
    if (!ok) return kExitError;

    // 3. Debug and cache-file flags.
    run.debug = optionGiven(run, DEBUG_LOG);
    if (const auto cache = run.options->FindOption(CACHE)) CommandLineOptionUtil::CacheFileExists(*cache, run.cacheFileExists);

    // 4. The log file.
    run.logFile = CommandLineOptionUtil::GetLogFilePath(*run.options);
    InstallLog::Info(L"Writing to log file: " + run.logFile);
    terminal::Phase(L"Writing to log file: " + run.logFile);
    terminal::NoteLogFile(run.logFile);
    InstallLog::AddFileLogTarget(run.logFile, run.debug, firstArgument(run, ENGINE_FOLDER), InstallLog::LogLevel::Debug);
    addHandedOverProperties(run);

    // 5. The log's folder, and free space for the log.
    {
        PocoWrapper::Path logPath(run.logFile);
        const std::wstring logFolder = PathUtil::AddTrailingBackslash(logPath.parent().toString());
        if (!PocoWrapper::File(logFolder).isDirectory()) {
            InstallLog::Error(L"The log folder could not be made: " + logFolder);
            return kExitError;
        }
    }
    if (!FileUtil::HasFreeDiskSpace(run.logFile, kMinimumLogSpace)) {
        InstallLog::Error(L"Not enough free space in the tmp directory");
        if (!isSilent(run)) platform::showMessageBox("Error", "Not enough disk space", platform::MessageBoxIcon::Error);
        return kExitError;
    }
    // 5a. Who answers the pages (before any of them, and with the log open to say why a run stops).
    if (const auto end = meetTheUser(run)) return end;

    // 6. Debug flags and the do-type options.
    run.skipDUSequence = CommandLineOptionUtil::IsDebugFlagSet(*run.options, L"skipdusequence");
    SetUITextTracing(CommandLineOptionUtil::IsDebugFlagSet(*run.options, L"loguistrings"));
    ZavrelValidation::ValidateInstallTypeArgs(*run.options);

    // 7. Engine and bootstrapper folders.
    if (!optionGiven(run, ENGINE_FOLDER) || !optionGiven(run, BOOTSTRAPPER_FOLDER))
        AssertionFailed("false", "main", 900, L"Missing required parameter -engine or -bootstrapper.  Exiting...");
    run.engineFolder = firstArgument(run, ENGINE_FOLDER);
    run.bootstrapperFolder = firstArgument(run, BOOTSTRAPPER_FOLDER);

    // 8. Launch place.
    run.launchedFromInstallRoot = IsLaunchedFromInstallDir(run.bootstrapperFolder, run.engineFolder);
    InstallLog::Info(run.launchedFromInstallRoot ? L"Zavrel launch has happened from existing INSTALLDIR"
                                                 : L"Zavrel launch from install media");

    // 9. 64-bit capability.
    run.engine32BitOnly = IsEngine32BitOnly(run.engineFolder);
    InstallLog::Info(L"Engine 64-bit capable: " + StringUtil::BoolToString(!run.engine32BitOnly));

    // 10. Resume flag and the run's message dialog provider.
    run.resume = optionGiven(run, DO_RESUME);
    const auto provider = isSilent(run) ? terminal::ShowMessages(CreateMessageDialogProvider(true))
                                        : CreateMessageDialogProvider(false);

    // 11. Install data and its log folder.
    run.installData = std::make_shared<InstallData>(run.engineFolder, run.bootstrapperFolder, provider);
    {
        PocoWrapper::Path logPath(run.logFile);
        run.installData->SetLogsFolder(PathUtil::AddTrailingBackslash(logPath.parent().toString()));
    }

    // 12.
    run.resumeAfterCache = optionGiven(run, RESUME_AFTER_CACHE);

    // 13. UI text language.
    {
        const std::wstring languages = ListUITextLanguages(run.engineFolder + L"uitext\\");
        const std::wstring language = GetInstallerLanguage(run.engineFolder);
        InstallLog::Info(L"Initializing string resolver for the first time.");
        InstallLog::Info(L"  Available setup langs: " + languages);
        InstallLog::Info(L"  Initial setup lang:    " + language);
        run.installData->SetStringResolver(
            std::make_shared<BasicStringResolver>(StringLibraryFactoryUtil::CreateStringLibrary(language, run.engineFolder)));
    }

    // 14. setup.ini.
    try {
        run.setupIni = LoadSetupIni(run.bootstrapperFolder, run.launchedFromInstallRoot);
    } catch (const ResponseFileFormatException& e) {
        InstallLog::Error(L"The package's setup.ini cannot be used: " + e.describe());
        return kExitError;
    }

    // 15. A link for a media path that is too long.
    if (IsPathTooLong(run.bootstrapperFolder)) {
        const std::wstring linkFolder = GetEngineTempDir();
        if (IsPathTooLong(linkFolder) || !run.mediaLink.CreateLink(linkFolder, run.bootstrapperFolder)) {
            ShowErrorDialog(run.installData, L"#LaunchPathTooLong#");
            return kExitError;
        }
        auto replacement =
            std::make_shared<InstallData>(run.engineFolder, linkFolder, run.installData->GetMessageDialogProvider());
        replacement->SetLogsFolder(run.installData->GetLogsFolder());
        replacement->SetStringResolver(run.installData->GetStringResolver());
        run.installData = replacement;
        run.bootstrapperFolder = linkFolder;
    }

    // 16. What earlier runs left in the temporary folder: engine copies, and the properties an
    // older engine handed over in a file (a killed hand-over left it there).
    DeleteOldEngineCopies(run.engineFolder);
    DeleteStaleRelaunchFolders();

    // 17. Product id.
    run.productId = CommandLineOptionUtil::GetProductIdFromCommandLine(*run.options, run.setupIni);
    if (run.productId.w_str().empty()) {
        InstallLog::Error(std::string(run.launchedFromInstallRoot ? "Product ID is empty.  Exiting..."
                                                                  : "Product id could not be determined.  Exiting..."));
        return kExitError;
    }

    // 18. A 32-bit-only engine loads no 64-bit DU.
    if (run.engine32BitOnly) {
        if (ObjectModel::FromString(run.productId.ObjectModel()) == ObjectModel::_64)
            AssertionFailed("(ObjectModel::FromString(productId.ObjectModel()) != ObjectModel::_64)", "main", 1042,
                            L"Can't load 64-bit product du with a 32-bit only engine.");
        const std::wstring duRoot = LangPackUtil::GetDUFolderRoot(L"", run.bootstrapperFolder);
        if (duRoot.find(L"InstallData\\InstallCache\\") == std::wstring::npos) {
            PocoWrapper::File dunitFolder(duRoot);
            if (!dunitFolder.exists())
                AssertionFailed("dunitFolder.exists()", "main", 1052, L"Dunit folder: " + duRoot + L" not found!");
            std::vector<std::wstring> names;
            if (!dunitFolder.list(names)) InstallLog::Warn(L"Dunit folder could not be listed: " + duRoot);
            for (const auto& name : names) {
                const ResolvedID id(name);
                if (ObjectModel::FromString(id.ObjectModel()) == ObjectModel::_64)
                    AssertionFailed("false", "main", 1062,
                                    L"64-bit deployment unit cannot be handled by 32-bit only zavrel.  DU: " + id.w_str());
            }
        }
    }

    // 19. Product DU folder. A resume whose transaction the root's manifest records as committed
    // has no transaction to take the product from: it finishes what the stopped run left, and
    // finds the product as any run on that root does.
    run.resumeDetection = run.resume && RecordsUncommittedTransaction(run.engineFolder).value_or(true);
    run.productDUFolder = DetectProductDUDir(run.bootstrapperFolder, run.engineFolder, L"", run.productId, L"",
                                             run.models, run.resumeDetection);
    if (run.productDUFolder.empty()) {
        InstallLog::Error(std::string("Product du dir could not be determined.  Exiting..."));
        if (run.launchedFromInstallRoot)
            ShowMessageDialog(run.installData, L"#InstallerInitError.title#", L"#InstallerInitError.emptyProductDUDir#");
        return kExitError;
    }
    InstallLog::Info(L"Product du dir = " + run.productDUFolder);
    InstallLog::Info(L"Building Product Definition...");

    // 20. Product model.
    run.product = run.models->GetProductModel(run.productDUFolder);
    ZavrelValidation::ValidateProductModel(run.product);
    run.loadedProduct = run.product;
    run.productEntry = InstallStateMigrator::MakeProductInstallEntry(*run.product);

    // 21. UI special properties, then the product's own UI texts.
    setUpUIProperties(run);

    // 22. Minimum engine version.
    if (!CheckMinimumEngineVersion(run.installData, run.product->getMinimumZavrelVersion())) {
        ShowMessageDialog(run.installData, L"#MinimumZavrelVersionNotMet.title#", L"#MinimumZavrelVersionNotMet.message#");
        return kExitError;
    }

    // 23. DU index and the setup core prime DU.
    const auto [duIndex, primeFolder] = FeatureUtil::CreateDUMapIndex(run.bootstrapperFolder, run.models);
    run.duIndex = duIndex;
    const auto setupCorePrimeDU = run.models->GetDUModel(primeFolder, true);
    if (!setupCorePrimeDU) AssertionFailed("setupCorePrimeDU", "main", 1139, L"No setup core prime DU found.");

    // 24. Patch product.
    run.patchProduct = PatchUtil::CreatePatchProduct(
        run.loadedProduct, std::make_shared<std::vector<RevisionedID>>(1, setupCorePrimeDU->getId()));
    if (run.productEntry.type == InstallEntryType::Patch) run.product = run.patchProduct;

    // 25. Old and new dialogs.
    const auto dialogs = run.product->getDialogDeclarations();
    const auto dialogs2 = run.product->getDialogDeclarations2();
    if (!(dialogs->empty() || dialogs2->empty()))
        AssertionFailed(
            "pProductModel->getDialogDeclarations()->size() == 0 || pProductModel->getDialogDeclarations2()->size() == 0",
            "main", 1150, L"Product can not use UI dialogs from the old and new UI layer");
    run.newDialogs = !dialogs2->empty();

    // 26. Property resolvers.
    run.emptyState = EmptyInstallState::GetProcessedInstallState();
    run.installData->SetBaseStatePropertyResolver(
        std::make_shared<PropertyResolver>(run.emptyState->GetDUIndex(), run.product));
    run.installData->SetPropertyResolver(std::make_shared<PropertyResolver>(run.duIndex, run.patchProduct));
    run.installData->SetPropertyAttributeProvider(
        CreatePropertyAttributeProvider(run.patchProduct, run.duIndex, run.installData->GetPropertyResolver()));
    // From here UI texts resolve with the product's libraries and properties. (This resolver
    // formats through the property resolver, so it comes once that is set: a message of the
    // minimum-version check above is shown with the engine's own texts.)
    run.installData->SetStringResolver(std::make_shared<ZavrelStringResolver>(run.installData));

    // 27. Exactly three product sequences. They come from the product's seed files, so a
    // product with another number is a damaged package: the file that holds them is named,
    // productsequences.xml when the product has one.
    run.sequences = run.product->getRootProductSequences();
    const auto sequenceCount = run.sequences->size();
    if (sequenceCount != 3) {
        const std::wstring folder = PathUtil::AddTrailingBackslash(run.productDUFolder);
        const std::wstring companion = folder + L"productsequences.xml";
        throw DamagedSeedException(PocoWrapper::format(L"Expecting three product sequences, got %z.", sequenceCount),
                                   PocoWrapper::File(companion).exists() ? companion
                                                                         : folder + InstallerConstants::ProductSeedFileName);
    }
    run.installiverseId = run.product->getInstalliverseId();
    run.finalInstallMode = InstallMode::Unknown;
    // Read before this run writes a record of its own.
    if (!run.handedOver) {
        std::wstring error;
        if (!ReadValueFromRegistry(platform::registry::Hive::CurrentUser,
                                   GetInstalliverseRegistryKey(run.installiverseId),
                                   InstallerConstants::LastTransactionPathValue, run.earlierTransactionRecord, error))
            run.earlierTransactionRecord.clear();
    }

    // 28. Response properties.
    // A response file that is named but missing ends the run (LoadResponseFile answers nullptr).
    std::shared_ptr<IPropertyProvider> responseProperties;
    if (optionGiven(run, READ_RESPONSE_FILE)) {
        responseProperties = LoadResponseFile(*run.options, run.installData, READ_RESPONSE_FILE);
        if (!responseProperties) return kExitError;
    }
    if (run.resumeAfterCache) {
        const auto question = CreateMessageDialogProvider(false);
        const auto options =
            MessageDialogHelper::MakeOptions(run.installData->GetStringResolver(), L"#ResumeCacheMode#",
                                             L"#ResumeCacheModeTitle#", StandardMessageValues::OkCancel, 3, 0);
        if (question->DisplayMessage(*options) != 0) {
            InstallLog::Info(L"Resume after cache is canceled by the user");
            return kExitCancelled;
        }
        InstallLog::Info(L"Resuming installation after cache");
        responseProperties = LoadResponseFile(*run.options, run.installData, RESUME_AFTER_CACHE);
        if (!responseProperties) return kExitError;
    }
    if (!responseProperties) responseProperties = LoadResponseFile(*run.options, run.installData, READ_RESPONSE_FILE);

    // 29. Framework properties.
    const auto defaults =
        GetDefaultProperties(nullptr, run.patchProduct, run.duIndex, run.installData->GetPropertyResolver());
    BuildFrameworkPropertyBank(run.options->GetPropertyBank(), responseProperties, defaults, run.installData, true,
                               run.product->getIsTrue64BitProduct());
    // The setup language is known now: the product's UI texts can name it.
    showProduct(run);

    // 30. The first sequence's pages skipped: the install folder must hold a manifest.
    const bool skipFirstSequenceDialogs = optionGiven(run, SKIP_FIRST_SEQUENCE_DIALOGS);
    if (skipFirstSequenceDialogs) {
        const std::wstring installFolder = run.installData->GetPropBank()->getValue(kInstallDirProperty);
        if (!PocoWrapper::File(GetManifestPath(installFolder)).exists()) {
            InstallLog::Error(L"Flag -skipFirstProductSequence is specified but no manifest is found under provided "
                              L"InstallDir.");
            InstallLog::Error(L"InstallDir value: " + installFolder);
            ShowInternalErrorDialog(run.installData, L"#InternalErrorExit.message#");
            return kExitError;
        }
        // The record of the transaction in progress goes back to what it was when the
        // manifest cannot be opened: the next run would otherwise take this folder as its root.
        const std::wstring earlierTransactionPath = ReadLastTransactionPath(run.installiverseId);
        if (!WriteLastTransactionPath(run.installiverseId, installFolder))
            InstallLog::Warn(L"The install folder could not be recorded as the transaction in progress.");
        const auto restoreTransactionPath = [&] {
            const bool restored = earlierTransactionPath.empty()
                                      ? DeleteRegistryKey(run.installiverseId)
                                      : WriteLastTransactionPath(run.installiverseId, earlierTransactionPath);
            if (!restored) InstallLog::Warn(L"The earlier transaction in progress could not be recorded again.");
        };
        bool manifestExisted = false;
        std::shared_ptr<Nembra> manifest;
        try {
            manifest = InstalliverseHelper::OpenManifest(installFolder, run.installData, run.models,
                                                         run.installiverseId, manifestExisted, run.debug);
        } catch (...) {
            restoreTransactionPath();
            throw;
        }
        if (!manifest) {
            restoreTransactionPath();
            return kExitError;
        }
        run.recordedTransactionRoot = installFolder;
        const auto cached = LoadCachedProperties(manifest, run.patchProduct, run.duIndex);
        run.installData->SetCachedPropBank(cached);
        InstallLog::Debug(std::string("Cached properties:"));
        PropertyUtil::DumpPropertyBank(cached, run.installData->GetPropertyAttributeProvider());
        FixUpSetupUILanguage(run.installData, false);
    }

    // 31.
    if (!run.installData->GetPropBank()->getProperty(kRootDirFinalizedProperty))
        run.installData->GetPropBank()->setValue(kRootDirFinalizedProperty, L"false");

    // 32. Feature tree and action declarations of sequence 1.
    const ObjectModel objectModel = ObjectModel::FromString(run.product->getDefaultObjectModel());
    const auto featureTree =
        CreateFeatureInfoTree(run.product->getRootFeature(), std::make_shared<const std::set<std::wstring>>(),
                              std::make_shared<FeatureInfoFromEngineProvider>(), true, true);
    const auto actionDeclarations = ActionDeclarationProvider::Create(run.product->getActionDeclarations());

    // 33. UI special properties, second time.
    setUpUIProperties(run);

    // 34. Agent ports.
    if (!CheckWendraPortsOpen(run.installData, runInfo(run))) return kExitError;

    // 35. Product sequence 1.
    if (run.resume) {
        InstallLog::Info(L"Resume mode -- skipping execution of first product sequence.");
    } else {
        const std::wstring invocationFolder = run.installData->GetLogsFolder() + L"InvocationData\\0\\";
        const auto& first = run.sequences->at(0);
        ProductSequenceExecutor::DumpProductSequence(first);
        ProductSequenceExecutor::CheckProductSequence(first, run.installData, dialogs);
        const auto layer = selectFirstSequenceLayer(run);
        const auto result = ProductSequenceExecutor::ExecuteProductSequence(
            first, layer, dialogs, actionDeclarations, invocationFolder, featureTree,
            run.installData->GetPropertyAttributeProvider(), run.installData, objectModel, nullptr,
            !skipFirstSequenceDialogs, false);
        FileUtil::RemoveFolder(PocoWrapper::Path(invocationFolder));
        if (!result.writtenProperties) {
            // A silent run has no user who could cancel: its sequence ends this way only when a
            // page's check failed, which is an error of the run.
            if (isSilent(run)) {
                InstallLog::Error(L"The first product sequence failed in a silent run.");
                return kExitError;
            }
            InstallLog::Info(L"The first product sequence returned no properties; the run ends.");
            return kExitCancelled;
        }
        run.firstSequenceBank = result.writtenProperties;
        run.installData->SetBasePropBank(
            ChainedPropertyBank::Create(run.installData->GetBasePropBank(), result.writtenProperties));
        if (result.dialogPropertyIds) run.pageDeclarations.push_back(result.dialogPropertyIds);
    }

    // 36. Is the install root fixed?
    const auto bank = run.installData->GetPropBank();
    run.rootFolderFinalizedBefore2ndSequence = StringUtil::IsTrue(bank->getValue(kRootDirFinalizedProperty));
    if (run.rootFolderFinalizedBefore2ndSequence) {
        if (!FixUpInstallDir(bank, run.product->getIsTrue64BitProduct())) {
            InstallLog::Error(std::wstring(L"No valid path in property ") + kInstallDirProperty);
            return kExitError;
        }
        run.earlyInstallDir = bank->getValue(kInstallDirProperty);
        InstallLog::Info(L"Finalized Install root before second product sequence: " + run.earlyInstallDir);
    } else {
        run.earlyInstallDir = ReadLastTransactionPath(run.installiverseId);
        if (!run.earlyInstallDir.empty()) {
            InstallLog::Info(L"Resetting install root based on last transaction registry key to: " +
                             run.earlyInstallDir);
            run.rootFolderFinalizedBefore2ndSequence = true;
            run.installRootFromRegistry = true;
            bank->setValue(kInstallDirProperty, run.earlyInstallDir);
        } else if (const std::wstring registered = registeredInstallRoot(run); !registered.empty()) {
            // The product is found from the media by the installiverse's registered root, so an
            // uninstall, a repair or a second install works on what is installed without being
            // told the root. The root counts as fixed from here on, also for the installed engine
            // a maintenance run hands over to (the two values travel with the first sequence's bank).
            InstallLog::Info(L"Install root found as the installiverse's registered root: " + registered);
            run.earlyInstallDir = registered;
            run.rootFolderFinalizedBefore2ndSequence = true;
            bank->setValue(kInstallDirProperty, registered);
            bank->setValue(kRootDirFinalizedProperty, L"true");
        }
    }
    InstallLog::Info(L"Start-up complete; install root " +
                     (run.earlyInstallDir.empty() ? std::wstring(L"not yet fixed") : L"fixed at " + run.earlyInstallDir) +
                     L".");
    return std::nullopt;
}

}  // namespace engine_run

using namespace engine_run;

void SetUITextTracing(bool on) { StringLibraryUtility::SetLogUIStrings(on); }

/// Step 91, second part: the install data's string resolver and special banks reach the
/// install data itself, so the run unties them; then everything the run holds goes, the
/// install root's lock before the installiverse's.
static void releaseRun(RunState& run) {
    forgetTransactionRecord(run);
    if (run.installData) {
        run.installData->SetStringResolver(nullptr);
        run.installData->SetSpecialPropBank(nullptr);
    }
    run.installMonitor.reset();
    run.installProgress.reset();
    run.preparationMonitor.reset();
    run.uiLifecycle.reset();
    run.pendingRunner.reset();
    run.currentState.reset();
    run.manifest.reset();
    run.rootLock.reset();
    run.installiverseLock.reset();
}

int RunEngine(const std::vector<std::wstring>& arguments) {
    // The pages' windows (when drawn) close with the run, whichever way it ends.
    struct RendererStop {
        ~RendererStop() { platform::ui::stopRenderer(); }
    } rendererStop;
    RunState run;
    // Every exception ends the run with kExitException after its log lines; the manifest and
    // POCO handlers write theirs as the product's support expects them. Neither collects the
    // errors and warnings (the final install mode is still Unknown).
    try {
        PhaseEnd end = runStartUp(run, arguments);
        if (!end) end = runInstallModePhase(run);
        if (!end) end = runInstallPhase(run);
        collectErrorsAndWarnings(run);
        releaseRun(run);
        return end.value_or(kExitCompleted);
    } catch (const DamagedSeedException& e) {
        e.report();
        InstallLog::Error(L"The install package is damaged; the run ends.");
        releaseRun(run);
        return kExitError;
    } catch (const ManifestAccessException& e) {
        InstallLog::Error(std::string("Exception thrown while accessing manifest (caught ManifestAccessException) : "));
        InstallLog::Error(L"  Statement: " + e.getStatement());
        InstallLog::Error(L"  Error:     " + e.getErrorMessage());
        InstallLog::Error(L"Note that even though the program has terminated abnormally, the manifest should not be "
                          L"left in a corrupt state.");
        if (run.installData) ShowInternalErrorDialog(run.installData, L"#InternalErrorExit.message#");
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Global Poco exception caught");
        FormatExceptionText(e, InstallLogLogger::GetInstallLogLogger(), Severity::Error);
    } catch (const InstallException& e) {
        InstallLog::Exception(e);
        InstallLog::Error("The run ended by an exception: installer error code " + std::to_string(e.code()));
    } catch (const std::exception& e) {
        InstallLog::Error(std::string("The run ended by an exception: ") + e.what());
    } catch (...) {
        InstallLog::Error(std::string("The run ended by an unknown exception."));
    }
    releaseRun(run);
    return kExitException;
}
