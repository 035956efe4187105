// CancelConfirmation.h — the question every Cancel of a page goes through, shared by the
// wizard page base and the modal page base of the product pages.
#pragma once

#include <platform/PageModel.h>

#include <functional>
#include <memory>
#include <string>

namespace frollin {

/// Asks the cancel confirmation (Dlg_Cancel2, template 4100 of `resources`) over `page`: Next,
/// Back and Cancel (4000, 4001, 4002) and the Close item are greyed while it asks and get their
/// states back afterwards. Its texts are `uiText` of "DialogCaption" (runs of two spaces
/// collapsed), "CancelMsg", "CancelResume" and "CancelExitSetup". True when the user chose
/// Exit setup.
bool ConfirmCancel(platform::ui::Dialog& page, const std::shared_ptr<const platform::ui::ResourceSet>& resources,
                   const std::function<std::wstring(const std::wstring& key)>& uiText);

}  // namespace frollin
