// CancelConfirmation.cpp — the cancel confirmation over a page.
#include "CancelConfirmation.h"

#include "PageText.h"

#include <zavrel/dialogs/Dlg_Cancel2.h>

#include <array>

namespace frollin {

bool ConfirmCancel(platform::ui::Dialog& page, const std::shared_ptr<const platform::ui::ResourceSet>& resources,
                   const std::function<std::wstring(const std::wstring& key)>& uiText) {
    constexpr std::array<int, 3> kButtons{4000, 4001, 4002};
    // States are recorded before anything is disabled. A button the page lacks counts as disabled
    // and is skipped both here and on restoring.
    std::array<bool, 3> wasEnabled{};
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        platform::ui::Control* button = page.item(kButtons[i]);
        wasEnabled[i] = button != nullptr && button->enabled();
        if (button != nullptr) button->enable(false);
    }
    page.enableCloseCommand(false);

    int answer = platform::ui::kIdCancel;
    {
        // The confirmation's template is the page's library's, whoever runs the handler.
        const platform::ui::ModuleStateScope module(resources);
        // Declared after the module scope, so the dialog is created, run and destroyed while
        // `resources` is still the active module.
        Dlg_Cancel2 confirmation;
        confirmation.caption = CollapseSpaceRuns(uiText(L"DialogCaption"));
        confirmation.message = uiText(L"CancelMsg");
        confirmation.resumeText = uiText(L"CancelResume");
        confirmation.exitText = uiText(L"CancelExitSetup");
        answer = confirmation.Run();
    }

    // Puts the recorded states back instead of enabling everything: a Next that was disabled
    // because the page's input is incomplete has to stay disabled.
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (platform::ui::Control* button = page.item(kButtons[i])) button->enable(wasEnabled[i]);
    page.enableCloseCommand(true);
    // Any answer other than OK, including a dismissed confirmation, means the page goes on.
    return answer == platform::ui::kIdOk;
}

}  // namespace frollin
