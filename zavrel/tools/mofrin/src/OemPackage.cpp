// OemPackage.cpp — the package pipeline.
//
// The pipeline works out what a machine would hold after the baseline installers and the
// package (the engine's own install-state calculation over an empty machine; nothing is
// installed), copies the product DUs into the output and changes them, copies every DU the
// OEM product still needs and renames DUs, handles language packs or localized product DUs, and
// finally the collaterals and resources. The model manager caches product models by folder;
// every step that changes a product seed drops the cached model of its folder.
#include <zavrel/tools/mofrin/OemPackage.h>

#include <zavrel/tools/mofrin/CommandLineParam.h>
#include <zavrel/tools/mofrin/DUCopyUtil.h>
#include <zavrel/tools/mofrin/HackedOEMFeature.h>
#include <zavrel/tools/mofrin/LanguageFileUtil.h>
#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/ProductDUChanges.h>
#include <zavrel/tools/mofrin/SeedRemovalUtil.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/TransformDriver.h>

#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/seed/InstallModelManager.h>
#include <zavrel/core/seed/SeedExceptions.h>
#include <zavrel/core/state/ProcessedInstallStateCalculation.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/StringConversion.h>

#include <Poco/Exception.h>

#include <algorithm>
#include <exception>

namespace {

using ModelManagerPtr = std::shared_ptr<IInstallModelManager>;

// A step that cannot go on: the pipeline reports the text and answers the code.
struct PipelineStop {
    // This type does not derive from std::exception. The handlers for std::exception inside the
    // pipeline therefore cannot swallow a stop, and ProcessOemPackage catches it by its own type.
    int code;
    std::wstring text;
};

[[noreturn]] void stop(int code, const std::wstring& text) { throw PipelineStop{code, text}; }

// Callers need no null check: a damaged seed, an installer error and an empty answer all end in
// the same stop. The stop is raised after the try block, once the cause has been reported.
std::shared_ptr<IProcessedInstallState> processed(const std::shared_ptr<IInstallState>& state,
                                                  const ModelManagerPtr& manager) {
    std::shared_ptr<IProcessedInstallState> result;
    try {
        result = GetProcessedInstallState(state, manager, false, NoFinalizationCache, L"");
    } catch (const DamagedSeedException& e) {
        e.report();
        result = nullptr;
    } catch (const InstallException&) {
        result = nullptr;  // the calculation has logged why
    }
    if (!result) stop(OemPackageNoTargetState, L"Unable to create target install state, exiting...");
    return result;
}

// A null source counts as an empty list, but the target must already exist; gatherRenameData
// creates its three lists before the first call.
template <typename T>
void appendAll(OemParser::SharedList<T>& target, const OemParser::SharedList<T>& source) {
    if (source) target->insert(target->end(), source->begin(), source->end());
}

// Collects the entries of both deltas, the product's before the patch's. A null delta is skipped,
// which is how run leaves out the patch delta for a full product.
DURenameData gatherRenameData(const OemParser::OemDeltaPtr& productDelta, const OemParser::OemDeltaPtr& patchDelta) {
    DURenameData data;
    data.renames = std::make_shared<std::vector<std::shared_ptr<OemParser::RenameDUData>>>();
    data.arpTransforms = std::make_shared<std::vector<std::shared_ptr<OemParser::RenameDUAndUpdateARPTransform>>>();
    data.shortcutTransforms =
        std::make_shared<std::vector<std::shared_ptr<OemParser::RenameDUAndUpdateShortcutTransform>>>();
    for (const auto& delta : {productDelta, patchDelta}) {
        if (!delta) continue;
        appendAll(data.renames, delta->getRenameDUData());
        appendAll(data.arpTransforms, delta->getArpTransforms());
        appendAll(data.shortcutTransforms, delta->getShortcutTransforms());
    }
    // Built last, because it takes the list that the loop has just filled.
    data.renameTransform = OemParser::makeRenameDeploymentUnitTransform(data.renames);
    return data;
}

// Turns the bool answer of a helper into a stop, so the steps below can be written as a plain
// sequence. The code is the same for all of them; the text tells which step failed.
void requireStep(bool succeeded, const std::wstring& what) {
    if (!succeeded) stop(OemPackageNoTargetState, what);
}

// The ids of a folder listing that are localized forms of the product DU.
std::vector<ResolvedID> localizedProductDUs(const std::wstring& packageFolder, const ResolvedID& productSourceId) {
    // A package without a readable dunit folder gives an empty list. Sorting makes the processing
    // order independent of the order in which the file system lists the names.
    std::vector<std::wstring> names;
    if (!PocoWrapper::File(joinPath(packageFolder, L"dunit")).list(names)) return {};
    std::sort(names.begin(), names.end());
    std::vector<ResolvedID> ids;
    for (const auto& name : names) {
        // Only names with exactly three hyphens are turned into a ResolvedID: "w-x-y-z" goes on,
        // "w-x-y" is skipped.
        if (std::count(name.begin(), name.end(), L'-') != 3) continue;
        const ResolvedID id(name);
        // The product DU itself has the locale "core" and is left out. Another DU counts when its
        // core form is the product's id.
        if (id.Locale() != L"core" && getCoreLocaleDUId(id) == productSourceId) ids.push_back(id);
    }
    return ids;
}

// The separator goes in only once there is text before it: "fr" and "de" give "fr de", and an
// empty list gives an empty string.
std::wstring joined(const std::vector<std::wstring>& codes) {
    std::wstring text;
    for (const auto& code : codes) text += (text.empty() ? L"" : L" ") + code;
    return text;
}

// Holds the inputs as constants and the results of each step as members that later steps read. The
// private methods therefore work only in the order run calls them, and an object serves for one
// run.
class Pipeline {
public:
    Pipeline(const std::wstring& outputFolder, const std::vector<std::wstring>& baseline,
             const OemParser::OemDeltaPair& deltas, const std::wstring& packageFolder, bool generate)
        : out_(PathUtil::AddTrailingBackslash(outputFolder)),
          baseline_(baseline),
          productDelta_(deltas.first),
          patchDelta_(deltas.second),
          pkg_(PathUtil::AddTrailingBackslash(packageFolder)),
          generate_(generate) {}

