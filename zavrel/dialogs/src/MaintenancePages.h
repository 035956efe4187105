// MaintenancePages.h — the maintenance pages of an installed product: Modify, Repair or Remove,
// written to `MaintenanceMode` as "modify", "repair" or "remove" on Next only.
//
// The stored choice is preselected (exact case); the dialog argument "hideModify" (any case)
// hides the Modify row and selects Repair; otherwise a page without a stored choice selects
// Modify. Next is enabled exactly while one choice is selected, so a page that has no Modify
// row (template 7124) and no stored choice stores nothing until the user picks one.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

#include "StaticLink.h"

/// "RunMaintenance.dialog" (template 4603): three choices, Back (disabled) and the support link.
class DlgMaintenance : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 4603;
    static constexpr int kModifyId = 6160;
    static constexpr int kRepairId = 6161;
    static constexpr int kRemoveId = 6162;
    static constexpr int kModifyDescriptionId = 6163;
    static constexpr int kModifyIconId = 6166;
    static constexpr int kLinkCaptionId = 7099;
    static constexpr int kLinkId = 7100;

    DlgMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context);

    /// The support web address the link opens (a setting of the build).
    static const wchar_t* SupportAddress();

protected:
    DlgMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId);

    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    void LoadValues() override;
    void StoreValues() override;

    /// Steps shared by the three pages: texts, the "hideModify" argument and the default choice.
    void InitChoices();

private:
    void Select(int id);

    CStaticLink link_;
};

/// "RunQrbAddonMaintenance.dialog" (template 7136): three choices and Back, no link.
class DlgTenvarkAddonMaintenance final : public DlgMaintenance {
public:
    static constexpr std::uint32_t kTemplateId = 7136;
    DlgTenvarkAddonMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
};

/// "RunQrbMaintenance.dialog" (template 7124): Repair and Remove only, no Back, no link.
class DlgTenvarkMaintenance final : public DlgMaintenance {
public:
    static constexpr std::uint32_t kTemplateId = 7124;
    DlgTenvarkMaintenance(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
};
