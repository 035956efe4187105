// InstallerConstants.h — the named constants that every installer module shares: registry
// keys and values, file and folder names of an install root, the installer's own DU ids, the
// property ids the engine reads and writes, message page keys, progress step ids and markers.
//
// This header is the one place where these values are defined. Each module that includes it
// carries the same values. The constants are inline variables: within a module each is built
// once, and a composite is defined (and therefore built) after the constants it is made from.
// Folder constants that are formulas end with one backslash.
#pragma once

#include <string>

namespace InstallerConstants {

// Registry.
inline const std::wstring InstallerRegistryKey = L"SOFTWARE\\Quenex Vormil\\Suite Yarvel 4.0\\Installer";
inline const std::wstring InstallerPathValue = L"Path";
inline const std::wstring LastTransactionPathValue = L"LastTransactionPath";
inline const std::wstring RunOnceRegistryKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Files.
inline const std::wstring ManifestFileName = L"Nembra.sqlite";
inline const std::wstring WorkingManifestFileName = L"WorkingManifest.sqlite";
inline const std::wstring BackupManifestFileName = L"backup.sqlite";
inline const std::wstring InventoryFileName = L"inventory.txt";
inline const std::wstring DUFinalizationCacheFileName = L"DufinalizationInfo.config";
/// The failed actions of the transaction in progress on an install root, kept in its InstallData.
inline const std::wstring FailedActionsFileName = L"FailedActions.txt";
inline const std::wstring ConsolidatedErrorLogFileName = L"ErrorsAndWarnings.log";
inline const std::wstring ErrorKeywordsFileName = L"KeywordsToMine.config";
inline const std::wstring ProductSeedFileName = L"product.seed.xml";
inline const std::wstring DUSeedFileName = L"seed.xml";
inline const std::wstring AssemblyListFileName = L"assemblylist.xml";
inline const std::wstring EngineVersionFileName = L"zavrel.version";
inline const std::wstring BootstrapperExeName = L"setup.exe";
inline const std::wstring EngineExeName = L"Zavrel.exe";
inline const std::wstring DefaultUITextFileName = L"en.uitext.xml";
inline const std::wstring EngineLogFileName = L"zavrel.log";
inline const std::wstring BootstrapperLogFileName = L"setupexe.log";
inline const std::wstring UserErrorsLogFileName = L"user.errors.log";
inline const std::wstring SetupScriptName = L"setup.sh";
inline const std::wstring SetupEnvScriptName = L"setup.env.sh";
inline const std::wstring SetupAddonScriptName = L"setup.addon.sh";
inline const std::wstring SetupCoreScriptName = L"setup.core.sh";
inline const std::wstring ModifyOrRemoveScriptName = L"modifyOrRemoveProducts.sh";
inline const std::wstring UITextFileSuffix = L".uitext.xml";
/// Joins a text library id and a language code: id + ".lang_" + code + ".uitext.xml".
inline const std::wstring LanguageFilePart = L".lang_";

// Folders.
inline const std::wstring InstallDataFolderName = L"InstallData";
inline const std::wstring InstallCacheFolderName = L"InstallCache";
inline const std::wstring InstallCacheFolder = InstallDataFolderName + L"\\" + InstallCacheFolderName + L"\\";
inline const std::wstring DUUnitFolder = std::wstring(L"dunit") + L"\\";
inline const std::wstring VUnitFolder = std::wstring(L"vunit") + L"\\";
inline const std::wstring LangsFolder = std::wstring(L"langs") + L"\\";
inline const std::wstring ActionsFolder = std::wstring(L"actions") + L"\\";
inline const std::wstring InstallDataInvocationDataFolder = InstallDataFolderName + L"\\" + L"InvocationData" + L"\\";
inline const std::wstring InvocationDataFolder = std::wstring(L"InvocationData") + L"\\";
inline const std::wstring InstallDataLogsFolder = InstallDataFolderName + L"\\" + L"logs" + L"\\";
inline const std::wstring InstallDataTempFolder = InstallDataFolderName + L"\\" + L"tmp" + L"\\";
inline const std::wstring InstallFolderName = L"quenex_install";
inline const std::wstring SetupTempFolder = std::wstring(L"quenex_setup") + L"\\";
inline const std::wstring SetupTempEngineFolder = SetupTempFolder + L"engine" + L"\\";
inline const std::wstring Platform64FolderName = L"plat64";
inline const std::wstring PropertyCacheFolderName = L"PropertyCache";
inline const std::wstring UITextFolder = std::wstring(L"uitext") + L"\\";
inline const std::wstring StringsFolder = std::wstring(L"strings") + L"\\";

// DU ids and scopes.
inline const std::wstring CoreDUId = L"setup.core.prime-4.0-core";
inline const std::wstring CoreDUIdNeutral = L"setup.core.prime-4.0-core-nu";
inline const std::wstring EngineDUId = L"zavrel";
inline const std::wstring UIFrameworkDUId = L"setup.ui.framework";
inline const std::wstring ProductTextId = L"product";
inline const std::wstring ProductScope = L"_";

// Property names and ids ("$" separates scope and name).
inline const std::wstring InstallDirProperty = L"InstallDir";
inline const std::wstring InstallDirPropertyId = CoreDUId + L"$" + InstallDirProperty;
inline const std::wstring SetupUILanguageProperty = L"SetupUILanguage";
inline const std::wstring SetupUILanguagePropertyId = CoreDUId + L"$" + SetupUILanguageProperty;
inline const std::wstring InstallNeedsRebootProperty = L"InstallNeedsReboot";
inline const std::wstring InstallNeedsRebootPropertyId = CoreDUId + L"$" + InstallNeedsRebootProperty;
inline const std::wstring DUCachingPolicyProperty = L"DUCachingPolicy";
inline const std::wstring DUCachingPolicyPropertyId = CoreDUId + L"$" + DUCachingPolicyProperty;
inline const std::wstring IsRootDirFinalizedProperty = L"IsRootDirFinalized";
inline const std::wstring IsRootDirFinalizedPropertyId = ProductScope + L"$" + IsRootDirFinalizedProperty;
inline const std::wstring FeaturesProperty = L"features";
inline const std::wstring FeaturesPropertyId = ProductScope + L"$" + FeaturesProperty;
inline const std::wstring SelectedLanguagePacksProperty = L"SelectedLanguagePacks";
inline const std::wstring SelectedLanguagePacksPropertyId = ProductScope + L"$" + SelectedLanguagePacksProperty;
inline const std::wstring ProductFullNameProperty = L"product.fullproductname";

// Message page keys.
inline const std::wstring MessageTitleKey = L"MSGDLG_TITLE";
inline const std::wstring MessageSubtitleKey = L"MSGDLG_SUBTITLE";
inline const std::wstring MessageTextKey = L"MSGDLG_TEXT";
inline const std::wstring MessageFooterKey = L"MSGDLG_FOOTER";

// Progress step ids.
inline const std::wstring StepActivityIndicator = L"framework.ActivityIndicator";
inline const std::wstring StepApplyDUCachingPolicy = L"framework.ApplyDUCachingPolicy";
inline const std::wstring StepCachingDUs = L"framework.CachingDUs";
inline const std::wstring StepDoneUpdatingEngine = L"framework.DoneUpdatingEngine";
inline const std::wstring StepFindLangPacks = L"framework.FindLangPacks";
inline const std::wstring StepGetInstallStates = L"framework.GetInstallStates";
inline const std::wstring StepUninstallDUs = L"framework.UninstallDUs";
inline const std::wstring StepInstallDUs = L"framework.InstallDUs";
inline const std::wstring StepInstallFinalize = L"framework.InstallFinalize";
inline const std::wstring StepInstallSetup = L"framework.InstallSetup";
inline const std::wstring StepStartInstallDriver = L"framework.StartInstallDriver";
inline const std::wstring StepUncachingDUs = L"framework.UncachingDUs";
inline const std::wstring StepUpdateManifest = L"framework.UpdateManifest";
inline const std::wstring StepUpdateEngine = L"framework.UpdateZavrel";

// Markers and other texts.
inline const std::wstring TextIdMarker = L"#";
inline const std::wstring PropertyRefOpen = L"[";
inline const std::wstring PropertyRefClose = L"]";
inline const std::wstring DefaultLanguage = L"en";
inline const std::wstring PatchProductType = L"patch";
inline const std::wstring ZeroText = L"0";
/// strftime format for time-stamped names.
inline const std::string TimestampFormat = "%Y.%m.%d.%H.%M.%S";
/// The add-or-remove-programs element of an OEM description.
inline const std::string ArpElementName = "arp";

}  // namespace InstallerConstants
