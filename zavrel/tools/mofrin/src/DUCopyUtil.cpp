// DUCopyUtil.cpp — the install state with the copied product DU, the copy of the DUs the OEM
// product needs, and their renames.
#include <zavrel/tools/mofrin/DUCopyUtil.h>

#include <zavrel/tools/mofrin/DURenameUtil.h>
#include <zavrel/tools/mofrin/PackageFileUtil.h>
#include <zavrel/tools/mofrin/ProductDUChanges.h>
#include <zavrel/tools/mofrin/console/ConsoleLog.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateARPTransform.h>
#include <zavrel/tools/oemparser/RenameDUAndUpdateShortcutTransform.h>
#include <zavrel/tools/oemparser/TransformDriver.h>

#include <zavrel/core/model/InstallModelHelper.h>
#include <zavrel/core/transaction/InstallStateMigrator.h>
#include <zavrel/shared/File.h>

#include <map>
#include <utility>

// Selects the DUs an OEM package needs, copies them to the output and renames them there.
// MakeUpdatedProductInstallState wraps an install state so that it answers with the instances and
// folder of a changed product DU, while most other questions go to the wrapped state.
// CopyReferencedDUs gathers ids and source folders, checks them before the first copy and returns
// the chosen ids. ApplyDURenames takes such a set and works on the folders in the output, so it
// must run after the copy and with the same folder layout.
InstallStateWithUpdatedProductModel::InstallStateWithUpdatedProductModel(
    std::shared_ptr<IInstallState> wrapped, std::wstring installEntryId,
    std::shared_ptr<std::vector<std::wstring>> instanceIds, RevisionedID productDUId, std::wstring productDUFolder)
    : wrapped_(std::move(wrapped)),
      installEntryId_(std::move(installEntryId)),
      instanceIds_(std::move(instanceIds)),
      productDUId_(std::move(productDUId)),
      productDUFolder_(std::move(productDUFolder)) {}

std::shared_ptr<InstallEntryList> InstallStateWithUpdatedProductModel::GetEnabledInstallEntries() const {
    return wrapped_->GetEnabledInstallEntries();
}
std::shared_ptr<InstallEntryList> InstallStateWithUpdatedProductModel::GetDisabledInstallEntries() const {
    return wrapped_->GetDisabledInstallEntries();
}
// For the product's own entry the caller gets a fresh copy of the list, so changing it does not
// alter this state.
std::shared_ptr<std::vector<std::wstring>> InstallStateWithUpdatedProductModel::GetInstances(
    const std::wstring& installEntryId) const {
    if (installEntryId == installEntryId_) return std::make_shared<std::vector<std::wstring>>(*instanceIds_);
    return wrapped_->GetInstances(installEntryId);
}
std::shared_ptr<const DUHaveInfoList> InstallStateWithUpdatedProductModel::GetInstallEntryDUHaveInfos(
    const ResolvedID& du) const {
    return wrapped_->GetInstallEntryDUHaveInfos(du);
}
std::shared_ptr<std::vector<RevisionedID>> InstallStateWithUpdatedProductModel::GetDUsForInstallEntry(
    const std::wstring& installEntryId) const {
    return wrapped_->GetDUsForInstallEntry(installEntryId);
}
// The ids are compared as full text, revision included; another revision of the product DU is
// answered by the wrapped state.
std::wstring InstallStateWithUpdatedProductModel::GetDUFolder(const RevisionedID& du) const {
    if (du.w_str() == productDUId_.w_str()) return productDUFolder_;
    return wrapped_->GetDUFolder(du);
}
// Always empty, whatever the wrapped state holds.
std::vector<std::wstring> InstallStateWithUpdatedProductModel::GetInstalledProducts() const { return {}; }

// The entry id comes from the product passed in, the instances and the DU id from the model loaded
// from the folder. If that model has only instances A and C left, the entry answers A and C even
// when the wrapped state lists B too. Null when the model does not load or there is no product;
// the state itself is not checked and must not be null.
std::shared_ptr<InstallStateWithUpdatedProductModel> MakeUpdatedProductInstallState(
    const std::shared_ptr<IInstallState>& state, const std::shared_ptr<InstallModel::IProduct>& product,
    const std::wstring& productDUFolder, const std::shared_ptr<IInstallModelManager>& modelManager) {
    const auto loaded = modelManager->GetProductModel(productDUFolder);
    if (!loaded || !product) return nullptr;
    auto instanceIds = std::make_shared<std::vector<std::wstring>>();
    const auto instances = InstallModelHelper::GetFeatureInstances(loaded->getRootFeature());
    for (const auto& instance : *instances)
        instanceIds->push_back(instance->getId());
    const InstallEntry entry = InstallStateMigrator::MakeProductInstallEntry(*product);
    return std::make_shared<InstallStateWithUpdatedProductModel>(state, entry.id, instanceIds, loaded->getId(),
                                                                 productDUFolder);
}

