// EngineSpecialProperties.cpp — the engine's special values and the bank chain of a product
// sequence.
#include <zavrel/driver/EngineSpecialProperties.h>

#include <zavrel/driver/CommandLineOptionUtil.h>
#include <zavrel/driver/SetupPathUtil.h>

#include <zavrel/core/CommandLineParser.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/properties/BasicPropertyBank.h>
#include <zavrel/core/properties/ChainedPropertyBank.h>
#include <zavrel/core/properties/InstallData.h>
#include <zavrel/core/special/DynamicSpecialPropertyBank.h>
#include <zavrel/core/special/PrerequisiteSpecialPropertyBank.h>
#include <zavrel/core/special/ProductInfoSpecialPropertyBank.h>
#include <zavrel/core/special/SpecialPropertyBank.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/state/InstalledLangPacks.h>
#include <zavrel/core/uitext/StringLibraryFactory.h>
#include <zavrel/core/util/StringUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

using namespace InstallerConstants;

// Collects what the UI layer needs to know about the run, with both flags already turned into
// text. forbidSilent outweighs every ground for silence: when it is set, IsSilentRun is not even
// asked.
EngineRunInfo MakeEngineRunInfo(const std::shared_ptr<InstallData>& installData, const CommandLineParser& parser,
                                bool debug, bool cacheFileExists, bool forbidSilent) {
    const bool silent = !forbidSilent && CommandLineOptionUtil::IsSilentRun(parser, cacheFileExists);
    EngineRunInfo info;
    info.silent = StringUtil::BoolToString(silent);
    info.engineFolder = installData->GetEngineFolder();
    info.logsFolder = installData->GetLogsFolder();
    info.debug = StringUtil::BoolToString(debug);
    // The two parts are joined without a separator, so the logs folder has to bring its own
    // trailing backslash.
    info.userErrorLog = info.logsFolder + UserErrorsLogFileName;
    return info;
}

