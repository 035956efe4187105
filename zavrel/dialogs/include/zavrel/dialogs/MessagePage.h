// MessagePage.h — the exported factory of the library's message page.
#pragma once

#include <zavrel/dialogs/FrollinExport.h>
#include <zavrel/dialogs/IMFCDialog.h>

#include <cstdint>
#include <memory>
#include <string>

/// The message page of `dialogId` for the context: with `noUserInput` 1 a windowless page that
/// completes the moment it is shown, with result 0 (as Back); with any other value the message
/// page (template 7111) whose type, text and link come from the properties "DialogType",
/// "UnformattedMessage", "Hyperlink" and "HyperlinkName", ended by its OK button. The engine
/// calls it like a page factory, its third value taking the place of `noUserInput` (so a
/// sequence walking back passes over the message). No exception leaves it: a failure is logged
/// and the answer is an empty page.
extern "C" FROLLIN_API std::shared_ptr<IMFCDialog> ShowMessageDialogSimple(std::shared_ptr<std::wstring> dialogId,
                                                                           std::shared_ptr<IProductContext> context,
                                                                           std::int32_t noUserInput) noexcept;