    void run();

private:
    void calculateStates();
    void copyProductDUs();
    void calculateTargetDUs();
    void changeProductSeeds();
    std::set<ResolvedID> collectFeatureDUs() const;
    void copyAndRename(const ResolvedID& productId, const std::set<ResolvedID>& featureDUs);
    void processLocalizedProductDUs();
    void processLanguagePacks(const std::set<ResolvedID>& featureDUs);
    void updateCollateralsAndResources();

    const std::wstring out_;
    const std::vector<std::wstring> baseline_;
    const OemParser::OemDeltaPtr productDelta_;
    const OemParser::OemDeltaPtr patchDelta_;
    // Like out_, this ends with a backslash from the constructor on, so names can be appended
    // directly.
    const std::wstring pkg_;
    const bool generate_;

    // One manager serves all steps, so states and models refer to the same cache. A new Pipeline,
    // as for the next baseline, makes its own.
    ModelManagerPtr manager_ = std::make_shared<InstallModelManager>();
    PackageInstallState package_;
    // Known only after calculateStates has read the package; until run sets it, it says false even
    // for a patch.
    bool isPatch_ = false;
    // The patch delta for a patch package, otherwise the product delta. Validation, collaterals
    // and resources go by it.
    OemParser::OemDeltaPtr selected_;
    ResolvedID productSourceId_, productCloneId_, patchSourceId_, patchCloneId_;
    // Whether the package itself contains the product DU. If not, the DU is borrowed from the
    // baseline state for the calculations and taken out of the output again by changeProductSeeds.
    bool inPackage_ = false;
    // The state with the package as delivered; copyProductDUs looks up a borrowed product DU here.
    // updatedTarget_ is calculated later from the product DUs with features removed, and decides
    // what is copied.
    std::shared_ptr<IProcessedInstallState> packageTarget_;
    std::shared_ptr<IProcessedInstallState> updatedTarget_;
    // The model of the product changed last: the patch product for a patch package, otherwise the
    // core product.
    std::shared_ptr<InstallModel::IProduct> updatedProduct_;
    // Stays null for a full product.
    std::shared_ptr<std::set<RevisionedID>> patchDUs_;
    DURenameData renameData_;
};

// Each installer is applied on top of the state left by the one before. With baselines A and B the
// chain runs from the empty machine to A, to B and then to the package, so the order of baseline_
// matters.
void Pipeline::calculateStates() {
    logBanner(L"Calculating unmodified install state");
    std::shared_ptr<IInstallState> state = EmptyInstallState::GetProcessedInstallState();
    for (const auto& folder : baseline_) {
        logInfo(L"Processing baseline package: " + folder);
        const auto record = GetPackageInstallState(folder, manager_, state);
        // Going on without the baseline's state would customize against a machine that never
        // existed: the run stops here.
        if (!record.product) stop(OemPackageNoTargetState, L"Unable to create target install state, exiting...");
        state = record.targetState;
    }
    logInfo(L"Processing package: " + pkg_);
    package_ = GetPackageInstallState(pkg_, manager_, state);
    if (!package_.product) stop(OemPackageNoTargetState, L"Unable to create target install state, exiting...");
    packageTarget_ = processed(package_.targetState, manager_);
}

// The product DU is copied in a validate run too, because removing features and loading the models
// both work on the copy in the output, not on the package.
void Pipeline::copyProductDUs() {
    logBanner(L"Processing core product...");
    const std::wstring packageProductDU = getDUFolderPath(pkg_, productSourceId_, false);
    inPackage_ = PocoWrapper::File(packageProductDU).isDirectory();
    std::wstring sourceFolder = packageProductDU;
    if (!inPackage_) {
        sourceFolder.clear();
        // A patch package may lack the full product's DU, which then comes from the folder the
        // calculated state knows for it. If several revisions have this id, the last one in
        // iteration order is taken. A full product has no such fallback and stops.
        const auto targetDUs = packageTarget_->GetRevisionedDUIds();
        if (isPatch_)
            for (const auto& du : *targetDUs)
                if (du.GetResolvedID() == productSourceId_) sourceFolder = packageTarget_->GetDUFolder(du);
        if (sourceFolder.empty())
            stop(OemPackageNoProductDU, L"No core product DU folder found.  Product DU id: " + productSourceId_.w_str());
    }
    logInfo(L"Copying core product DU...");
    copyDU(removeTrailingBackslash(sourceFolder), out_, productSourceId_, true, false);
    if (isPatch_) {
        logInfo(L"Copying patch product DU...");
        copyDU(getDUFolder(pkg_, patchSourceId_, false), out_, patchSourceId_, true, false);
    }
    // Loading the model shows that the copied DU is usable before other steps build on it.
    if (!manager_->GetProductModel(getDUFolderPath(out_, productSourceId_, false)))
        stop(OemPackageNoProductDU, L"No core product DU folder found.  Product DU id: " + productSourceId_.w_str());

    logInfo(L"Copying non-DU data...");
    copyPackageContents(pkg_, out_, generate_);

    logBanner(L"Removing features and DU refs from product feature tree...");
    // This has to happen before calculateTargetDUs, so that DUs reached only through removed
    // features do not enter the new target state.
    requireStep(RemoveFeaturesFromProductDU(productSourceId_, false, out_, productDelta_, *manager_),
                L"Unable to remove features from product DU: " + productSourceId_.w_str());
    if (isPatch_)
        requireStep(RemoveFeaturesFromProductDU(patchSourceId_, false, out_, patchDelta_, *manager_),
                    L"Unable to remove features from patch product DU: " + patchSourceId_.w_str());
}

// Lays the changed core product over the package's state and, for a patch, the changed patch
// product over that result. lastFolder follows along, so that updatedProduct_ is loaded from the
// product applied last.
void Pipeline::calculateTargetDUs() {
    logInfo(L"Calculating DUs in target state...");
    std::wstring lastFolder = getDUFolderPath(out_, productSourceId_, false);
    std::shared_ptr<IInstallState> wrapped =
        MakeUpdatedProductInstallState(package_.targetState, manager_->GetProductModel(lastFolder), lastFolder, manager_);
    if (wrapped && isPatch_) {
        lastFolder = getDUFolderPath(out_, patchSourceId_, false);
        wrapped = MakeUpdatedProductInstallState(wrapped, manager_->GetProductModel(lastFolder), lastFolder, manager_);
    }
    if (!wrapped) stop(OemPackageNoTargetState, L"Unable to create target install state, exiting...");
    updatedTarget_ = processed(wrapped, manager_);
    updatedProduct_ = manager_->GetProductModel(lastFolder);
    if (!updatedProduct_) stop(OemPackageNoTargetState, L"Unable to create target install state, exiting...");
    if (isPatch_) {
        // The DUs a patch brings are found by difference. If the target state holds A, B and C,
        // and the state without the patch holds A and B, patchDUs_ becomes C. Revisions take part
        // in the comparison, so a newer revision of a known DU counts as brought by the patch.
        const auto withoutPatch = processed(InstallStateMigrator::RemoveProduct(wrapped, patchSourceId_, manager_), manager_);
        const auto before = withoutPatch->GetRevisionedDUIds();
        patchDUs_ = std::make_shared<std::set<RevisionedID>>();
        const auto targetDUs = updatedTarget_->GetRevisionedDUIds();
        for (const auto& du : *targetDUs)
            if (before->count(du) == 0) patchDUs_->insert(du);
        for (const auto& du : *targetDUs) logDebug(L"DU of the target state: " + du.w_str());
        for (const auto& du : *before) logDebug(L"DU without the patch: " + du.w_str());
    }
}

// Must follow calculateTargetDUs, which still finds the product folders under their source ids;
// from here on the output is addressed by the clone ids.
void Pipeline::changeProductSeeds() {
    logBanner(L"Processing output product seed file changes");
    requireStep(ApplyProductDUChanges(productSourceId_, out_, productCloneId_, productDelta_, *manager_, false),
                L"Unable to apply the changes to product DU: " + productSourceId_.w_str());
    if (isPatch_) {
        requireStep(ApplyProductDUChanges(patchSourceId_, out_, patchCloneId_, patchDelta_, *manager_, false),
                    L"Unable to apply the changes to patch product DU: " + patchSourceId_.w_str());
        // A patch product without sequences has no page to remove; that answer is no failure.
        const bool hasSequences =
            PocoWrapper::File(getDUFolderPath(out_, patchCloneId_, false) + L"productsequences.xml").isFile();
        // The three steps run in order, and a failure skips the ones after it. The first takes
        // both clone ids, so it comes before the borrowed product DU is removed below.
        requireStep(addBaseProductInstalledCondition(out_, productCloneId_, patchCloneId_) &&
                        removePatchInstallTypeFeatures(out_, patchCloneId_) &&
                        (removeSelectPatchComponentsDialog(out_, patchCloneId_) || !hasSequences),
                    L"Unable to apply the patch changes to patch product DU: " + patchCloneId_.w_str());
    }
    if (!inPackage_) {
        // The update package must not ship the product DU it borrowed from its baseline.
        const std::wstring folder = getDUFolder(out_, productCloneId_, false);
        try {
            PocoWrapper::File(folder).remove(true);
        } catch (const std::exception&) {
            InstallLog::Error(L"Could not delete product du folder: " + folder);
        }
    }
    // For a patch package, setup.ini has to name the patch product and not the product it applies
    // to.
    const ResolvedID id = isPatch_ ? patchCloneId_ : productCloneId_;
    logInfo(L"Update productId to " + id.w_str() + L" in setup.ini at: " + out_);
    // A validate run copies no setup.ini into the output; there is nothing to rewrite then.
    if (generate_ || PocoWrapper::File(out_ + L"setup.ini").exists())
        requireStep(updateProductIdInSetupIni(out_, id.w_str()), L"Unable to update the product id in setup.ini at: " + out_);
}

// Walks the feature tree of updatedProduct_ and merges what each feature instance requires into
// one set. That model was fetched before the seeds were changed and is held by its pointer, so the
// cache entries dropped since then do not affect it.
std::set<ResolvedID> Pipeline::collectFeatureDUs() const {
    logInfo(L"Calculating DUs referenced from the feature tree...");
    const auto root = updatedProduct_->getRootFeature();
    auto dus = std::make_shared<DUSet>();
    const auto instances = InstallModelHelper::GetFeatureInstances(root);
    for (const auto& instance : *instances) {
        const auto feature = InstallModelHelper::FindFeatureByInstanceId(root, instance->getId());
        // An instance without a matching feature is logged and skipped; the remaining ones still
        // contribute.
        if (!feature) {
            logError(L"Product model missing instance with id: " + instance->getId());
            continue;
        }
        // The feature is wrapped together with the product delta's list of instance DU references
        // to remove, and the collection sees the wrapper instead of the feature.
        const auto view = std::make_shared<InstallModel::HackedOEMFeature>(feature, productDelta_->getRemoveInstanceDURefs());
        InstallModelHelper::CollectRequiredDUsOfFeature(dus, view, updatedTarget_->GetDUIndex());
    }
    std::set<ResolvedID> featureDUs;
    // The revision is dropped here, so two revisions of the same DU become one entry.
    for (const auto& du : *dus) featureDUs.insert(du.GetResolvedID());
    return featureDUs;
}

// Called once for the product and, for a full product, once more for each processed language pack
// with that pack's clone id. It needs updatedTarget_, patchDUs_ and renameData_ to be filled.
void Pipeline::copyAndRename(const ResolvedID& productId, const std::set<ResolvedID>& featureDUs) {
    std::set<ResolvedID> productDUs{productSourceId_};
    // The source ids of the products are handed over separately because copyProductDUs has already
    // dealt with those DUs. The patch id is empty when the description has no patch delta.
    if (!patchSourceId_.IsEmpty()) productDUs.insert(patchSourceId_);
    const std::set<std::wstring> languages =
        isPatch_ ? patchDelta_->getLanguageIncludeList() : std::set<std::wstring>();
    // For a full product the patch set is passed as null and the language set is empty.
    const auto copied = CopyReferencedDUs(updatedTarget_, productDUs, featureDUs, isPatch_ ? patchDUs_ : nullptr,
                                          languages, generate_, out_, productId);
    // Renaming works on DU folders in the output, so a validate run ends here.
    if (!generate_) return;
    logBanner(L"Applying renamings to DUs.");
    requireStep(ApplyDURenames(*copied, out_, renameData_, !isPatch_), L"Unable to rename the DUs of the output.");
}

// Handles the localized product DUs a patch package carries in its dunit folder; a full product
// goes through processLanguagePacks instead.
void Pipeline::processLocalizedProductDUs() {
    logBanner(L"Processing localized product DUs...");
    const auto languages = patchDelta_->getLanguageIncludeList();
    for (const auto& id : localizedProductDUs(pkg_, productSourceId_)) {
        logInfo(L"Processing localized product DU: " + id.w_str());
        // An empty include list means all languages. With only "fr" in the list, a "de" DU is
        // logged and skipped.
        if (!languages.empty() && languages.count(id.Locale()) == 0) {
            logInfo(L"Localized product DU skipped as it is not specified in language include list.");
            continue;
        }
        logInfo(L"Copying product DU...");
        // The copy comes first because ApplyProductDUChanges works in the output folder. The clone
        // id takes over the locale of the source DU, so each language keeps an id of its own.
        copyDU(getDUFolder(pkg_, id, false), out_, id, true, false);
        requireStep(ApplyProductDUChanges(id, out_, getLocalizedDUId(productCloneId_, id.Locale()), productDelta_,
                                          *manager_, false),
                    L"Unable to apply the changes to product DU: " + id.w_str());
    }
}

// Repeats for each language pack what was done for the core product: copy its product DU and other
// data, change the seed, then copy and rename DUs. The feature set is the core product's and is
// not collected again.
void Pipeline::processLanguagePacks(const std::set<ResolvedID>& featureDUs) {
    logBanner(L"Finding all available langcodes");
    const auto detected = LangPackUtil::GetLangPacksInInstaller(pkg_, productSourceId_);
    logInfo(L"Language Packs detected: " + joined(*detected));
    const auto languages = productDelta_->getLanguageIncludeList();
    // A requested language the installer lacks is only logged; the run goes on with the packs that
    // were found.
    for (const auto& code : languages)
        if (std::find(detected->begin(), detected->end(), code) == detected->end())
            logError(L"Lang code in language include list not detected as an installer lang pack: " + code);
    logBanner(L"Processing language packs...");
    for (const auto& code : *detected) {
        logBanner(L"Processing lang pack: " + code);
        if (!languages.empty() && languages.count(code) == 0) {
            logInfo(L"Lang pack skipped as it is not specified in language include list.");
            continue;
        }
        const ResolvedID source = getLocalizedDUId(productSourceId_, code);
        const ResolvedID clone = getLocalizedDUId(productCloneId_, code);
        logInfo(L"Copying product DU...");
        copyDU(getDUFolder(pkg_, source, true), out_, source, true, true);
        logInfo(L"Copying non-DU data...");
        const std::wstring langFolder = L"langs\\" + code + L"\\";
        copyPackageContents(pkg_ + langFolder, out_ + langFolder, generate_);
        requireStep(ApplyProductDUChanges(source, out_, clone, productDelta_, *manager_, true),
                    L"Unable to apply the changes to language pack product DU: " + source.w_str());
        logBanner(L"Copying DUs used by the OEM product.");
        copyAndRename(clone, featureDUs);
    }
}

// Cleaning comes before updating in both cases, as the reverse order would delete what was just
// copied. The results only choose the log text: a failure here does not stop the run or change its
// exit code.
void Pipeline::updateCollateralsAndResources() {
    const ResolvedID cloneId = isPatch_ ? patchCloneId_ : productCloneId_;
    if (selected_->getCollateralsCleanTarget()) {
        logBanner(L"Cleaning the Collaterals folder");
        logInfo(cleanCollaterals(out_, generate_) ? L"Cleaning Collaterals folder succeeded"
                                                  : L"Error occurred while cleaning the Collaterals folder");
    }
    if (!selected_->getCollateralsSourcePath().empty()) {
        logBanner(L"Updating the Collaterals Folder");
        logInfo(updateCollaterals(selected_->getCollateralsSourcePath(), out_, generate_)
                    ? L"Updating Collaterals folder succeeded"
                    : L"Error occurred while updating the Collaterals folder");
    }
    if (selected_->getResourcesCleanTarget()) {
        logBanner(L"Cleaning the Product Resource folder");
        logInfo(cleanResources(cloneId, out_, generate_, isPatch_, productDelta_)
                    ? L"Cleaning Product Resource folder succeeded"
                    : L"Error occurred while cleaning the product resource folder");
    }
    if (!selected_->getResourcesSourcePath().empty()) {
        logBanner(L"Updating the Product Resource folder");
        // productDelta_ goes along so that a patch package that also contains the full product
        // gets that product's resources updated in the same call.
        logInfo(updateResources(selected_->getResourcesSourcePath(), out_, cloneId, generate_, isPatch_, productDelta_)
                    ? L"Updating Product Resource folder succeeded"
                    : L"Error occurred while updating the product resource folder");
    }
}

// Fixes the order of the steps. The product type comes from the package and not from the
// description, so the states are calculated before the checks on the patch delta and the baseline.
void Pipeline::run() {
    productSourceId_ = productDelta_->getSourceProductId();
    productCloneId_ = productDelta_->getTargetProductId();
    if (patchDelta_) {
        patchSourceId_ = patchDelta_->getSourceProductId();
        patchCloneId_ = patchDelta_->getTargetProductId();
    }
    calculateStates();

    isPatch_ = package_.product->getProductType() == L"patch";
    if (isPatch_) {
        logInfo(L"Package detection indicates patch product.");
        // These two checks come before anything is written to the output, and the later patch
        // steps use patchDelta_ without testing it again.
        if (!patchDelta_) stop(OemPackageNoPatchDelta, L"No <clonePatchProduct> element found in oem.xml.");
        if (baseline_.empty()) stop(OemPackageNoBaseline, L"No baseline install state provided for patch.");
    } else {
        logInfo(L"Package detection indicates full product.");
    }
    selected_ = isPatch_ ? patchDelta_ : productDelta_;

    logBanner(L"Validating delta");
    if (!validateProductId(selected_, pkg_)) stop(OemPackageValidationFailed, L"oem.xml failed validation");
    logInfo(L"oem.xml validation passed.");

    // A list in the patch delta takes precedence; only an empty one is filled from the product
    // delta. The deltas outlive this run, so with several baselines the second pass finds the list
    // already filled and skips this.
    if (isPatch_ && patchDelta_->getLanguageIncludeList().empty() && !productDelta_->getLanguageIncludeList().empty()) {
        logBanner(L"Propagating language include list from core delta to patch delta...");
        for (const auto& code : productDelta_->getLanguageIncludeList()) patchDelta_->addLanguage(code);
    }
    renameData_ = gatherRenameData(productDelta_, isPatch_ ? patchDelta_ : nullptr);

    // The order is fixed: the copied and trimmed products feed the target calculation, and only
    // then may the seeds take on their clone ids.
    copyProductDUs();
    calculateTargetDUs();
    changeProductSeeds();

    logBanner(L"Copying DUs used by the OEM product.");
    const auto featureDUs = collectFeatureDUs();
    copyAndRename(productCloneId_, featureDUs);

    if (isPatch_) processLocalizedProductDUs();
    else processLanguagePacks(featureDUs);

    updateCollateralsAndResources();
}

}  // namespace

