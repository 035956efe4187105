// SpecialPropertyBank.h — the writable bank of special properties whose values are fixed
// when the bank is made: the operating system, the path separators, the engine's folders
// and switches, and either the product and UI values of a product sequence (the
// engine-and-UI bank) or the values of one DU run (the engine-and-DU bank).
//
// Ids are matched after ASCII lower-casing (A to Z); a stored property keeps the id as it
// was written when it was created or last replaced. The computed families (product
// information, prerequisites, environment) are answered by read-only banks of their own.
//
// Error contract: nothing in the fills fails: a failed OS query leaves its default ("32"),
// an unset environment variable leaves its entry out ("$user.name", "$user.home") or its
// fallback in place ("$os.machinename" = "localhost"). An empty id, or a null property
// given to setProperty, is an assertion.
#pragma once

#include <zavrel/core/InstallMode.h>
#include <zavrel/core/model/ObjectModel.h>

#include <memory>
#include <string>

class IPropertyBank;

/// Engine values, built once per run by the engine driver.
struct EngineSpecialValues {
    std::wstring isSilent;      ///< "true" or "false": whether the run is silent
    std::wstring engineFolder;  ///< the engine's folder (the first folder of the install data)
    std::wstring logsFolder;    ///< the run's log folder
    std::wstring debug;         ///< "true" or "false": whether the run has the debug option
};

/// Values of one DU run, built by the DU sequence executor.
struct DUSpecialValues {
    std::wstring duId;               ///< text of the running DU's id
    std::wstring duDir;              ///< the DU's folder
    std::wstring actionsDir;         ///< the folder of the DU's action libraries
    std::wstring invocationDataDir;  ///< the folder of the invocation data of the DU's actions
};

/// Product values of a product sequence, built by the engine driver's UI set-up.
struct ProductSpecialValues {
    std::wstring productShortName;
    std::wstring installiverseId;
    std::wstring duDir;  ///< the product's DU folder as the setup paths give it
    std::wstring duId;   ///< text of the product's (revisioned) id
    ObjectModel targetObjectModel = ObjectModel::nu;
    std::wstring availableUILangs;        ///< ";"-joined UI text languages of the product
    std::wstring availableLangPackLangs;  ///< ";"-joined language packs of the package
};

/// The UI folders below the product DU folder; every member ends with "\".
struct UISpecialFolders {
    std::wstring dialogFileDir;
    std::wstring uiBinaryDir;
    std::wstring uiResourcesDir;
    std::wstring dialogUITextDir;
    std::wstring productUITextDir;
    std::wstring frameworkUITextDir;

    /// The folders for a product DU folder (which ends with "\") and a product short name:
    /// F = duDir + "setup.ui.framework\"; dialogs F + "dialogs\", binaries duDir + "actions\",
    /// resources F + "resources\", and below F + "uitext\": "dialog\", shortName + "\",
    /// "framework\".
    static UISpecialFolders ForProductDUDir(const std::wstring& duDir, const std::wstring& productShortName);
};

/// The install-mode values of a product sequence.
struct InstallModeSpecialValues {
    std::wstring installMode;  ///< the install-mode word (InstallModeWord)
    bool wasCanceled = false;

    /// The word for a run's mode: `Uninstall` gives "maintenance" with the driver's
    /// maintenance flag and "uninstall" without it; `Maintenance` "maintenance"; `Upgrade`
    /// "upgrade"; every other mode (`Unknown` included) "new".
    static std::wstring InstallModeWord(InstallMode mode, bool maintenanceFlag);
};

/// A new engine-and-DU bank: the OS, separator and engine values, then "$du.dir", "$du.id",
/// "$du.actionsdir" and "$action.invocationdata.dir".
std::shared_ptr<IPropertyBank> CreateEngineDUSpecialPropertyBank(const DUSpecialValues& duValues,
                                                                 const EngineSpecialValues& engineValues);

/// A new engine-and-UI bank: the OS, separator and engine values, then the user, product and
/// UI-folder values (with "$du.dir", "$du.id" and "$du.actionsdir" of the product's DU), then
/// "$InstallMode" and "$wasCanceled".
std::shared_ptr<IPropertyBank> CreateEngineUISpecialPropertyBank(const ProductSpecialValues& productValues,
                                                                 const UISpecialFolders& uiFolders,
                                                                 const InstallModeSpecialValues& modeValues,
                                                                 const EngineSpecialValues& engineValues);
