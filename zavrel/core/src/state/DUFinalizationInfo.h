// DUFinalizationInfo.h — the DU finalisation map and its cache file "DufinalizationInfo.config".
//
// The file is UTF-8 XML:
//   <DUFinaInfoMap version="1.0">
//     <DuFinaInfoChild>
//       <RefC Value="<reference id>" ObjMod="sixty|thirty|neutral"/>
//       <IE><IEChild Value="<install entry id>"/>...</IE>
//       <ReviID Value="<revisioned id>"/>
//       <duFoldPa Value="<DU folder>"/>
//     </DuFinaInfoChild>...
//   </DUFinaInfoMap>
// "neutral" reads as the neutral object model, "thirty" as 32-bit and every other text as
// 64-bit, so files written before neutral keys had their own text read as they always did.
#pragma once

#include "state/ProcessedInstallState.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

/// The finalised revision of a DU and its folder.
using DUFolderInfo = std::pair<RevisionedID, std::wstring>;

struct DUFinalizationEntry {
    std::set<std::wstring> referringInstallEntries;
    DUFolderInfo finalizationInfo;
};

using DUFinalizationInfoMap = std::map<RefContext, DUFinalizationEntry>;

/// Writes the map to `folderPath` + "DufinalizationInfo.config" (the folder path ends with a
/// backslash), replacing the file as a whole: it is written under a temporary name and renamed
/// into place, so a reader never meets half a file. A failure is logged as a warning; the run
/// goes on without a cache.
void WriteDUFinalizationInfo(const DUFinalizationInfoMap& map, const std::wstring& folderPath);

/// The map of `folderPath` + "DufinalizationInfo.config", or nothing when the file cannot be
/// trusted as a whole: missing, unreadable or unparsable, wrong root, an entry without its
/// reference, revision or folder, a folder outside `folderPath`, a failure while reading, or
/// no entry at all. The reason is logged at Info. The first of two entries with one key wins.
std::optional<DUFinalizationInfoMap> ReadDUFinalizationInfo(const std::wstring& folderPath);
