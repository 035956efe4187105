// LxDialog.h — the entry of the product page library's factory build (libLxDialogs.so, loaded
// by the engine's MFC UI layer as "LxDialogs.dll").
#pragma once

#include <zavrel/lxdialogs/LxDialogsExport.h>

#include <zavrel/core/properties/IProductContext.h>
#include <zavrel/core/ui/PageLibrary.h>

#include <cstdint>
#include <memory>
#include <string>

/// The wizard page of a dialog id, in any letter case: "ChooseInstallDir.dialog" (folders),
/// "ChooseInstallType.dialog" and "ChooseInstallType2.dialog" (install type),
/// "ShowPrivacyStatement.dialog" (privacy statement); driven afterwards through IMFCDialog on the
/// calling (UI) thread. Another id shows the box "Unable to find the dialog <id> in
/// LxDialogs.dll" and answers an empty page. `parentWindow` is not read. No exception leaves it:
/// a failure is logged with the id and the answer is empty.
extern "C" LXDIALOGS_API std::shared_ptr<IMFCDialog> LxDialog(std::shared_ptr<std::wstring> dialogId,
                                                              std::shared_ptr<IProductContext> context,
                                                              std::int32_t parentWindow) noexcept;
