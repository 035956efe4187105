// InstalledLangPacks.h — the installed language packs of a product, read from an install state
// or from the manifest and install cache of an install root. The functions belong with the
// package-side ones of LangPackUtil (zavrel/core/model/LangPackUtil.h); they live here because
// they read install states and the manifest.
#pragma once

#include <zavrel/manifest/IInstallState.h>

#include <memory>
#include <string>
#include <vector>

namespace LangPackUtil {

/// The locales of the enabled install entries whose product DU is `coreIeId` (same core id,
/// version and object model) in a locale other than "core", in entry order.
std::shared_ptr<std::vector<std::wstring>> GetInstalledLangPacksFromState(const std::shared_ptr<IInstallState>& state,
                                                                          const std::wstring& coreIeId);

/// The locales the manifest of `installDir` lists whose localized product DU folder exists in
/// the install cache. An install root without a manifest has none (logged at Info level, no
/// file made); a manifest that exists but cannot be opened is logged and thrown as
/// InstallException.
std::shared_ptr<std::vector<std::wstring>> GetInstalledLangPacksFromManifest(const std::wstring& installDir,
                                                                             const std::wstring& coreIeId);

}  // namespace LangPackUtil
