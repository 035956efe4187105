// PackageModels.cpp — loading every seed of an install package folder.
//
// Each folder is mapped to its host path once and listed once: the DU folders come from the
// listing of their root, and the files a DU folder is asked for (product seed, DU seed,
// assembly list) are picked from the listing of that folder, with the name the platform's
// path mapping would pick (the exact name, else the first in name order that differs only in
// letter case), and read through the folder held open for the listing (their paths are not
// walked again). A folder that cannot be listed that way, or holds a name outside ASCII (whose
// case-insensitive match the listing does not decide), is asked for by its Windows path.
#include <zavrel/core/seed/PackageModels.h>

#include <zavrel/core/seed/InstallModelManager.h>
#include "seed/DUSeedReaders.h"
#include "seed/ListedFile.h"

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

/// A sub-folder: its name and host path.
struct SubFolder {
    std::wstring name;
    fs::path host;
};

/// The sub-folders of a folder (Windows text with its trailing backslash), in name order; none
/// when it does not exist.
std::vector<SubFolder> subFolders(const std::wstring& folder) {
    std::vector<SubFolder> folders;
    std::error_code ec;
    fs::path host;
    try {
        host = platform::toHostPath(folder);
    } catch (...) {
        host.clear();  // answered below, as before
    }
    if (!host.empty() && fs::is_directory(host, ec)) {
        bool listed = true;
        for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeEc;
            if (it->is_directory(typeEc)) folders.push_back({PocoWrapper::toWide(it->path().filename().string()), it->path()});
        }
        if (ec) listed = false;
        if (listed) {
            std::sort(folders.begin(), folders.end(), [](const SubFolder& a, const SubFolder& b) { return a.name < b.name; });
            return folders;
        }
        folders.clear();
    }
    // The listing failed: the file wrapper's guarded queries answer (and log) as before.
    const PocoWrapper::File directory(folder);
    if (!directory.isDirectory()) return folders;
    std::vector<std::wstring> entries;
    if (!directory.list(entries)) return folders;
    for (const auto& name : entries) {
        const PocoWrapper::File sub(folder + name);
        if (sub.isDirectory()) folders.push_back({name, fs::path()});
    }
    std::sort(folders.begin(), folders.end(), [](const SubFolder& a, const SubFolder& b) { return a.name < b.name; });
    return folders;
}

}  // namespace

namespace {

void loadDURoot(IInstallModelManager& manager, const std::wstring& duRoot, PackageModels& models) {
    auto* ours = dynamic_cast<InstallModelManager*>(&manager);
    for (const auto& sub : subFolders(duRoot)) {
        const std::wstring folder = duRoot + sub.name + L"\\";
        FolderListing listing;
        if (!sub.host.empty()) ListHostFolder(sub.host, listing);
        bool productSeed = false;
        if (listing.complete) {
            productSeed = ListsRegularFile(listing, InstallerConstants::ProductSeedFileName);
        } else {
            productSeed = PocoWrapper::File(folder + InstallerConstants::ProductSeedFileName).isFile();
        }
        if (productSeed) {
            if (auto product = manager.GetProductModel(folder)) models.products.push_back({folder, product});
            continue;
        }
        const auto du = (ours != nullptr && listing.complete)
                            ? ours->GetListedDUModel(folder, ListedFileNamed(listing, InstallerConstants::DUSeedFileName),
                                                     ListedFileNamed(listing, InstallerConstants::AssemblyListFileName))
                            : manager.GetDUModel(folder, false);
        if (!du) {
            models.unreadableFolders.push_back(folder);
            continue;
        }
        models.duIndex->addDU(du);
        models.duIndex->setDURootFolder(du->getId(), folder);
    }
}

}  // namespace

PackageModels LoadPackageModels(IInstallModelManager& manager, const std::wstring& packageFolder) {
    PackageModels models;
    const std::wstring package = PathUtil::AddTrailingBackslash(packageFolder);
    loadDURoot(manager, package + InstallerConstants::DUUnitFolder, models);
    const std::wstring langs = package + InstallerConstants::LangsFolder;
    for (const auto& language : subFolders(langs)) {
        loadDURoot(manager, langs + language.name + L"\\" + InstallerConstants::DUUnitFolder, models);
    }
    return models;
}