// Translates whatever the pipeline throws into log text and one of its codes, so callers need to
// look only at the return value.
int ProcessOemPackage(const std::wstring& outputFolder, const std::vector<std::wstring>& baseline,
                      const OemParser::OemDeltaPair& deltas, const std::wstring& packageFolder, bool generate) {
    // Checked before the Pipeline is made, since its first statements already use the product
    // delta.
    if (!deltas.first) {
        logError(L"Invalid syntax in the OEM description: no product delta");
        return OemPackageValidationFailed;
    }
    try {
        Pipeline(outputFolder, baseline, deltas, packageFolder, generate).run();
        return OemPackageSucceeded;
    } catch (const PipelineStop& s) {
        logError(s.text);
        return s.code;
    } catch (const DUConsistencyError& e) {
        logError(e.text());
        return OemPackageNoTargetState;
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so its handler must stand before the
        // general one; displayText also carries the message, which what() alone would not.
        logError(L"Error processing the package: " + PocoWrapper::toWide(e.displayText()));
        return OemPackageNoTargetState;
    } catch (const DamagedSeedException& e) {
        e.report();
        logError(L"Error processing the package: a seed of the package is damaged: " + e.file() +
                 (e.line() != 0 ? L", line " + std::to_wstring(e.line()) : std::wstring()) + L": " + e.reason());
        return OemPackageNoTargetState;
    } catch (const InstallException& e) {
        logError(L"Error processing the package: installer error " + std::to_wstring(e.code()) +
                 L" (see the installer log)");
        return OemPackageNoTargetState;
    } catch (const std::exception& e) {
        logError(L"Error processing the package: " + PocoWrapper::toWide(e.what()));
        return OemPackageNoTargetState;
    }
}
