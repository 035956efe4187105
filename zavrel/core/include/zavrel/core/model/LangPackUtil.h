// LangPackUtil.h — finding DU folders in an install package or install root, the DU ids of
// language packs, and splitting lists of language codes. Holds no state.
#pragma once

#include <zavrel/core/model/IInstallModelManager.h>
#include <zavrel/core/model/IProduct.h>
#include <zavrel/core/model/ResolvedID.h>

#include <memory>
#include <string>
#include <vector>

namespace LangPackUtil {

/// The locale of language-neutral DUs and products.
extern const wchar_t* const CoreProductTypeName;

/// The id with the same core id, version and object model and the locale "core".
ResolvedID GetCoreID(const ResolvedID& id);

/// The language codes of the package's language packs: the folders under
/// "<productBasePath>\langs\" that hold the localized product seed of `coreProductId`.
/// Rejected entries are logged at Error level; no langs folder gives an empty list.
std::shared_ptr<std::vector<std::wstring>> GetLangPacksInInstaller(const std::wstring& productBasePath,
                                                                   const ResolvedID& coreProductId);

/// The product models of the package's language packs, in listing order; logs nothing.
std::vector<std::shared_ptr<InstallModel::IProduct>> GetLangPackProductsInInstaller(
    const std::wstring& productBasePath, const ResolvedID& coreProductId,
    const std::shared_ptr<IInstallModelManager>& modelManager);

/// True for a language code that may become part of a DU id, a row and a folder name:
/// not empty, only ASCII letters, digits, '-' and '_'.
bool IsPlainLanguageCode(const std::wstring& code);

/// The language codes of a selection value, split at ';', ',', blank and tab, empty parts
/// dropped, order and repeats kept. A code that is not plain is logged at Error level and
/// skipped.
std::shared_ptr<std::vector<std::wstring>> ParseSelectedLangPacks(const std::wstring& value);

/// The id with the same core id, version and object model and the given locale.
ResolvedID GetLocalizedID(const ResolvedID& id, const std::wstring& locale);

/// True when `path`\InstallData\InstallCache\ is an existing folder.
bool HasInstallCache(const std::wstring& path);

/// The folder under which DU folders lie, with a trailing backslash: the install cache folder
/// when `path` has one (whatever the language pack); else "<path>\langs\<languagePack>\dunit\"
/// for a language pack and "<path>\dunit\" without one.
std::wstring GetDUFolderRoot(const std::wstring& languagePack, const std::wstring& path);

/// "<base>\dunit\<id>\" when that folder holds the file "product.seed.xml", else "".
std::wstring GetLangPackProductFolder(const std::wstring& base, const ResolvedID& id);

/// True when the product is present and its type is "core".
bool IsCoreLocale(const std::shared_ptr<InstallModel::IProduct>& product);

/// Appends to `pieces` the parts of `text` between characters of `delimiters`. Empty parts
/// between two delimiters are kept; the part after the last delimiter only when not empty, so
/// a text ending in a delimiter adds no trailing empty piece and an empty text adds nothing.
void SplitByAnyOf(std::vector<std::wstring>& pieces, const std::wstring& text, const std::wstring& delimiters);

/// True when `character` occurs in `delimiters`.
bool IsAnyOf(wchar_t character, const std::wstring& delimiters);

}  // namespace LangPackUtil
