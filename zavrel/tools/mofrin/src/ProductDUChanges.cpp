// ProductDUChanges.cpp — the install state after a package and the OEM form of product DUs.
#include <zavrel/tools/mofrin/ProductDUChanges.h>

#include <zavrel/tools/mofrin/InstallerBaselines.h>
#include <zavrel/tools/mofrin/LanguageFileUtil.h>
#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/SeedRemovalUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/TransformDriver.h>

#include <zavrel/driver/ResponseFilePropertyParser.h>
#include <zavrel/driver/SetupPathUtil.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/seed/SeedExceptions.h>
#include <zavrel/core/state/FeatureStatesFromDelta.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/StringConversion.h>

#include <algorithm>
#include <exception>

namespace {

// Works out the install state that results from a package, and turns a product DU in an output
// folder into its OEM form. For the state, the product id read from setup.ini leads to the DU
// folder, the folder to a model, and the model with the previous state to the target state. For
// the OEM form, the files are edited in place under the source id and the folder is renamed
// afterwards. Functions that rewrite a DU end by telling the model manager to forget its folder,
// so that later queries do not rest on the files as they were. The small helpers at the end derive
// ids and folder paths.
constexpr wchar_t kProductSeed[] = L"product.seed.xml";
constexpr wchar_t kProductSequences[] = L"productsequences.xml";

std::wstring exceptionText(const std::exception& e) {
    if (const auto* damaged = dynamic_cast<const DamagedSeedException*>(&e)) {
        damaged->report();
        return L"a seed of the package is damaged: " + damaged->file() +
               (damaged->line() != 0 ? L", line " + std::to_wstring(damaged->line()) : std::wstring()) + L": " +
               damaged->reason();
    }
    if (const auto* install = dynamic_cast<const InstallException*>(&e))
        return L"installer error " + std::to_wstring(install->code()) + L" (see the installer log)";
    return PocoWrapper::toWide(e.what());
}

}  // namespace

// Returns the product model and its target state together, or an empty result on failure. The
// previous state is passed on to the calculation, so the result for one package can serve as the
// starting point for the next. Two try blocks keep a setup.ini that cannot be read apart from
// failures of the model work, which are logged with the exception's text.
PackageInstallState GetPackageInstallState(const std::wstring& packageFolder,
                                           const std::shared_ptr<IInstallModelManager>& modelManager,
                                           const std::shared_ptr<IInstallState>& previous) {
    const std::wstring folder = PathUtil::AddTrailingBackslash(packageFolder);
    const std::wstring engineFolder = folder + L"zavrel\\";
    std::wstring productIdText;
    try {
        ResponseFilePropertyParser parser(GetSetupIniPath(folder));
        parser.Parse();
        productIdText = parser.GetPropertyBank()->getValue(L"PRODUCT");
    } catch (const std::exception&) {
        logError(L"Error processing setup.ini for package: " + packageFolder);
        return {};
    }
    // An empty value is refused here because the id is about to be used to find a folder.
    if (productIdText.empty()) {
        logError(L"Setup.ini has no product property.  Package: " + packageFolder);
        return {};
    }
    // The id names a folder below the package's dunit folder; anything but a plain resolved id
    // (four pieces, no separator that leaves the folder) cannot be the product DU.
    if (std::count(productIdText.begin(), productIdText.end(), L'-') != 3 ||
        productIdText.find_first_of(L"\\/") != std::wstring::npos || productIdText.find(L"..") != std::wstring::npos) {
        // "reports.server-4.0-core-nu" holds exactly three hyphens and passes, while
        // "reports.server-4.0-core" holds two and ends here.
        logError(L"Error locating the product deploymentunit within " + packageFolder);
        return {};
    }
    try {
        // Built inside the try block, so an exception from parsing the id becomes a log line and
        // an empty result.
        const ResolvedID productId(productIdText);
        const std::wstring productFolder =
            DetectProductDUDir(folder, engineFolder, L"", productId, L"", modelManager, false);
        if (productFolder.empty()) {
            logError(L"Error locating the product deploymentunit within " + packageFolder);
            return {};
        }
        const auto product = modelManager->GetProductModel(productFolder);
        if (!product) {
            logError(L"Error locating the product deploymentunit within " + packageFolder);
            return {};
        }
        auto target = FeatureUtil::CalculateTargetInstallState(product, previous, folder, modelManager, true);
        if (!target) return {};
        return {product, target};
    } catch (const std::exception& e) {
        logError(L"Error calculating the install state of package: " + packageFolder + L" : " + exceptionText(e));
        return {};
    }
}

