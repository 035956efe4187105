// RebootPage.h — the page that asks whether to restart the computer now or later (template
// 6149). Both buttons end the page as Next after writing the answer into `RebootSuppress`
// ("NotSuppress" now, "Suppress" later); what happens with it is up to the product sequence.
// The page has no wizard buttons and keeps its Close command: Escape and Close run the cancel
// confirmation, and a confirmed cancel ends the page with result 2 and writes nothing.
#pragma once

#include <zavrel/dialogs/DlgBase2.h>

class DlgRebootRequired final : public DlgBase2 {
public:
    static constexpr std::uint32_t kTemplateId = 6149;
    static constexpr int kRestartNowId = 7074;
    static constexpr int kRestartLaterId = 7075;

    DlgRebootRequired(std::wstring dialogId, std::shared_ptr<IProductContext> context);

protected:
    bool onInitDialog() override;
    bool onCommand(int id, int code) override;
    /// The answer is written by the two buttons alone.
    void LoadValues() override {}
    void StoreValues() override {}
};