CopiedDUSet CopyReferencedDUs(const std::shared_ptr<IProcessedInstallState>& targetState,
                              const std::set<ResolvedID>& productDUs, const std::set<ResolvedID>& featureDUs,
                              const std::shared_ptr<std::set<RevisionedID>>& patchDUs,
                              const std::set<std::wstring>& languages, bool copy, const std::wstring& outputFolder,
                              const ResolvedID& productId) {
    logInfo(L"Calculating DUs to be copied from source installer...");
    // Feature references carry no revision, so this index leads from the plain id to the
    // revisioned one that GetDUFolder needs. If two revisions share an id, emplace keeps the
    // first.
    std::map<ResolvedID, RevisionedID> index;
    const auto targetDUs = targetState->GetRevisionedDUIds();
    for (const auto& du : *targetDUs) index.emplace(du.GetResolvedID(), du);

    const std::wstring locale = productId.Locale();
    std::map<ResolvedID, std::wstring> recorded;  // ordered by the DU id order
    // Each reference is first turned into the form for the product's locale. Several references
    // that lead to the same form share one map entry and are copied once.
    for (const auto& featureDU : featureDUs) {
        const ResolvedID localized = getLocalizedDUId(featureDU, locale);
        const auto found = index.find(localized);
        if (found == index.end()) {
            // A core DU missing from the state is an inconsistency and ends the run, whereas a
            // missing language form is normal.
            if (locale == L"core")
                throw DUConsistencyError(L"DU referenced from feature tree not found in target state: " + featureDU.w_str());
            continue;  // the language has no form of this DU
        }
        const std::wstring folder = targetState->GetDUFolder(found->second);
        if (folder.empty()) throw DUConsistencyError(L"No folder found for DU in target state: " + localized.w_str());
        recorded[localized] = removeTrailingBackslash(folder);
    }
    if (patchDUs) {
        for (const auto& patchDU : *patchDUs) {
            const std::wstring folder = targetState->GetDUFolder(patchDU);
            // This test stands before the language filter, so a patch DU without a folder ends the
            // run even if its language is not wanted.
            if (folder.empty()) throw DUConsistencyError(L"No folder found for patch DU in target state: " + patchDU.w_str());
            const std::wstring duLocale = patchDU.Locale();
            if (duLocale != L"core") {
                // An empty language set keeps every language. With the set {de}, a "fr" DU is
                // skipped; a "de" DU goes on to the next test, which also requires its "core" or
                // "en" form among the patch DUs.
                if (!languages.empty() && languages.count(duLocale) == 0) continue;
                if (patchDUs->count(getLocalizedRevisionedDUId(patchDU, L"core")) == 0 &&
                    patchDUs->count(getLocalizedRevisionedDUId(patchDU, L"en")) == 0)
                    continue;
            }
            const ResolvedID id = patchDU.GetResolvedID();
            // The product's own DU and all language forms of the product DUs are left out of this
            // copy.
            if (id == productId || productDUs.count(getCoreLocaleDUId(id)) != 0) continue;
            // A patch DU replaces the folder recorded for the same id by the feature pass, so the
            // patch's source is the one copied.
            recorded[id] = removeTrailingBackslash(folder);
        }
    }

    // A DU id becomes a folder name of the output: one that could name a folder elsewhere comes
    // from a damaged or hostile seed and ends the run before anything is copied.
    for (const auto& entry : recorded) {
        const std::wstring text = entry.first.w_str();
        if (text.find_first_of(L"\\/:") != std::wstring::npos || text.find(L"..") != std::wstring::npos)
            throw DUConsistencyError(L"DU id cannot name a folder of the output package: " + text);
    }
    // The ids are collected even when nothing is copied, so a reporting run returns the same set
    // as a real one. With nothing recorded the answer is an empty set, not an exception.
    auto copied = std::make_shared<std::set<ResolvedID>>();
    if (recorded.empty()) {
        logError(L"No DUs were calculated for copying.");
        return copied;
    }
    logInfo(L"Copying DUs.  This may take a while...");
    // A null patch set selects the layout with "langs" folders; any patch set, even an empty one,
    // puts all DUs into the root "dunit" folder.
    const bool languageAware = patchDUs == nullptr;
    // The step is the single-precision 0.05, a little above the decimal, as the progress lines
    // have always been computed: twenty DUs print 5 to 95, never 100.
    const double step = static_cast<double>(0.05f);
    const double total = static_cast<double>(recorded.size());
    std::size_t count = 0;
    unsigned printed = 0;
    // One copier must live through the whole loop, since it remembers the listing of each target
    // folder.
    DUFolderCopier copier;
    for (const auto& [id, folder] : recorded) {
        copied->insert(id);
        if (copy) copyDU(copier, folder, outputFolder, id, languageAware);
        else copyDU(folder, outputFolder, id, false, languageAware);
        ++count;
        // A loop, because with few DUs one copy passes several marks: with three DUs the marks lie
        // about 0.15 apart, so the first copy prints 5 to 30 and the last ends at 95.
        while (static_cast<double>(count) > (printed + 1) * step * total) {
            ++printed;
            logInfo(std::to_wstring(printed * 5) + L"% copied");
        }
    }
    logInfo(L"Done copying DUs.");
    return copied;
}

