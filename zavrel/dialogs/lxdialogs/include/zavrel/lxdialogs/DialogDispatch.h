// DialogDispatch.h — the entry of the product page library's dispatch build
// (libLxDialogsDispatch.so, put into a package's UI binary folder as "LxDialogs.dll" for its
// old-style pages), which the engine's old-style dialog runtime binds by name.
#pragma once

#include <zavrel/lxdialogs/LxDialogsDispatchExport.h>

#include <zavrel/core/ui/UIContext.h>

#include <memory>
#include <string>

/// Runs the page of `dialogName` modally on the calling thread (the engine's UI session thread)
/// and answers its exit state: 0 Next (after the page's values passed the dialog's validators),
/// 1 Back, 2 Cancel, 3 for a name other than "ChooseInstallDir", "ChooseInstallType" and
/// "ShowPrivacyStatement" (in any letter case; nothing is shown), 6 when the page could not be
/// run or failed. The page opens at `*left`, `*top` when both are zero or more; after Next they
/// receive its position, otherwise they stay. The context is released before it returns. No
/// exception leaves it.
extern "C" LXDIALOGSDISPATCH_API int DialogDispatch(const std::wstring& dialogName, int* left, int* top,
                                                    std::shared_ptr<IUIContext> context) noexcept;
