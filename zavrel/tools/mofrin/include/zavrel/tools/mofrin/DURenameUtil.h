// DURenameUtil.h — a DU of the output package renamed: its seed rewritten by a transform, its
// folder moved to the new id, and, for a DU installed as its own Windows Installer product, a
// new product code and new component GUIDs in its "content.msi" that its seed then names.
//
// Error contract: nothing throws to the caller except the folder move of renameDU (the file
// service's exception). Every failure prints an error line and answers false (or a non-zero
// Windows Installer code); the caller fails the run. A database is changed only by a commit
// after every edit succeeded, so a failed re-GUID leaves "content.msi" byte for byte as it was
// and the seed untouched.
#pragma once

#include <zavrel/tools/oemparser/ISeedTransform.h>
#include <zavrel/tools/oemparser/OemDelta.h>

#include <platform/Msi.h>

#include <zavrel/core/model/ResolvedID.h>

#include <cstdint>
#include <memory>
#include <string>

namespace OemParser {
class RenameDUAndUpdateARPTransform;
class RenameDUAndUpdateShortcutTransform;
}  // namespace OemParser

/// Applies the transform to the DU's seed in place, re-GUIDs the DU when asked, then moves its
/// folder to the new id. False when the seed is missing or a step failed (nothing after it runs).
bool renameDUAndUpdateSeed(const std::shared_ptr<OemParser::ISeedTransform>& transform, const std::wstring& root,
                           const ResolvedID& oldId, const ResolvedID& newId, bool reguid, bool languageAware);
/// As renameDUAndUpdateSeed with the ARP transform told the ids first; always re-GUIDs.
bool renameDUAndUpdateARP(const std::shared_ptr<OemParser::RenameDUAndUpdateARPTransform>& transform,
                          const std::wstring& root, const ResolvedID& oldId, const ResolvedID& newId,
                          bool languageAware);
/// Applies each shortcut transform (told the ids first) to the seed in place, then moves the
/// folder; never re-GUIDs. An empty or null list only moves the folder.
bool renameDUAndUpdateShortcuts(const OemParser::SharedList<OemParser::RenameDUAndUpdateShortcutTransform>& transforms,
                                const std::wstring& root, const ResolvedID& oldId, const ResolvedID& newId,
                                bool languageAware);

/// New product code and ARP entry GUID: into the MSI first, then into the seed. The seed changes
/// only after the MSI was committed, or when the DU has no "content.msi".
bool reguidDU(const std::wstring& root, const ResolvedID& duId, const std::wstring& seedFile, bool languageAware);

enum class ReguidMsiResult {
    Committed,  ///< the database carries the new GUIDs
    NoMsi,      ///< the DU has no "content.msi" (a patch DU); nothing to do
    Failed,     ///< reported; the database file is as it was
};
ReguidMsiResult reguidMsi(const std::wstring& root, const ResolvedID& duId, const std::wstring& productCode,
                          bool languageAware);

/// The ProductCode row of the Property table set to the code; 0 or the failing call's code.
std::uint32_t updateProductCode(platform::MsiHandle database, const std::wstring& productCode);
/// A new ComponentId for every Component row whose key path is neither a registry value
/// (Attributes bit 4) nor an ODBC data source (bit 0x20); 0, 87 for an Attributes value that is
/// no integer, or the failing call's code. Only the end of the rows ends the walk with 0.
std::uint32_t updateComponentGuids(platform::MsiHandle database);

/// A new GUID as 38 characters, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; "" after
/// an error line when no GUID could be made.
std::wstring newGuidString();