// Edits the seed in two passes, DU references first and features second, each reading the file the
// one before it left. The result is true only when both succeeded.
bool RemoveFeaturesFromProductDU(const ResolvedID& productId, bool languagePack, const std::wstring& outputFolder,
                                 const OemParser::OemDeltaPtr& delta, IInstallModelManager& modelManager) {
    const std::wstring duFolder = getDUFolderPath(outputFolder, productId, languagePack);
    const std::wstring seed = duFolder + kProductSeed;
    bool changed = removeInstanceDURefsFromProductSeed(seed, delta);
    const auto transform = OemParser::makeRemoveFeatureTransform(delta);
    logInfo(L"Remove features from: " + seed);
    const auto transforms = std::make_shared<std::vector<std::shared_ptr<OemParser::ITransform>>>(1, transform);
    // The call stands left of the &&, so the features are removed even when the first pass failed;
    // with the operands swapped, a false value would skip it.
    changed = OemParser::applyTransforms(transforms, seed, seed) && changed;
    // Done whatever the outcome, since one pass may have rewritten the seed although the other
    // failed.
    modelManager.ForgetFolder(duFolder);
    return changed;
}

// Runs the steps in a fixed order and returns false at the first one that fails, leaving the edits
// of earlier steps on disk. Edits up to the rename find their files through sourceId, the language
// clean-up after it through cloneId.
bool ApplyProductDUChanges(const ResolvedID& sourceId, const std::wstring& outputFolder, const ResolvedID& cloneId,
                           const OemParser::OemDeltaPtr& delta, IInstallModelManager& modelManager, bool languagePack) {
    const std::wstring folder = getDUFolderPath(outputFolder, sourceId, languagePack);
    const std::wstring seed = folder + kProductSeed;
    const std::wstring sequences = folder + kProductSequences;

    const auto transforms = OemParser::makeProductSeedTransforms(delta);
    logBanner(L"Applying generic changes to: " + seed);
    if (!OemParser::applyTransforms(transforms, seed, seed)) return false;
    // The sequences file is optional: a DU without one goes straight on to the locale step.
    if (PocoWrapper::File(sequences).exists()) {
        logBanner(L"Applying generic changes to: " + sequences);
        if (!OemParser::applyTransforms(transforms, sequences, sequences)) return false;
    }

    // A core DU has translation files to rewrite. A DU of another locale instead refers to the
    // core DU, so that reference is moved from the source's core id to the clone's.
    if (sourceId.Locale() == L"core") {
        const std::wstring shortName =
            getProductShortNameFromFolder(getDUFolderPath(outputFolder, getCoreLocaleDUId(sourceId), false), modelManager);
        if (shortName.empty()) {
            logError(L"Could not determine productShortName from product DU.");
            return false;
        }
        const auto translations = OemParser::makeReplaceTranslationStringTransform(delta);
        logInfo(L"Apply changes to translation files in: " + folder);
        if (!replaceTranslationStrings(folder, shortName, translations)) return false;
    } else if (!updateDUReferenceInProductLangDU(getCoreLocaleDUId(sourceId).GetRefID(), seed,
                                                 getCoreLocaleDUId(cloneId).GetRefID())) {
        return false;
    }

    logInfo(L"Rename product DU from: " + sourceId.w_str() + L" to " + cloneId.w_str());
    // Must follow the edits above, because seed, sequences and folder are paths built from the
    // source id.
    renameDU(outputFolder, sourceId, cloneId, languagePack);

    // An empty include list means no language was singled out, so the UI text is left alone; a
    // language pack skips this step as well.
    if (!languagePack && !delta->getLanguageIncludeList().empty()) {
        logInfo(L"Removing unused UI Text");
        if (!removeUnwantedLanguageFiles(cloneId, outputFolder, delta->getLanguageIncludeList())) {
            logInfo(L"Error occurred while removing UI Text");
            return false;
        }
    }
    // This is the source folder's path, the one under which the files were edited before the
    // rename.
    modelManager.ForgetFolder(folder);
    return true;
}

std::wstring getDUFolder(const std::wstring& root, const ResolvedID& id, bool languageAware) {
    return removeTrailingBackslash(getDUFolderPath(root, id, languageAware));
}

ResolvedID getCoreLocaleDUId(const ResolvedID& id) { return getLocalizedDUId(id, L"core"); }

// Replaces the locale piece alone: "reports.server-4.0-de-nu" with "core" becomes
// "reports.server-4.0-core-nu".
ResolvedID getLocalizedDUId(const ResolvedID& id, const std::wstring& locale) {
    return ResolvedID(id.CoreID(), id.Version(), locale, id.ObjectModel());
}

RevisionedID getLocalizedRevisionedDUId(const RevisionedID& id, const std::wstring& locale) {
    return RevisionedID(id.CoreID(), id.Version(), locale, id.ObjectModel(), id.Revision());
}

std::wstring getTempFolder(const std::wstring& outputFolder) {
    return PathUtil::AddTrailingBackslash(outputFolder) + L"temp\\";
}

// Gives each baseline a folder of its own by number: "C:\out" and 2 give "C:\out\temp\2\".
std::wstring getBaselineTempFolder(const std::wstring& outputFolder, std::size_t number) {
    return getTempFolder(outputFolder) + std::to_wstring(number) + L"\\";
}
