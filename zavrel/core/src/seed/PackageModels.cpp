// PackageModels.cpp — loading every seed of an install package folder.
//
// Each folder is mapped to its host path once and listed once: the DU folders come from the
// listing of their root, and the files a DU folder is asked for (product seed, DU seed,
// assembly list) are picked from the listing of that folder, with the name the platform's
// path mapping would pick (the exact name, else the first in name order that differs only in
// letter case). A folder that cannot be listed that way, or holds a name outside ASCII (whose
// case-insensitive match the listing does not decide), is asked for by its Windows path.
#include <zavrel/core/seed/PackageModels.h>

#include <zavrel/core/seed/InstallModelManager.h>
#include "seed/DUSeedReaders.h"

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallerConstants.h>
#include <zavrel/shared/StringConversion.h>

#include <platform/HostPath.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace fs = std::filesystem;

namespace {

/// The entries of one host folder; `complete` is false when the folder could not be listed or
/// a name is outside ASCII.
struct Listing {
    bool complete = false;
    std::vector<fs::directory_entry> entries;
};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

Listing listHost(const fs::path& host) {
    Listing listing;
    std::error_code ec;
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isAscii(it->path().filename().native())) return {};
        listing.entries.push_back(*it);
    }
    if (ec) return {};
    listing.complete = true;
    return listing;
}

/// The entry the path mapping takes for `name`: the exact name, else the first in name order
/// that equals it regardless of letter case; null when there is none.
const fs::directory_entry* entryNamed(const Listing& listing, std::string_view name) {
    const fs::directory_entry* match = nullptr;
    std::string matchName;
    for (const auto& entry : listing.entries) {
        std::string candidate = entry.path().filename().native();
        if (candidate == name) return &entry;
        if (equalsIgnoringCase(candidate, name) && (match == nullptr || candidate < matchName)) {
            match = &entry;
            matchName = std::move(candidate);
        }
    }
    return match;
}

/// A file of a listed folder, present when its entry exists (a link to nothing does not).
ListedFile listedFile(const Listing& listing, const std::wstring& name) {
    ListedFile file;
    file.listed = true;
    std::error_code ec;
    const fs::directory_entry* entry = entryNamed(listing, PocoWrapper::toNarrow(name));
    if (entry != nullptr && entry->exists(ec)) file.host = entry->path();
    return file;
}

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
        const Listing listing = sub.host.empty() ? Listing{} : listHost(sub.host);
        bool productSeed = false;
        if (listing.complete) {
            std::error_code ec;
            const fs::directory_entry* entry = entryNamed(listing, PocoWrapper::toNarrow(InstallerConstants::ProductSeedFileName));
            productSeed = entry != nullptr && entry->is_regular_file(ec);
        } else {
            productSeed = PocoWrapper::File(folder + InstallerConstants::ProductSeedFileName).isFile();
        }
        if (productSeed) {
            if (auto product = manager.GetProductModel(folder)) models.products.push_back({folder, product});
            continue;
        }
        const auto du = (ours != nullptr && listing.complete)
                            ? ours->GetListedDUModel(folder, listedFile(listing, InstallerConstants::DUSeedFileName),
                                                     listedFile(listing, InstallerConstants::AssemblyListFileName))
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
