// DialogDispatch.cpp — the dispatch build's entry: the page of a dialog name run modally on the
// calling thread, its exit state and the engine's page position.
#include <zavrel/lxdialogs/DialogDispatch.h>

#include "FrollinModule.h"
#include "LxDialogsModule.h"
#include "ProductPages.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/LastError.h>
#include <platform/MessageBox.h>
#include <platform/Utf8.h>

#include <array>
#include <cstdio>

namespace {

using PageMaker = std::unique_ptr<DlgBase> (*)(PageArguments arguments);

template <typename Page>
std::unique_ptr<DlgBase> Make(PageArguments arguments) {
    return std::make_unique<Page>(std::move(arguments));
}

struct Row {
    const wchar_t* dialogName;
    PageMaker make;
};

// The names of this entry carry no ".dialog"; every row matches in any letter case.
constexpr std::array<Row, 3> kRows{{
    {L"ChooseInstallDir", &Make<DlgInstallDir>},
    {L"ChooseInstallType", &Make<DlgInstallType>},
    {L"ShowPrivacyStatement", &Make<DlgPrivacy>},
}};

PageMaker MakerOf(const std::wstring& dialogName) {
    const std::wstring lowered = lxdialogs::LowerCased(dialogName);
    for (const auto& row : kRows)
        if (lowered == lxdialogs::LowerCased(row.dialogName)) return row.make;
    return nullptr;
}

void ReportModalFailure(const std::wstring& dialogName) {
    const std::string name = platform::toUtf8(dialogName);
    const unsigned code = platform::lastError();
    std::vector<char> text(name.size() + 128);
    std::snprintf(text.data(), text.size(),
                  "Error: Attempt to call CDialog::DoModal with dialog %s failed with error code %u.", name.c_str(), code);
    platform::showMessageBox("Error from LxDialogs.dll", text.data(), platform::MessageBoxIcon::None);
}

}  // namespace

extern "C" int DialogDispatch(const std::wstring& dialogName, int* left, int* top,
                              std::shared_ptr<IUIContext> context) noexcept {
    int exitState = DlgBase::kResultNone;
    try {
        const frollin::ModuleScope module;
        const PageMaker make = MakerOf(dialogName);
        if (make == nullptr) return 3;
        std::unique_ptr<DlgBase> page = make(PageArguments{dialogName, left != nullptr ? *left : -1,
                                                           top != nullptr ? *top : -1, context});
        if (page->doModal() == -1) ReportModalFailure(dialogName);
        exitState = page->result();
        if (exitState == DlgBase::kResultNext) {
            if (left != nullptr) *left = page->position().first;
            if (top != nullptr) *top = page->position().second;
        }
        page.reset();
    } catch (...) {
        // No box: the exit state tells the engine (6 unless the page had ended).
        try {
            InstallLog::Error(L"DialogDispatch failed for the dialog " + dialogName);
        } catch (...) {
            // Out of memory while logging: the exit state still tells the engine.
        }
    }
    return exitState;
}
