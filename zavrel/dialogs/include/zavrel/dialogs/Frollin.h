// Frollin.h — the exported entries of the shared dialogs library.
//
// Every entry has C linkage and returns its shared pointer through a hidden result pointer, as
// the engine's binding of the entry expects (PageFactoryFunction). No exception leaves an
// entry: a failure is logged with what was asked for, and the answer is empty, which the engine
// reports as its failure.
#pragma once

#include <zavrel/dialogs/FrollinExport.h>
#include <zavrel/dialogs/IMFCDialog.h>

#include <cstdint>
#include <memory>
#include <string>

/// The wizard page of a dialog id, driven afterwards through IMFCDialog on the calling (UI)
/// thread. Row 1 of the id table ("SelectUILanguage.dialog") matches with case, every other row
/// in any letter case. An unknown id, or the id of a page this build does not hold, shows the box
/// "Unable to find the dialog <id> in Frollin.dll" and answers an empty page. `parentWindow` is
/// the engine's third value; it is not read: every page is made without a parent.
extern "C" FROLLIN_API std::shared_ptr<IMFCDialog> GetSharedDialog(std::shared_ptr<std::wstring> dialogId,
                                                                   std::shared_ptr<IProductContext> context,
                                                                   std::int32_t parentWindow) noexcept;