// Each DU takes the first kind of change that matches: plain rename, ARP transform, shortcut
// transforms, or only an update of the ids in its seed. A failure does not stop the remaining DUs;
// it makes the final answer false.
bool ApplyDURenames(const std::set<ResolvedID>& copiedDUs, const std::wstring& outputFolder,
                    const DURenameData& renameData, bool languageAware) {
    bool allRenamed = true;
    for (const auto& du : copiedDUs) {
        const RefID ref = du.GetRefID();
        // Rename data names DUs without an object model, so one entry serves all object models of
        // a DU; the new id takes over the model of the copied one.
        const auto newIdOf = [&du](const RefID& target) { return ResolvedID(target, du.ObjectModel()); };

        std::shared_ptr<OemParser::RenameDUData> rename;
        // The first matching entry wins; later ones for the same source are ignored.
        if (renameData.renames)
            for (const auto& candidate : *renameData.renames)
                if (!rename && candidate->sourceId == ref) rename = candidate;
        if (rename) {
            // The call stands left of && on purpose of order: it runs even after an earlier
            // failure. Results true, false, true mean three calls and a false answer.
            allRenamed = renameDUAndUpdateSeed(renameData.renameTransform, outputFolder, du, newIdOf(rename->targetId),
                                               false, languageAware) && allRenamed;
            continue;
        }

        bool arpApplied = false;
        if (renameData.arpTransforms)
            for (const auto& transform : *renameData.arpTransforms) {
                if (!(transform->getSourceId() == ref)) continue;
                // Set whatever the result, so a failed ARP change does not fall through to the
                // shortcut or seed step.
                arpApplied = true;
                allRenamed = renameDUAndUpdateARP(transform, outputFolder, du, newIdOf(transform->getTargetId()),
                                                  languageAware) && allRenamed;
            }
        if (arpApplied) continue;

        auto shortcuts = std::make_shared<std::vector<std::shared_ptr<OemParser::RenameDUAndUpdateShortcutTransform>>>();
        if (renameData.shortcutTransforms)
            for (const auto& transform : *renameData.shortcutTransforms)
                if (transform->getSourceId() == ref) shortcuts->push_back(transform);
        if (!shortcuts->empty()) {
            // All matching transforms go into one call, and the new id is taken from the first of
            // them.
            allRenamed = renameDUAndUpdateShortcuts(shortcuts, outputFolder, du, newIdOf(shortcuts->front()->getTargetId()),
                                                    languageAware) && allRenamed;
            continue;
        }

        // A DU that keeps its own id may still refer to renamed ones, so its seed is rewritten in
        // place. A missing seed gives an error line but leaves the result unchanged.
        const std::wstring seed = getDUFolderPath(outputFolder, du, languageAware) + L"seed.xml";
        if (!PocoWrapper::File(seed).exists()) {
            logError(L"No seed.xml found for renaming: " + seed);
            continue;
        }
        logTrace(L"Renaming seed.xml DU ids in: " + seed);
        // Without renames the transform changes nothing and the seed would only be read.
        if (renameData.renames && !renameData.renames->empty())
            allRenamed = OemParser::applyTransforms(renameData.renameTransform, seed, seed) && allRenamed;
    }
    return allRenamed;
}
