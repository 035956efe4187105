// CompletionPages.h — the last wizard pages of an install or uninstall run (template 6148):
// the outcome of the run, a link to the consolidated error log when something went wrong, and
// at most one check box whose state a property receives. The page starts nothing; what the
// property leads to is up to the product's later steps.
//
// One class carries the behaviour; four derived classes only choose the check box's text key
// and property (or no check box). Back is offered only when `EnableBackButton` allows it,
// Cancel is disabled and the Close command removed, so Next ends the page (Escape still
// reaches the base's cancel handling).
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include "ErrorLogLink.h"

#include <string>

class DlgInstallComplete_CheckBox : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 6148;
    static constexpr int kLinkId = 7138;
    static constexpr int kCheckBoxId = 5121;

    DlgInstallComplete_CheckBox(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The consolidated error log the link opens; empty when there is none.
    const std::wstring& errorLogPath() const { return errorLog_.path(); }
    /// The link to the consolidated error log (subclassed only when there is a log).
    const CStaticLink& errorLogLink() const { return errorLog_.link(); }

protected:
    /// The base's initialisation, then the outcome, the error scan, the link and the two lines
    /// appended to the consolidated error log.
    bool onInitDialog() override;
    /// The check box from its property ("1" checks it); back enabled from `EnableBackButton`.
    void LoadValues() override;
    /// The check box's property gets "1" or "0"; nothing without a check box.
    void StoreValues() override;

    void SetCheckBox(std::wstring textKey, std::wstring property) {
        checkBoxTextKey_ = std::move(textKey);
        checkBoxProperty_ = std::move(property);
    }
    void HideCheckBox() { showCheckBox_ = false; }

private:
    bool showCheckBox_ = true;
    std::wstring checkBoxTextKey_ = L"default";
    std::wstring checkBoxProperty_ = L"default";
    bool backEnabled_ = false;
    frollin::ErrorLogLink errorLog_{kLinkId};
};

/// "ShowInstallComplete.dialog", "ShowUninstallComplete.dialog": no check box.
class DlgInstallComplete2 final : public DlgInstallComplete_CheckBox {
public:
    DlgInstallComplete2(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
};

/// "ShowInstallComplete_MonitorTool.dialog": "MonitorToolCheck" into `RunMonitorTool`.
class DlgInstallComplete_MonitorTool final : public DlgInstallComplete_CheckBox {
public:
    DlgInstallComplete_MonitorTool(std::wstring dialogId, std::shared_ptr<IProductContext> context);
};

/// "ShowInstallComplete_PatchUpdate.dialog": "PatchUpdateCheck" into `RunPatchUpdate`.
class DlgInstallComplete_PatchUpdate final : public DlgInstallComplete_CheckBox {
public:
    DlgInstallComplete_PatchUpdate(std::wstring dialogId, std::shared_ptr<IProductContext> context);
};

/// "ShowLaunchDunvex.dialog", "ShowInstallCompleteLaunchDunvex.dialog": "LaunchDunvex" into
/// `LaunchDunvex`.
class DlgInstallCompleteLaunchDunvex final : public DlgInstallComplete_CheckBox {
public:
    DlgInstallCompleteLaunchDunvex(std::wstring dialogId, std::shared_ptr<IProductContext> context);
};
