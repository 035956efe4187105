// DialogTable.cpp — the 43 rows of GetSharedDialog's id table, in their order. Row 1 is
// compared with case, every other row in any letter case (MakeSharedDialog). Several ids share
// a class; such a page tells them apart by the dialog id it keeps.
#include "DialogTable.h"

#include <array>

namespace {

// Written as the engine's dialog declarations name the pages.
const std::array<DialogTableRow, 43> kRows{{
    {L"SelectUILanguage.dialog",                 &MakeDlgUiLanguage, L"DlgUiLanguage"},  // 1
    {L"CheckPreRequisites.dialog",               &MakeDlgPreRequisites, L"DlgPreRequisites"},  // 2
    {L"ChooseInstallDir.dialog",                 &MakeDlgInstallDir, L"DlgInstallDir"},  // 3
    {L"ChooseInstallUpgrade.dialog",             &MakeDlgInstallUpgrade, L"DlgInstallUpgrade"},  // 4
    {L"ChooseLanguagePacks.dialog",              &MakeDlgLangPack, L"DlgLangPack"},  // 5
    {L"ChoosePemdoServer.dialog",                &MakeDlgPemdoServer, L"DlgPemdoServer"},  // 6
    {L"ChooseUpgrade.dialog",                    &MakeDlgChooseUpgrade_Lumbrix, L"DlgChooseUpgrade_Lumbrix"},  // 7
    {L"RunMaintenance.dialog",                   &MakeDlgMaintenance, L"DlgMaintenance"},  // 8
    {L"SelectFeatures.dialog",                   &MakeDlgFeaturesSelection, L"DlgFeaturesSelection"},  // 9
    {L"SelectLanguagePack.dialog",               &MakeDlgLangPack, L"DlgLangPack"},  // 10
    {L"SelectGryt.dialog",                       &MakeDlgGrytSelect, L"DlgGrytSelect"},  // 11
    {L"SelectPemdoIntegrate.dialog",             &MakeDlgPemdoSelect, L"DlgPemdoSelect"},  // 12
    {L"SetGrytConfig.dialog",                    &MakeDlgGrytConfig, L"DlgGrytConfig"},  // 13
    {L"ShowInstallComplete.dialog",              &MakeDlgInstallComplete2, L"DlgInstallComplete2"},  // 14
    {L"ShowQrbInstallComplete.dialog",           &MakeDlgTenvarkInstallComplete2, L"DlgTenvarkInstallComplete2"},  // 15
    {L"ShowQrbUninstallComplete.dialog",         &MakeDlgTenvarkInstallComplete2, L"DlgTenvarkInstallComplete2"},  // 16
    {L"ShowInstallComplete_MonitorTool.dialog",  &MakeDlgInstallComplete_MonitorTool, L"DlgInstallComplete_MonitorTool"},  // 17
    {L"ShowInstallComplete_PatchUpdate.dialog",  &MakeDlgInstallComplete_PatchUpdate, L"DlgInstallComplete_PatchUpdate"},  // 18
    {L"ShowInstallSummary.dialog",               &MakeDlgInstallSummary, L"DlgInstallSummary"},  // 19
    {L"ShowLicenseAgreement.dialog",             &MakeDlgLicense, L"DlgLicense"},  // 20
    {L"ShowPostInstall.dialog",                  &MakeDlgPostInstall, L"DlgPostInstall"},  // 21
    {L"ShowProductInstalledNew.dialog",          &MakeDlgShowProductInstalled, L"DlgShowProductInstalled"},  // 22
    {L"ShowProductInstalledOld.dialog",          &MakeDlgShowProductInstalled, L"DlgShowProductInstalled"},  // 23
    {L"ShowRebootRequired.dialog",               &MakeDlgRebootRequired, L"DlgRebootRequired"},  // 24
    {L"ShowUninstallComplete.dialog",            &MakeDlgInstallComplete2, L"DlgInstallComplete2"},  // 25
    {L"ShowUpgradeConfirmation.dialog",          &MakeDlgGenericDisplayMessage2, L"DlgGenericDisplayMessage2"},  // 26
    {L"ShowWelcomeScreen.dialog",                &MakeDlgWelcome, L"DlgWelcome"},  // 27
    {L"VerifyToRemove.dialog",                   &MakeDlgVerifyToRemove, L"DlgVerifyToRemove"},  // 28
    {L"ShowLaunchDunvex.dialog",                 &MakeDlgInstallCompleteLaunchDunvex, L"DlgInstallCompleteLaunchDunvex"},  // 29
    {L"ShowInstallCompleteLaunchDunvex.dialog",  &MakeDlgInstallCompleteLaunchDunvex, L"DlgInstallCompleteLaunchDunvex"},  // 30
    {L"SetRemoteCMSInfo.dialog",                 &MakeDlgSetRemoteCMSInfo, L"DlgSetRemoteCMSInfo"},  // 31
    {L"SetQrbRemoteCMSInfo.dialog",              &MakeDlgTenvarkSetRemoteCMSInfo, L"DlgTenvarkSetRemoteCMSInfo"},  // 32
    {L"ShowMessageDialog.dialog",                &MakeDlgShowMessageDialog, L"DlgShowMessageDialog"},  // 33
    {L"SharedAlwaysFailure.dialog",              &MakeDlgShowMessageDialog, L"DlgShowMessageDialog"},  // 34
    {L"ShowInstallCompleteMultiCheckbox.dialog", &MakeDlgInstallCompleteMultiCheckBox, L"DlgInstallCompleteMultiCheckBox"},  // 35
    {L"ChooseQrbInstallDir.dialog",              &MakeDlgTenvarkInstallDir, L"DlgTenvarkInstallDir"},  // 36
    {L"CheckQrbPreRequisites.dialog",            &MakeDlgTenvarkPreRequisites, L"DlgTenvarkPreRequisites"},  // 37
    {L"ShowQrbLicenseAgreement.dialog",          &MakeDlgTenvarkLicense, L"DlgTenvarkLicense"},  // 38
    {L"RunQrbMaintenance.dialog",                &MakeDlgTenvarkMaintenance, L"DlgTenvarkMaintenance"},  // 39
    {L"QrbAddonSelectFeatures.dialog",           &MakeDlgTenvarkAddonFeaturesSelection, L"DlgTenvarkAddonFeaturesSelection"},  // 40
    {L"SetQrbAddonRemoteCMSInfo.dialog",         &MakeDlgTenvarkAddonSetRemoteCMSInfo, L"DlgTenvarkAddonSetRemoteCMSInfo"},  // 41
    {L"RunQrbAddonMaintenance.dialog",           &MakeDlgTenvarkAddonMaintenance, L"DlgTenvarkAddonMaintenance"},  // 42
    {L"ChooseQrbAddonInstallDir.dialog",         &MakeDlgTenvarkAddonInstallDir, L"DlgTenvarkAddonInstallDir"},  // 43
}};

}  // namespace

// The span views kRows, which lives as long as the program, so a caller may keep the span or a
// pointer to a row and owns nothing. Because the first match wins, moving a row matters only if
// two ids could match the same text. The array's size is written out: a row added without raising
// 43 does not compile, but a row removed without lowering it leaves a last row whose three
// pointers are null. A row's make can also be null by itself, so it has to be tested before it is
// called.
std::span<const DialogTableRow> SharedDialogTable() { return kRows; }
