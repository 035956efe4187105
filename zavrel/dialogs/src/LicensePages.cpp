// LicensePages.cpp — the licence agreement pages, their templates and their makers.
#include "LicensePages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"
#include "RichTextFile.h"

#include <zavrel/shared/InstallLog.h>
#include <zavrel/shared/InstallerConstants.h>

#include <platform/HostPath.h>

#include <algorithm>
#include <utility>

namespace {

using namespace platform::ui;
using frollin::AutoRadio;

// Lays out the licence page, shows the agreement of the setup language and lets the user go on
// only after accepting. The two templates are registered when the program's static objects are
// built, each under the number its page class passes to DlgBase2. On opening, the page sets its
// texts, loads the agreement and then derives the state of Next from the accept button. Each later
// click on a choice goes through onCommand, which resets both buttons and derives Next again. The
// two templates share their control ids, so one class body serves both.
constexpr std::uint32_t kVerticalScroll = 0x00200000u;  // WS_VSCROLL
constexpr std::uint32_t kEditAutoVerticalScroll = 0x0040u;

DialogTemplate LicenseTemplate(std::uint32_t id, bool withBack) {
    // The flag given to AutoRadio marks the first button of the group, so accept opens the group
    // and decline continues it.
    DialogTemplate page = frollin::WizardPageTemplate(
        id, {
                ControlTemplate{DlgLicense::kAgreementId, L"RichEdit20W",
                                kStyleChild | kStyleVisible | kStyleTabStop | kVerticalScroll | kEditMultiLine |
                                    kEditReadOnly | kEditAutoVerticalScroll,
                                L"", {12, 50, 306, 150}},
                AutoRadio(DlgLicense::kAcceptId, {12, 208, 300, 12}, true),
                AutoRadio(DlgLicense::kDeclineId, {12, 224, 300, 12}, false),
            });
    if (!withBack)
        std::erase_if(page.controls, [](const ControlTemplate& c) { return c.id == DlgBase2::kBackButtonId; });
    return page;
}

const frollin::TemplateRegistration kTemplate4502(LicenseTemplate(DlgLicense::kTemplateId, true));
const frollin::TemplateRegistration kTemplate7126(LicenseTemplate(DlgTenvarkLicense::kTemplateId, false));

constexpr wchar_t kAcceptProperty[] = L"IsAcceptEULA";

// The ranges are spelled out, so only ASCII passes: "pt_BR" is accepted, while "..\x" fails at its
// first dot. The empty code passes too, which ShowAgreement relies on.
bool IsPlainLanguageCode(const std::wstring& code) {
    return std::all_of(code.begin(), code.end(), [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
               c == L'_';
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgLicense::DlgLicense(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgLicense(std::move(dialogId), std::move(context), kTemplateId) {}

DlgLicense::DlgLicense(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId)
    : DlgBase2(std::move(dialogId), std::move(context), templateId) {}

std::optional<std::wstring> DlgLicense::AgreementFile(const std::wstring& resourcesFolder,
                                                      const std::wstring& language) {
    if (!IsPlainLanguageCode(language)) return std::nullopt;
    // No separator is put after the folder, so it has to end with one: "C:\pkg\" and "en" give
    // "C:\pkg\en\license_en.rtf".
    return resourcesFolder + language + L"\\license_" + language + L".rtf";
}

bool DlgLicense::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextsFromUIText({{L"LicenseAgreement", kTitleId},
                               {L"YouMustAgree", kSubtitleId},
                               {L"IAccept", kAcceptId},
                               {L"IDoNotAccept", kDeclineId}});
    SetControlFontBold(kTitleId);
    ShowAgreement();
    // This comes after the base initialisation, because it reads the check state that the page
    // opens with.
    UpdateNextButton();
    return true;
}

// The agreement, or "Missing file: " and its name. Only a file under the package's resources
// folder, named from a plain language code, is ever opened: without a folder the name would be
// read relative to whatever the current folder is, and another code could lead anywhere.
void DlgLicense::ShowAgreement() {
    platform::ui::Control* box = item(kAgreementId);
    if (box == nullptr) return;
    const std::wstring folder = GetPropertyValue(L"$ui.resources.dir");
    const std::wstring language = GetPropertyValue(InstallerConstants::SetupUILanguagePropertyId);
    const std::optional<std::wstring> file = AgreementFile(folder, language);
    std::optional<std::string> agreement;
    // The code is judged before the folder, so when both are bad only the language code is logged.
    if (!file) {
        InstallLog::Error(L"The setup language \"" + language +
                          L"\" is not a language code; no licence agreement is read for it.");
    } else if (folder.empty()) {
        InstallLog::Error(L"The UI resources folder is not set; the licence agreement " + *file + L" cannot be read.");
    } else {
        agreement = frollin::ReadRichTextFile(platform::toHostPath(*file), kMaxAgreementCharacters);
    }
    // An agreement that could not be read ends in the else branch as well. There value_or has its
    // argument computed even when a file name exists; the dereference holds because the empty code
    // passes the check in AgreementFile.
    if (agreement) {
        box->setRtf(std::move(*agreement));
    } else {
        // The name as it would be, for the user to report; a code that is no plain code is left
        // out of it as an empty one would be.
        box->setText(std::wstring(kMissingFileText) + file.value_or(*AgreementFile(folder, L"")));
    }
}

bool DlgLicense::onCommand(int id, int code) {
    // The notification code is not looked at. Both checks are set explicitly, so choosing one
    // button clears the other.
    if (id != kAcceptId && id != kDeclineId) return DlgBase2::onCommand(id, code);
    SetCheckState(kAcceptId, id == kAcceptId ? 1 : 0);
    SetCheckState(kDeclineId, id == kDeclineId ? 1 : 0);
    UpdateNextButton();
    return true;
}

// Next follows accept alone: with decline chosen, or with neither button chosen, it is disabled.
void DlgLicense::UpdateNextButton() { EnableControl(kNextButtonId, GetCheckState(kAcceptId) == 1); }

void DlgLicense::LoadValues() {
    // The property is compared as text, so an empty value or "yes" matches neither button.
    CheckIfPropertyEquals(kAcceptId, kAcceptProperty, L"1");
    CheckIfPropertyEquals(kDeclineId, kAcceptProperty, L"0");
}

// ---------------------------------------------------------------------------------------------

DlgTenvarkLicense::DlgTenvarkLicense(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgLicense(std::move(dialogId), std::move(context), kTemplateId) {}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<IMFCDialog> MakeDlgLicense(const std::wstring& dialogId, const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgLicense>(dialogId, context);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkLicense(const std::wstring& dialogId,
                                                  const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkLicense>(dialogId, context);
}