// Gathers the product, folder, mode and engine values and turns them into the special-property
// bank for the UI. The order matters: the DU folder must be settled before the UI folders are
// derived from it, and the UI languages are then listed from those folders.
std::shared_ptr<IPropertyBank> SetUpUILayer(const std::shared_ptr<InstallModel::IProduct>& product,
                                            const std::shared_ptr<InstallData>& installData,
                                            const UILayerInputs& inputs) {
    ProductSpecialValues values;
    values.productShortName = product->getProductShortName();
    values.duId = product->getId().w_str();
    const ResolvedID productId = product->getId().GetResolvedID();

    std::wstring installFolder;
    std::wstring mediaFolder;
    std::wstring engineFolder;
    std::wstring revision;
    // For an installed copy the install folder doubles as the media folder, and the engine is the
    // one kept below it. From the media, the folders come from the install data, while
    // installFolder and revision stay empty for the detection below. The installed path is joined
    // directly, so the install folder must end with a backslash.
    if (inputs.fromInstalledCopy) {
        installFolder = installData->GetPropBank()->getValue(InstallDirPropertyId);
        mediaFolder = installFolder;
        engineFolder = installFolder + InstallDataFolderName + L"\\" + EngineDUId + L"\\";
        revision = product->getId().Revision();
    } else {
        mediaFolder = installData->GetBootstrapperFolder();
        engineFolder = installData->GetEngineFolder();
    }
    values.duDir = DetectProductDUDir(mediaFolder, engineFolder, installFolder, productId, revision, inputs.models,
                                      inputs.resume);
    // The folder the run started from is a fallback: it is used only when detection found nothing
    // and the folder really is there. Otherwise duDir may stay empty.
    if (values.duDir.empty() && !inputs.productDUFolder.empty() && PocoWrapper::File(inputs.productDUFolder).isDirectory()) {
        InstallLog::Info(L"Using the product DU folder the run started from: " + inputs.productDUFolder);
        values.duDir = inputs.productDUFolder;
    }
    values.installiverseId = product->getInstalliverseId();
    values.targetObjectModel = inputs.targetObjectModel;

    // Stays null when the product counts as installed but no install folder is known. The join
    // below treats that as an empty list.
    std::shared_ptr<std::vector<std::wstring>> packs;
    if (inputs.fromInstalledCopy || inputs.maintenance) {
        // Working from the media on an installed product, the install folder is the product's.
        const std::wstring installed =
            installFolder.empty() ? installData->GetPropBank()->getValue(InstallDirPropertyId) : installFolder;
        // The manifest is looked up below the install folder, so without a folder there is nothing
        // to read.
        if (!installed.empty())
            packs = LangPackUtil::GetInstalledLangPacksFromManifest(installed, LangPackUtil::GetCoreID(productId).w_str());
    } else {
        packs = LangPackUtil::GetLangPacksInInstaller(installData->GetBootstrapperFolder(), LangPackUtil::GetCoreID(productId));
    }
    // The packs are joined with semicolons and no leading or trailing one: "en" and "fr" give
    // "en;fr".
    std::wstring joined;
    for (const auto& pack : packs ? *packs : std::vector<std::wstring>()) joined += (joined.empty() ? L"" : L";") + pack;
    // Having no packs is not a failure; it leaves a note in the log and an empty value.
    if (joined.empty()) InstallLog::Info("Note: no available language packs were detected.");
    values.availableLangPackLangs = joined;

    // This has to stay after the fallback for duDir, or the folders would be derived from an empty
    // path although a usable one was given.
    const UISpecialFolders folders = UISpecialFolders::ForProductDUDir(values.duDir, values.productShortName);
    values.availableUILangs = ListUITextLanguages(folders.productUITextDir);

    const InstallModeSpecialValues mode{InstallModeSpecialValues::InstallModeWord(inputs.installMode, inputs.maintenance),
                                        inputs.wasCanceled};
    // These are the texts made by MakeEngineRunInfo. Its userErrorLog is not among the values
    // passed on here.
    const EngineSpecialValues engine{inputs.runInfo.silent, inputs.runInfo.engineFolder, inputs.runInfo.logsFolder,
                                     inputs.runInfo.debug};
    return CreateEngineUISpecialPropertyBank(values, folders, mode, engine);
}

