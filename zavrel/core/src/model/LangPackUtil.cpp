// LangPackUtil.cpp — DU folders, language-pack ids and language lists.
#include <zavrel/core/model/LangPackUtil.h>

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

namespace LangPackUtil {

// Finds language packs beneath an installer folder, derives their ids and folders, and parses a
// list of selected languages. Both scans combine the plain-code check, the localized id and
// `GetLangPackProductFolder`, which accepts a folder only if it holds the product seed file. One
// scan returns the codes, the other loads the product models. This constant takes the place of a
// language in the ids of the core product.
const wchar_t* const CoreProductTypeName = L"core";

namespace {

// The entry names of a folder; empty when it is no folder or cannot be listed.
std::vector<std::wstring> ListFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    try {
        PocoWrapper::File(folder).list(names);
    } catch (const std::exception&) {
        // Drops names gathered before the failure, so callers see either a full listing or none.
        names.clear();
    }
    return names;
}

}  // namespace

ResolvedID GetCoreID(const ResolvedID& id) {
    // Only the language part is replaced; core id, version and object model carry over.
    // `GetLocalizedID` does the same with a real language code.
    return ResolvedID(id.CoreID(), id.Version(), CoreProductTypeName, id.ObjectModel());
}

std::shared_ptr<std::vector<std::wstring>> GetLangPacksInInstaller(const std::wstring& productBasePath,
                                                                   const ResolvedID& coreProductId) {
    INSTALL_ASSERT(!productBasePath.empty());
    auto result = std::make_shared<std::vector<std::wstring>>();
    const std::wstring langs = PathUtil::JoinPath(productBasePath, InstallerConstants::LangsFolder);
    if (!PocoWrapper::File(langs).isDirectory()) {
        InstallLog::Info(L"LangPackUtil: No lang packs in current installer");
        return result;
    }
    for (const auto& name : ListFolder(langs)) {
        // The name is appended directly, so `langs` must already end in a separator.
        const std::wstring entry = PathUtil::AddTrailingBackslash(langs + name);
        // The code becomes part of DU ids and folder names: a name that reads as a path is no pack.
        if (IsPlainLanguageCode(name) && !GetLangPackProductFolder(entry, GetLocalizedID(coreProductId, name)).empty()) {
            result->push_back(name);
            InstallLog::Info(L"Langpack " + entry + L" found.");
        } else {
            // A rejected entry is logged and the scan continues, so one stray folder does not hide
            // the other packs.
            InstallLog::Error(entry + L" looks not like a lang pack folder.");
        }
    }
    // Covers a languages folder that exists but holds no valid pack; a folder that is absent
    // returned earlier.
    if (result->empty()) InstallLog::Info(L"LangPackUtil: No lang packs in current installer");
    return result;
}

// Accepts folders by the same test as `GetLangPacksInInstaller` but skips the others without
// logging.
std::vector<std::shared_ptr<InstallModel::IProduct>> GetLangPackProductsInInstaller(
    const std::wstring& productBasePath, const ResolvedID& coreProductId,
    const std::shared_ptr<IInstallModelManager>& modelManager) {
    std::vector<std::shared_ptr<InstallModel::IProduct>> products;
    const std::wstring langs = PathUtil::JoinPath(productBasePath, InstallerConstants::LangsFolder);
    if (!PocoWrapper::File(langs).isDirectory()) return products;
    for (const auto& name : ListFolder(langs)) {
        if (!IsPlainLanguageCode(name)) continue;
        const std::wstring folder =
            GetLangPackProductFolder(PathUtil::AddTrailingBackslash(langs + name), GetLocalizedID(coreProductId, name));
        if (folder.empty()) continue;
        // A pack whose model comes back null is left out, so this list can be shorter than the
        // list of codes.
        if (auto product = modelManager->GetProductModel(folder)) products.push_back(std::move(product));
    }
    return products;
}

bool IsPlainLanguageCode(const std::wstring& code) {
    if (code.empty()) return false;
    for (const wchar_t c : code) {
        // Compares against ASCII ranges, so the result does not depend on the locale. "pt-BR"
        // passes, while "..\de" fails at its first dot.
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'-' || c == L'_';
        if (!plain) return false;
    }
    return true;
}

// For "de; fr" the split gives "de", an empty piece between the semicolon and the space, and "fr";
// the result is [de, fr]. Order and duplicates are kept, and nothing is compared with the packs on
// disk.
std::shared_ptr<std::vector<std::wstring>> ParseSelectedLangPacks(const std::wstring& value) {
    std::vector<std::wstring> parts;
    SplitByAnyOf(parts, value, L";, \t");
    auto result = std::make_shared<std::vector<std::wstring>>();
    for (const auto& part : parts) {
        if (part.empty()) continue;
        // Codes become DU ids, manifest rows and folder names.
        if (!IsPlainLanguageCode(part)) {
            InstallLog::Error(L"LangPackUtil: Skipping a selected language pack that is not a plain language code: " + part);
            continue;
        }
        result->push_back(part);
    }
    return result;
}

ResolvedID GetLocalizedID(const ResolvedID& id, const std::wstring& locale) {
    return ResolvedID(id.CoreID(), id.Version(), locale, id.ObjectModel());
}

bool HasInstallCache(const std::wstring& path) {
    return PocoWrapper::File(PathUtil::AddTrailingBackslash(path) + InstallerConstants::InstallCacheFolder).isDirectory();
}

std::wstring GetDUFolderRoot(const std::wstring& languagePack, const std::wstring& path) {
    const std::wstring root = PathUtil::AddTrailingBackslash(path);
    // The install cache takes precedence: when it exists, the language pack has no influence on
    // the result.
    if (HasInstallCache(path)) return root + InstallerConstants::InstallCacheFolder;
    if (languagePack.empty()) return root + InstallerConstants::DUUnitFolder;
    // The language folder sits between the languages folder and the DU folder, matching the layout
    // the scans look for.
    return root + InstallerConstants::LangsFolder + languagePack + L"\\" + InstallerConstants::DUUnitFolder;
}

std::wstring GetLangPackProductFolder(const std::wstring& base, const ResolvedID& id) {
    const std::wstring folder = base + L"\\" + InstallerConstants::DUUnitFolder + id.w_str() + L"\\";
    // An empty result means that there is no product seed file; otherwise the returned folder ends
    // in a backslash, ready for a file name.
    return PocoWrapper::File(folder + InstallerConstants::ProductSeedFileName).isFile() ? folder : std::wstring();
}

bool IsCoreLocale(const std::shared_ptr<InstallModel::IProduct>& product) {
    // The literal must stay equal to `CoreProductTypeName`, which `GetCoreID` writes into ids. A
    // null product is not core.
    return product != nullptr && product->getType() == L"core";
}

// Appends to `pieces` without clearing it. Adjacent or leading delimiters produce empty pieces,
// which callers have to filter: ";a" gives an empty piece and "a".
void SplitByAnyOf(std::vector<std::wstring>& pieces, const std::wstring& text, const std::wstring& delimiters) {
    std::wstring::size_type start = 0;
    for (std::wstring::size_type i = 0; i < text.size(); ++i) {
        if (IsAnyOf(text[i], delimiters)) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Adds the rest after the last delimiter. A text that ends in a delimiter gets no empty last
    // piece, so "a;" gives just "a".
    if (start < text.size()) pieces.push_back(text.substr(start));
}

bool IsAnyOf(wchar_t character, const std::wstring& delimiters) { return delimiters.find(character) != std::wstring::npos; }

}  // namespace LangPackUtil
