// OEMActions.h — the exported actions that hold a sequence with a message and unpack the OEM
// archives a DU carries (library "Uncategorized", source type "sharedlib").
//
// Every entry takes the action context by value and releases it before returning. No exception
// leaves an entry: it is logged at Error and the action answers 1.
#pragma once

#include <zavrel/uncategorized/UncategorizedExport.h>

#include <zavrel/core/action/IActionContext.h>

#include <cstdint>
#include <memory>

/// Shows "SETUP IS HOLD BY POPMESSAGE" (caption "STOP", OK, information icon) and waits until
/// it is closed; in a silent run ("$isSilent" true) it logs the text and returns at once. 0.
extern "C" UNCATEGORIZED_API std::int32_t PopMessage(std::shared_ptr<IActionContext> context);

/// Unpacks every ".zip" of the DU's "OEMZips" folder into `UnzipTo` with the DU's "unzip.exe",
/// later archives overwriting earlier ones. 0 when there is nothing to unpack or every archive
/// was unpacked; 1 when the target is empty, the unzip program is missing or a run failed (the
/// other archives still get their turn).
extern "C" UNCATEGORIZED_API std::int32_t UnzipOEMFiles(std::shared_ptr<IActionContext> context);
