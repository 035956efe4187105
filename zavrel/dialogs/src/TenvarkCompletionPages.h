// TenvarkCompletionPages.h — the Tenvark product's last page (template 7125): a status icon
// (success or failure, in the server look on Windows 6.0 and 6.1 servers) beside the outcome
// text and the page's own top banner; on an install the outcome goes into `LaunchURL` ("1"
// after success, "0" after a failure). It reads no installer log and has no Back, Cancel or
// link; Next ends it (Escape still reaches the base's cancel handling).
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include <platform/PageResources.h>

#include <string>

class DlgTenvarkInstallComplete_CheckBox : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 7125;
    static constexpr int kCheckBoxId = 5121;
    /// Where the status icon is drawn, in pixels of the client area.
    static constexpr int kIconLeft = 75;
    static constexpr int kIconTop = 120;

    DlgTenvarkInstallComplete_CheckBox(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The status icon and the top banner as loaded (not loaded when their file is missing);
    /// a renderer draws the icon at (75, 120) and then the banner at (0, 0).
    const platform::ui::Image& statusImage() const { return statusImage_; }
    const platform::ui::Image& topBannerImage() const { return topBannerImage_; }

protected:
    bool onInitDialog() override;
    /// The check box from its property; custom description when `CustomizedDescription` is
    /// exactly "Yes".
    void LoadValues() override;
    /// The check box's property gets "1" or "0"; nothing without a check box.
    void StoreValues() override;

    void HideCheckBox() { showCheckBox_ = false; }

private:
    platform::ui::Image statusImage_;
    platform::ui::Image topBannerImage_;
    bool showCheckBox_ = true;
    std::wstring checkBoxTextKey_ = L"default";
    std::wstring checkBoxProperty_ = L"default";
    bool customDescription_ = false;
};

/// "ShowQrbInstallComplete.dialog", "ShowQrbUninstallComplete.dialog": no check box.
class DlgTenvarkInstallComplete2 final : public DlgTenvarkInstallComplete_CheckBox {
public:
    DlgTenvarkInstallComplete2(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
};
