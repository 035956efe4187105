// PackageModels.cpp — loading every seed of an install package folder.
#include <zavrel/core/seed/PackageModels.h>

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallerConstants.h>

#include <algorithm>

namespace {

/// The sub-folder names of a folder, in name order; none when it does not exist.
std::vector<std::wstring> subFolders(const std::wstring& folder) {
    std::vector<std::wstring> names;
    const PocoWrapper::File directory(folder);
    if (!directory.isDirectory()) return names;
    std::vector<std::wstring> entries;
    if (!directory.list(entries)) return names;
    for (const auto& name : entries) {
        if (PocoWrapper::File(folder + name).isDirectory()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void loadDURoot(IInstallModelManager& manager, const std::wstring& duRoot, PackageModels& models) {
    for (const auto& name : subFolders(duRoot)) {
        const std::wstring folder = duRoot + name + L"\\";
        if (PocoWrapper::File(folder + InstallerConstants::ProductSeedFileName).isFile()) {
            if (auto product = manager.GetProductModel(folder)) models.products.push_back({folder, product});
            continue;
        }
        const auto du = manager.GetDUModel(folder, false);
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
        loadDURoot(manager, langs + language + L"\\" + InstallerConstants::DUUnitFolder, models);
    }
    return models;
}
