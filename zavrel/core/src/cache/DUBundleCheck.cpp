// DUBundleCheck.cpp — the check, before a transaction runs, that every DU about to be
// installed still has its bundle files, with missing ones restored from the install media.
#include "cache/DUBundles.h"
#include "cache/InstallCacheImpl.h"

#include <zavrel/core/model/DUID.h>
#include <zavrel/core/util/FolderNames.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/core/util/ScopedTimer.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>

#include <Poco/Exception.h>

#include <vector>

namespace {

// A directory that carries the bundle's name does not count as the bundle.
bool isFile(const std::wstring& path) {
    const PocoWrapper::File file(path);
    return file.exists() && !file.isDirectory();
}

// The folders of the install media that may hold the DU: "dunit\<id>\", and for a language
// pack also "langs\<locale>\dunit\<id>\".
std::vector<std::wstring> mediaFolders(const std::wstring& packageFolder, const RevisionedID& du) {
    std::vector<std::wstring> folders;
    const std::wstring id = du.GetResolvedID().w_str();
    // The id becomes part of a path, so it must be a single folder name; otherwise no media folder
    // is offered and nothing can be restored. The locale below is held to the same rule, but
    // failing it drops only the language pack folder.
    if (packageFolder.empty() || !FolderNames::IsSingleName(id)) return folders;
    folders.push_back(PathUtil::JoinPath(packageFolder, L"dunit\\" + id + L"\\"));
    const std::wstring locale = du.GetResolvedID().Locale();
    if (locale != L"core" && FolderNames::IsSingleName(locale))
        folders.push_back(PathUtil::JoinPath(packageFolder, L"langs\\" + locale + L"\\dunit\\" + id + L"\\"));
    return folders;
}

// Copies one file from the media next to its place first and renames it in, so a failed copy
// never leaves half a bundle under the bundle's name.
bool copyIn(const std::wstring& source, const std::wstring& destination) {
    // The partial file lies in the destination's own folder, so the final step is a rename within
    // one folder and not a second copy.
    const std::wstring partial = destination + L".partial";
    try {
        PocoWrapper::File(source).copyTo(partial);
        PocoWrapper::File(partial).renameTo(destination);
        return true;
    } catch (const Poco::Exception& e) {
        InstallLog::Error(L"Could not copy DU bundle file from the install media: " + source + L" to: " + destination);
        InstallLog::Error(e.displayText());
        // The clean-up has its own handler so that a partial file that cannot be removed adds only
        // a warning, and the caller still gets false for the failed copy.
        try {
            if (PocoWrapper::File(partial).exists()) PocoWrapper::File(partial).remove(false);
        } catch (const Poco::Exception& removeError) {
            InstallLog::Warn(removeError.displayText());
        }
        return false;
    }
}

// Puts a missing bundle (and its cab file, when that is missing too) back from the media
// folder of the same DU revision. True when the bundle file is in place afterwards.
bool restoreFromMedia(const RevisionedID& du, const DUBundles::Bundle& bundle, const std::wstring& packageFolder,
                      IInstallModelManager& modelManager) {
    // The folders are tried in the order mediaFolders lists them, the plain "dunit" one first, and
    // the first that has both the right revision and the bundle file decides the outcome.
    for (const auto& folder : mediaFolders(packageFolder, du)) {
        const auto model = modelManager.GetDUModel(folder, true);
        // A folder on the media may hold another revision of the same DU. Its bundle must not be
        // put into this revision's cache folder, so the revision is read from the parsed model and
        // has to compare equal.
        if (!model || CompareRevisions(model->getId().Revision(), du.Revision()) != 0) continue;
        if (!isFile(folder + bundle.relative)) continue;
        // A failed copy ends the search; a remaining folder is not tried.
        if (!copyIn(folder + bundle.relative, bundle.path)) return false;
        // The cab file is secondary: one already in place is kept, and a failed copy is logged by
        // copyIn but does not change the result, which speaks for the bundle file alone. Resolve
        // names a cab only for the default bundle.
        if (!bundle.cabRelative.empty() && !isFile(bundle.cabPath) && isFile(folder + bundle.cabRelative))
            (void)copyIn(folder + bundle.cabRelative, bundle.cabPath);
        InstallLog::Info(L"Restored DU bundle file from the install media: " + folder + bundle.relative + L" to: " +
                         bundle.path);
        return true;
    }
    return false;
}

void askForMedia(const RevisionedID& du) {
    InstallLog::Error(L"The install media holding " + du.w_str() +
                      L" are needed: make them available to the installer and run it again.");
}

}  // namespace

// Walks the DUs in set order and stops at the first one that cannot be made complete, after
// telling the user which media are needed. True means that nothing blocks the transaction, not
// that every bundle was found: bundles that cannot be resolved to a file in the DU folder, and
// missing ones of a DU without a product code, are logged and passed over.
bool InstallCache::CheckForMissingDUBundles(const std::shared_ptr<std::set<RevisionedID>>& dus,
                                            const std::shared_ptr<IProcessedInstallState>& state,
                                            const std::shared_ptr<IInstallModelManager>& modelManager,
                                            const std::wstring& packageFolder) {
    if (!dus || dus->empty()) return true;
    InstallLog::Info("Checking install DUs for DU bundles.");
    // Logs the elapsed time on every way out from here, the early failures included.
    ScopedTimer timer(L"DU bundle checking");
    for (const auto& id : *dus) {
        const std::wstring folder = state->GetDUFolder(id);
        if (folder.empty()) {
            InstallLog::Error(L"Couldn't get DU folder for target DU: " + id.w_str());
            askForMedia(id);
            return false;
        }
        const auto du = modelManager->GetDUModel(folder, false);
        if (!du) {
            InstallLog::Error(L"No deployment unit could be parsed from cache folder: " + folder);
            askForMedia(id);
            return false;
        }
        // A DU whose install sequence has no such action gives an empty list and passes without
        // any file test.
        for (const auto& action : DUBundles::FindActions(*du, true, L"InstallDUBundle")) {
            const auto bundle = DUBundles::Resolve(*action, folder);
            if (bundle.kind == DUBundles::Bundle::Kind::OtherProperty) {
                InstallLog::Info(L"Multiple properties found, but can't use property resolver while checking DU bundles.  "
                                 L"Skipping checking for: " + bundle.text);
                // The path depends on a property whose value is not known here, so the bundle's
                // presence can be neither confirmed nor denied.
                continue;
            }
            if (bundle.kind == DUBundles::Bundle::Kind::LeavesFolder) {
                InstallLog::Error(L"DU bundle does not name a file inside its DU folder; not checked: " + bundle.text +
                                  L" (" + folder + L")");
                continue;
            }
            // The order matters: the media are searched only when the cached file is missing, and
            // a successful restore counts as present.
            if (isFile(bundle.path) || restoreFromMedia(id, bundle, packageFolder, *modelManager)) continue;
            InstallLog::Error(L"Missing DU bundle file: " + bundle.path);
            // A missing bundle stops the check only when the DU's uninstall sequence names a
            // product code. Without one the loss is logged and the loop goes on to the next
            // action.
            if (DUBundles::UninstallNamesProductCode(*du)) {
                InstallLog::Error("This should only happen if there was an error creating this deployment unit, or when "
                                  "the caching policy is not to cache all bundles.");
                InstallLog::Error("(The latter situation cannot currently be handled by the zavrel...)");
                askForMedia(id);
                return false;
            }
            InstallLog::Error(L"InstallDUBundle action detected with empty/missing target argument 'guid'.");
            InstallLog::Error("Skipping assert/check for improperly constructed DU.");
        }
    }
    return true;
}