// Builds the banks of one product sequence, sets their chain as the special bank of installData
// and returns the prerequisite bank to the caller. Two chains are made: a reading chain without
// the prerequisite bank, which that bank works from, and the final one that includes it.
std::shared_ptr<IPrerequisiteSpecialPropertyBank> BuildSequenceBankChain(const std::shared_ptr<InstallData>& installData,
                                                                         const SequenceBankChainInputs& inputs) {
    const ObjectModel objectModel = ObjectModel::FromString(inputs.product->getDefaultObjectModel());
    // A fixed target state takes precedence. It is also the path taken without a current state,
    // since there is nothing to compute a target from; the fixed state handed over may then be
    // null. Otherwise the target is worked out from the feature info and the current state.
    const auto targetProvider =
        inputs.fixedTargetState || !inputs.currentInstallState
            ? CreateSimpleTargetProcessedInstallStateProvider(inputs.fixedTargetState)
            : CreateTargetProcessedInstallStateFromFeatureInfoProvider(
                  inputs.product, inputs.rootFeatureInfo, inputs.currentInstallState, inputs.duSourceFolder,
                  installData, inputs.ui.models, inputs.calculations);
    const auto uiBank = SetUpUILayer(inputs.product, installData, inputs.ui);

    // Without a DU index the map stays empty, and the product info bank is created with no
    // required DU folders.
    RequiredDUFolderMap requiredDUs;
    if (inputs.duIndex) {
        const auto required = FeatureUtil::GetRequiredDUsOfInstallEntries(inputs.product, inputs.duIndex);
        for (const auto& [id, folder] : required.second) requiredDUs[id] = folder;
    }
    const auto infoBank =
        CreateProductInfoSpecialPropertyBank(inputs.product, inputs.rootFeatureInfo, requiredDUs,
                                             inputs.currentProcessedState, targetProvider, installData,
                                             inputs.ui.models, inputs.calculations);
    // This instance goes into both chains, so a value set in it is seen through either.
    const auto dynamicBank = CreateDynamicSpecialPropertyBank();
    // The view on installData is taken without specials and without ownership. With specials, a
    // lookup could lead back into the special bank that this function is building; with ownership,
    // installData could end up keeping itself alive through the chain it holds.
    const auto readingChain = CreateChainedPropertyBank(
        {uiBank, infoBank, dynamicBank, std::make_shared<InstallDataPropertyBankView>(installData, false, false)});

    // Starts as an empty list and is filled by copying, so a product that returns null still gives
    // the prerequisite bank a list to work on.
    auto productPrerequisites = std::make_shared<InstallModel::PrerequisiteList>();
    if (const auto own = inputs.product->getPrerequisites()) *productPrerequisites = *own;
    // Filled only when there are both a DU index and a root feature; otherwise an empty map is
    // passed on.
    auto featurePrerequisites = std::make_shared<FeaturePrerequisiteMap>();
    if (inputs.duIndex && inputs.product->getRootFeature())
        InstallModelHelper::BuildFeaturePrerequisiteMap(inputs.product->getRootFeature(), *featurePrerequisites,
                                                        inputs.duIndex);
    // Must come after the reading chain, which is one of its inputs.
    auto prerequisiteBank = CreatePrerequisiteSpecialPropertyBank(
        productPrerequisites, featurePrerequisites, inputs.actionDeclarations, inputs.rootFeatureInfo, readingChain,
        installData, objectModel, inputs.prerequisiteEvaluator);
    // The final chain uses the same UI, info and dynamic banks as the reading chain, with the
    // prerequisite bank added in place of the view. From here on installData offers the special
    // values of this sequence.
    installData->SetSpecialPropBank(CreateChainedPropertyBank({uiBank, infoBank, dynamicBank, prerequisiteBank}));
    return prerequisiteBank;
}

// The install data is kept alive by owned_ only on request. Otherwise that member is null and the
// view merely observes through installData_, so it may outlive the data.
InstallDataPropertyBankView::InstallDataPropertyBankView(std::shared_ptr<InstallData> installData, bool withSpecials,
                                                         bool ownsInstallData)
    : owned_(ownsInstallData ? installData : nullptr), installData_(installData), withSpecials_(withSpecials) {}

InstallDataPropertyBankView::~InstallDataPropertyBankView() = default;

// Looked up anew for each call, so a bank exchanged in the install data is picked up at once. When
// the install data is gone, a fresh empty bank stands in, which spares the callers a null check.
std::shared_ptr<IPropertyBank> InstallDataPropertyBankView::bank() const {
    const auto installData = installData_.lock();
    if (!installData) return std::make_shared<BasicPropertyBank>();
    return withSpecials_ ? installData->GetPropBankWithSpecials() : installData->GetPropBank();
}

// This and the forwarders below resolve the bank per call and keep nothing themselves. After the
// install data is gone, reads find an empty bank.
std::shared_ptr<Property> InstallDataPropertyBankView::getProperty(const std::wstring& id) { return bank()->getProperty(id); }
std::shared_ptr<std::vector<std::wstring>> InstallDataPropertyBankView::getPropertyIds() { return bank()->getPropertyIds(); }
std::wstring InstallDataPropertyBankView::getValue(const std::wstring& id) { return bank()->getValue(id); }
// Writes go through to the bank of the install data. Once that is gone they land in a temporary
// bank and are lost with it.
void InstallDataPropertyBankView::setProperty(const std::shared_ptr<Property>& property) { bank()->setProperty(property); }
void InstallDataPropertyBankView::setValue(const std::wstring& id, const std::wstring& value) { bank()->setValue(id, value); }
