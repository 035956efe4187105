// InstallModelManager.cpp — the run's product and DU models, read once per folder.
#include <zavrel/core/seed/InstallModelManager.h>

#include <zavrel/core/seed/DUSeedParser.h>
#include <zavrel/core/seed/ProductSeedParser.h>
#include <zavrel/core/seed/SeedExceptions.h>
#include "seed/DUSeedReaders.h"
#include "seed/ListedFile.h"
#include "seed/SeedArena.h"
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/Path.h>

#include <platform/HostPath.h>

#include <filesystem>

namespace {

/// The folder as an absolute directory path ("C:\pkg\du\"), so that spellings with and without
/// a trailing backslash, and relative ones, share one entry. Throws POCO's
/// PathSyntaxException for a text that is not a path.
std::wstring folderKey(const std::wstring& folder) {
    PocoWrapper::Path path;
    path.parseDirectory(folder);
    path.makeAbsolute();
    return path.toString();
}

/// The host folder of a folder key; empty when the platform cannot map it.
std::filesystem::path hostFolderOf(const std::wstring& key) {
    try {
        return platform::toHostPath(key);
    } catch (...) {
        return {};  // read by its files' Windows paths, which answer for themselves
    }
}

}  // namespace

InstallModelManager::InstallModelManager() : storage_(std::make_unique<seedreader::SeedStorage>()) {}

InstallModelManager::~InstallModelManager() = default;

std::shared_ptr<InstallModel::IDeploymentUnit> InstallModelManager::GetDUModel(const std::wstring& folder,
                                                                               bool skipAssemblyList) {
    const std::wstring key = folderKey(folder);
    if (const auto kept = duModels_.find(key); kept != duModels_.end()) return kept->second;
    if (auto model = takeAdopted(key, skipAssemblyList)) {
        duModels_[key] = model;
        if (skipAssemblyList) withoutAssemblyList_.insert(key);
        return model;
    }

    std::shared_ptr<InstallModel::IDeploymentUnit> model;
    const seedreader::SeedArenaScope shared(*storage_);
    try {
        // An empty assembly list path is never read: that is how the list is skipped.
        const std::wstring seedPath = key + InstallerConstants::DUSeedFileName;
        const std::wstring assemblyListPath =
            skipAssemblyList ? std::wstring() : key + InstallerConstants::AssemblyListFileName;
        // The folder is listed once and its files read through it, as the package loader reads
        // them; a folder that cannot be listed that way is read by its files' Windows paths.
        FolderListing listing;
        if (const std::filesystem::path host = hostFolderOf(key); !host.empty()) ListHostFolder(host, listing);
        model = listing.complete ? ::GetListedDUModel(seedPath, ListedFileNamed(listing, InstallerConstants::DUSeedFileName),
                                                      assemblyListPath,
                                                      ListedFileNamed(listing, InstallerConstants::AssemblyListFileName), false)
                                 : ::GetDUModel(seedPath, assemblyListPath, false);
    } catch (const DamagedSeedException&) {
        throw;  // a damaged package ends the run; it is no folder without a DU
    } catch (...) {
        model = nullptr;
    }
    keepDUModel(key, model);
    if (skipAssemblyList) withoutAssemblyList_.insert(key);
    return model;
}

std::shared_ptr<InstallModel::IDeploymentUnit> InstallModelManager::GetListedDUModel(const std::wstring& folder,
                                                                                     const ListedFile& seed,
                                                                                     const ListedFile& assemblyList) {
    const std::wstring key = folderKey(folder);
    if (const auto kept = duModels_.find(key); kept != duModels_.end()) return kept->second;
    if (auto model = takeAdopted(key, false)) {
        duModels_[key] = model;
        return model;
    }

    std::shared_ptr<InstallModel::IDeploymentUnit> model;
    const seedreader::SeedArenaScope shared(*storage_);
    try {
        model = ::GetListedDUModel(key + InstallerConstants::DUSeedFileName, seed,
                                   key + InstallerConstants::AssemblyListFileName, assemblyList, false);
    } catch (const DamagedSeedException&) {
        throw;  // as in GetDUModel
    } catch (...) {
        model = nullptr;
    }
    keepDUModel(key, model);
    return model;
}

void InstallModelManager::keepDUModel(const std::wstring& key, const std::shared_ptr<InstallModel::IDeploymentUnit>& model) {
    // A product's own folder stands for its product DU in install states but holds a product
    // seed, no DU seed: asked for as a DU it has no DU model, which is no parse error.
    if (!model) {
        if (!PocoWrapper::File(key + InstallerConstants::DUSeedFileName).exists() &&
            PocoWrapper::File(key + InstallerConstants::ProductSeedFileName).isFile())
            InstallLog::Debug(L"No DU model in a product folder: " + key);
        else
            InstallLog::Error(L"Error when parsing model from folder: " + key);
    }
    duModels_[key] = model;
}

void InstallModelManager::AdoptCopiedDUFolder(const std::wstring& source, const std::wstring& copy) {
    std::wstring sourceKey, copyKey;
    try {
        sourceKey = folderKey(source);
        copyKey = folderKey(copy);
    } catch (...) {
        return;  // a text that is no path: the copy is read when asked for
    }
    const auto read = duModels_.find(sourceKey);
    if (read == duModels_.end() || !read->second || duModels_.count(copyKey) != 0) return;
    adopted_[copyKey] = {read->second, withoutAssemblyList_.count(sourceKey) != 0};
}

std::shared_ptr<InstallModel::IDeploymentUnit> InstallModelManager::takeAdopted(const std::wstring& key,
                                                                                bool skipAssemblyList) {
    const auto adopted = adopted_.find(key);
    if (adopted == adopted_.end()) return nullptr;
    auto [model, readWithout] = adopted->second;
    adopted_.erase(adopted);
    return readWithout == skipAssemblyList ? model : nullptr;
}

std::shared_ptr<InstallModel::IProduct> InstallModelManager::GetProductModel(const std::wstring& folder) {
    const std::wstring key = folderKey(folder);
    if (const auto kept = productModels_.find(key); kept != productModels_.end()) return kept->second;

    std::shared_ptr<InstallModel::IProduct> model;
    const seedreader::SeedArenaScope shared(*storage_);
    try {
        model = ::GetProductModel(key + InstallerConstants::ProductSeedFileName);
    } catch (const DUSchemaVersionException&) {
        InstallLog::Error(L"DU Schema Version Exception ! ");
        InstallLog::Error(L"  Fatal error with product seed file.");
    } catch (const InvalidVersionException&) {
        InstallLog::Error(L"DU Invalid Version Exception ! ");
        InstallLog::Error(L"  Fatal error with product seed file.");
    }
    productModels_[key] = model;
    return model;
}

void InstallModelManager::ForgetFolder(const std::wstring& folder) {
    const std::wstring key = folderKey(folder);
    withoutAssemblyList_.erase(key);
    adopted_.erase(key);
    if (duModels_.erase(key) != 0) InstallLog::Info(L"InstallModelManager: erased du folder mapping for " + folder);
    if (productModels_.erase(key) != 0) {
        InstallLog::Info(L"InstallModelManager: erased product folder mapping for " + folder);
    }
}
