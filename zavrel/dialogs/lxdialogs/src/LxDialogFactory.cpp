// LxDialogFactory.cpp — LxDialog: the factory build's entry, its id table and the unknown-id box.
#include <zavrel/lxdialogs/LxDialog.h>

#include "EntryGuard.h"
#include "FrollinModule.h"
#include "LxDialogsModule.h"
#include "ProductPages.h"

#include <platform/MessageBox.h>
#include <platform/Utf8.h>

#include <array>

namespace {

using PageMaker = std::shared_ptr<IMFCDialog> (*)(PageArguments arguments);

// Every instantiation has the signature of PageMaker, which lets one table hold makers for pages
// of different classes.
template <typename Page>
std::shared_ptr<IMFCDialog> Make(PageArguments arguments) {
    return std::make_shared<Page>(std::move(arguments));
}

struct Row {
    const wchar_t* dialogId;
    PageMaker make;
};

// Every row matches in any letter case.
constexpr std::array<Row, 4> kRows{{
    {L"ChooseInstallDir.dialog", &Make<DlgInstallDir>},
    {L"ChooseInstallType.dialog", &Make<DlgInstallType>},
    {L"ChooseInstallType2.dialog", &Make<DlgInstallType>},
    {L"ShowPrivacyStatement.dialog", &Make<DlgPrivacy>},
}};

// Both sides are lower-cased for the comparison, so "CHOOSEINSTALLDIR.DIALOG" finds the first row,
// while "ChooseInstallDir" without the suffix finds none. The page itself gets the id as the
// caller spelled it. An id that matches no row ends in the message box and a null page.
std::shared_ptr<IMFCDialog> MakePage(const std::wstring& dialogId, const std::shared_ptr<IProductContext>& context) {
    const std::wstring lowered = lxdialogs::LowerCased(dialogId);
    for (const auto& row : kRows)
        if (lowered == lxdialogs::LowerCased(row.dialogId)) return row.make(PageArguments{dialogId, context});
    platform::showMessageBox("Error", "Unable to find the dialog " + platform::toUtf8(dialogId) + " in LxDialogs.dll",
                             platform::MessageBoxIcon::None);
    return nullptr;
}

}  // namespace

extern "C" std::shared_ptr<IMFCDialog> LxDialog(std::shared_ptr<std::wstring> dialogId,
                                                std::shared_ptr<IProductContext> context,
                                                std::int32_t /*parentWindow*/) noexcept {
    // A null id becomes the empty text, which matches no row and so ends in the unknown-id box
    // instead of a null dereference.
    const std::wstring id = dialogId ? *dialogId : std::wstring();
    return frollin::GuardedEntry(L"LxDialog", L"the dialog " + id, [&] {
        // Held until the lambda returns, so it spans both the making of the page and the
        // unknown-id box.
        const frollin::ModuleScope module;
        return MakePage(id, context);
    });
}
