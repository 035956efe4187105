// LangPackUtil.cpp — DU folders, language-pack ids and language lists.
#include <zavrel/core/model/LangPackUtil.h>

#include <zavrel/core/util/PathUtil.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallerConstants.h>

namespace LangPackUtil {

ResolvedID GetLocalizedID(const ResolvedID& id, const std::wstring& locale) {
    return ResolvedID(id.CoreID(), id.Version(), locale, id.ObjectModel());
}

bool HasInstallCache(const std::wstring& path) {
    return PocoWrapper::File(PathUtil::AddTrailingBackslash(path) + InstallerConstants::InstallCacheFolder).isDirectory();
}

std::wstring GetDUFolderRoot(const std::wstring& languagePack, const std::wstring& path) {
    const std::wstring root = PathUtil::AddTrailingBackslash(path);
    if (HasInstallCache(path)) return root + InstallerConstants::InstallCacheFolder;
    if (languagePack.empty()) return root + InstallerConstants::DUUnitFolder;
    return root + InstallerConstants::LangsFolder + languagePack + L"\\" + InstallerConstants::DUUnitFolder;
}

std::wstring GetLangPackProductFolder(const std::wstring& base, const ResolvedID& id) {
    const std::wstring folder = base + L"\\" + InstallerConstants::DUUnitFolder + id.w_str() + L"\\";
    return PocoWrapper::File(folder + InstallerConstants::ProductSeedFileName).isFile() ? folder : std::wstring();
}

bool IsCoreLocale(const std::shared_ptr<InstallModel::IProduct>& product) {
    return product != nullptr && product->getType() == L"core";
}

void SplitByAnyOf(std::vector<std::wstring>& pieces, const std::wstring& text, const std::wstring& delimiters) {
    std::wstring::size_type start = 0;
    for (std::wstring::size_type i = 0; i < text.size(); ++i) {
        if (IsAnyOf(text[i], delimiters)) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
}

bool IsAnyOf(wchar_t character, const std::wstring& delimiters) { return delimiters.find(character) != std::wstring::npos; }

}  // namespace LangPackUtil
