// DialogTable.h — the id table of GetSharedDialog: which page class each dialog id makes.
//
// Each page class has one maker, `Make<class>`, declared here and defined in the page's own
// source file beside the class. The makers are weak declarations: a class whose source is not
// in this build leaves its maker null, and its rows answer like an unknown id (the box and an
// empty page). A page that lands therefore changes no line of the table; its file defines the
// maker with the signature below.
#pragma once

#include <zavrel/dialogs/IMFCDialog.h>

#include <memory>
#include <span>
#include <string>

/// Makes the page of a dialog id (kept by the page) for the context; no parent window.
using PageMaker = std::shared_ptr<IMFCDialog>(const std::wstring& dialogId,
                                              const std::shared_ptr<IProductContext>& context);

struct DialogTableRow {
    const wchar_t* dialogId;
    /// Null while the page class is not built.
    PageMaker* make;
    const wchar_t* pageClass;
};

/// The 43 rows in their order; the first match wins (see MakeSharedDialog).
std::span<const DialogTableRow> SharedDialogTable();

// The makers, one per page class, in the order of their first row.
[[gnu::weak]] PageMaker MakeDlgUiLanguage;
[[gnu::weak]] PageMaker MakeDlgPreRequisites;
[[gnu::weak]] PageMaker MakeDlgInstallDir;
[[gnu::weak]] PageMaker MakeDlgInstallUpgrade;
[[gnu::weak]] PageMaker MakeDlgLangPack;
[[gnu::weak]] PageMaker MakeDlgPemdoServer;
[[gnu::weak]] PageMaker MakeDlgChooseUpgrade_Lumbrix;
[[gnu::weak]] PageMaker MakeDlgMaintenance;
[[gnu::weak]] PageMaker MakeDlgFeaturesSelection;
[[gnu::weak]] PageMaker MakeDlgGrytSelect;
[[gnu::weak]] PageMaker MakeDlgPemdoSelect;
[[gnu::weak]] PageMaker MakeDlgGrytConfig;
[[gnu::weak]] PageMaker MakeDlgInstallComplete2;
[[gnu::weak]] PageMaker MakeDlgTenvarkInstallComplete2;
[[gnu::weak]] PageMaker MakeDlgInstallComplete_MonitorTool;
[[gnu::weak]] PageMaker MakeDlgInstallComplete_PatchUpdate;
[[gnu::weak]] PageMaker MakeDlgInstallSummary;
[[gnu::weak]] PageMaker MakeDlgLicense;
[[gnu::weak]] PageMaker MakeDlgPostInstall;
[[gnu::weak]] PageMaker MakeDlgShowProductInstalled;
[[gnu::weak]] PageMaker MakeDlgRebootRequired;
[[gnu::weak]] PageMaker MakeDlgGenericDisplayMessage2;
[[gnu::weak]] PageMaker MakeDlgWelcome;
[[gnu::weak]] PageMaker MakeDlgVerifyToRemove;
[[gnu::weak]] PageMaker MakeDlgInstallCompleteLaunchDunvex;
[[gnu::weak]] PageMaker MakeDlgSetRemoteCMSInfo;
[[gnu::weak]] PageMaker MakeDlgTenvarkSetRemoteCMSInfo;
[[gnu::weak]] PageMaker MakeDlgShowMessageDialog;
[[gnu::weak]] PageMaker MakeDlgInstallCompleteMultiCheckBox;
[[gnu::weak]] PageMaker MakeDlgTenvarkInstallDir;
[[gnu::weak]] PageMaker MakeDlgTenvarkPreRequisites;
[[gnu::weak]] PageMaker MakeDlgTenvarkLicense;
[[gnu::weak]] PageMaker MakeDlgTenvarkMaintenance;
[[gnu::weak]] PageMaker MakeDlgTenvarkAddonFeaturesSelection;
[[gnu::weak]] PageMaker MakeDlgTenvarkAddonSetRemoteCMSInfo;
[[gnu::weak]] PageMaker MakeDlgTenvarkAddonMaintenance;
[[gnu::weak]] PageMaker MakeDlgTenvarkAddonInstallDir;
