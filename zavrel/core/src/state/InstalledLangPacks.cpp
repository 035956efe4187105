// InstalledLangPacks.cpp — installed language packs from install states and manifests.
#include <zavrel/core/state/InstalledLangPacks.h>

#include <zavrel/core/model/LangPackUtil.h>
#include <zavrel/core/util/PathUtil.h>
#include <zavrel/manifest/SqliteManifest.h>
#include <zavrel/shared/File.h>
#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

namespace LangPackUtil {

// A language pack is recognised as an enabled entry whose product DU agrees with the core id in
// everything compared here except the locale. Two entries with the same locale would list it
// twice.
std::shared_ptr<std::vector<std::wstring>> GetInstalledLangPacksFromState(const std::shared_ptr<IInstallState>& state,
                                                                          const std::wstring& coreIeId) {
    INSTALL_ASSERT(state);
    INSTALL_ASSERT(!coreIeId.empty());
    const ResolvedID core(coreIeId);
    auto result = std::make_shared<std::vector<std::wstring>>();
    const auto entries = state->GetEnabledInstallEntries();
    for (const auto& entry : *entries) {
        const ResolvedID& du = entry.productDU;
        if (du.CoreID() == core.CoreID() && du.ObjectModel() == core.ObjectModel() && du.Version() == core.Version() &&
            du.Locale() != CoreProductTypeName) {
            result->push_back(du.Locale());
        }
    }
    return result;
}

// Works without an install state: the manifest supplies the candidate languages and the install
// cache on disk confirms them.
std::shared_ptr<std::vector<std::wstring>> GetInstalledLangPacksFromManifest(const std::wstring& installDir,
                                                                             const std::wstring& coreIeId) {
    INSTALL_ASSERT(!coreIeId.empty());
    INSTALL_ASSERT(!installDir.empty());
    auto result = std::make_shared<std::vector<std::wstring>>();
    const std::wstring manifestPath = PathUtil::GetManifestPath(installDir);
    // A missing manifest simply means that nothing is installed and gives an empty list. A
    // manifest that exists but cannot be opened throws below, so that the failure is not mistaken
    // for "no languages".
    if (!PocoWrapper::File(manifestPath).isFile()) {
        InstallLog::Info(L"LangPackUtil: No manifest at the install root, so no language packs are installed: " +
                         manifestPath);
        return result;
    }
    const auto manifest = SqliteManifest::GetSqliteManifest(manifestPath, SqliteManifest::ManifestOpenType::OpenExisting, L"");
    if (!manifest) {
        InstallLog::Error(L"LangPackUtil: Could not open the manifest: " + manifestPath);
        throw InstallException(1);
    }
    const ResolvedID core(coreIeId);
    const auto languages = manifest->GetDistinctLanguagesInstalled();
    for (const auto& language : *languages) {
        if (language.name == CoreProductTypeName) continue;
        // The language list is not tied to one product, so the id of this product in that language
        // is built and its cache folder looked for. For core X 1.0 and language "de", "de" is
        // listed only if the folder of X 1.0 "de" exists.
        const ResolvedID localized(core.CoreID(), core.Version(), language.name, core.ObjectModel());
        const std::wstring folder = PathUtil::JoinPath(installDir, InstallerConstants::InstallCacheFolder + localized.w_str());
        if (PocoWrapper::File(folder).isDirectory()) result->push_back(language.name);
    }
    return result;
}

}  // namespace LangPackUtil
