// UpgradePages.h — the two pages that ask whether to upgrade an earlier version or to install
// beside it, each writing the choice into one property on Next only.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

/// "ChooseUpgrade.dialog" (template 4605): `ChooseSimpleUpgrade` is "0" side by side, "1"
/// simple upgrade, "unknown" when neither button is checked.
class DlgChooseUpgrade_Lumbrix final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4605;
    static constexpr int kSideBySideId = 5250;
    static constexpr int kSimpleUpgradeId = 5251;

    DlgChooseUpgrade_Lumbrix(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;

private:
    std::wstring propertyName_;
};

/// "ChooseInstallUpgrade.dialog" (template 4600): `InstallCompatibilityMode` is "upgrade" or
/// "sidebyside"; Next stays disabled until a button is checked.
class DlgInstallUpgrade final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4600;
    static constexpr int kUpgradeId = 7034;
    static constexpr int kSideBySideId = 7039;

    DlgInstallUpgrade(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;
};
