// LanguageFileUtil.h — file-level edits of the output package from an OEM delta: the UI text
// files of languages the OEM product does not keep, and the collaterals and resources folders
// replaced by folders the description names.
//
// Folders (below the output root, backslash-joined):
//   collaterals  Collaterals
//   resources    dunit\<product id>\setup.ui.framework\resources
//   UI texts     dunit\<product id>\setup.ui.framework\uitext\<group>\lang_<code>.uitext.xml
// The collateral and resource operations take an apply flag: without it (action "validate")
// they check what they can and change nothing.
//
// Error contract: nothing throws; a failed file operation prints the path, then the failure's
// text, and makes the answer false.
#pragma once

#include <zavrel/tools/oemparser/OemDelta.h>

#include <zavrel/core/model/ResolvedID.h>

#include <optional>
#include <set>
#include <string>

/// The language code of a UI text file name (dot-separated pieces, trimmed, empty ones
/// dropped, ending in "lang_<code>", "uitext", "xml"); none for any other name.
std::optional<std::wstring> uiTextLanguageCode(const std::wstring& fileName);

/// True when the name is a UI text file of a kept language (codes compared without regard to
/// case); an invalid name is an error line and false.
bool isWantedLanguageFile(const std::set<std::wstring>& keptCodes, const std::wstring& fileName);

/// Removes the UI text files of languages not kept from every group folder of the product's UI
/// text folder. Files that are no UI text files are reported and kept. False when a removal failed.
bool removeUnwantedLanguageFiles(const ResolvedID& productId, const std::wstring& outputRoot,
                                 const std::set<std::wstring>& keptCodes);

bool cleanCollaterals(const std::wstring& outputRoot, bool apply);
bool updateCollaterals(const std::wstring& sourceFolder, const std::wstring& outputRoot, bool apply);

std::wstring getResourcesFolderPath(const ResolvedID& productId, const std::wstring& outputRoot);
/// Removes the product's resources folder; in a patch package also the full OEM product's when
/// its DU is in the output and its delta asks for the clean. False when a removal failed.
bool cleanResources(const ResolvedID& productId, const std::wstring& outputRoot, bool apply, bool patchPackage,
                    const OemParser::OemDeltaPtr& productDelta);
bool updateResources(const std::wstring& sourceFolder, const std::wstring& outputRoot, const ResolvedID& productId,
                     bool apply, bool patchPackage, const OemParser::OemDeltaPtr& productDelta);
