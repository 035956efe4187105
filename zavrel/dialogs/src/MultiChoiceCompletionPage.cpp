// MultiChoiceCompletionPage.cpp — the completion page with several check boxes, its template
// and its maker.
#include "MultiChoiceCompletionPage.h"

#include "CheckBoxChoices.h"
#include "CompletionOutcome.h"
#include "DialogTable.h"
#include "FrollinModule.h"
#include "EndOfRunTemplates.h"
#include "PageTemplates.h"

#include <zavrel/shared/InstallLog.h>

#include <platform/MessageBox.h>
#include <platform/Utf8.h>

namespace {

using namespace platform::ui;
using frollin::CompletionOutcome;
using frollin::StaticText;

// Reports how an install or removal ended and offers follow-up choices as check boxes made at run
// time. LoadValues reads the flags and lists and creates the boxes, onInitDialog sets texts, log
// link and initial checks, and StoreValues writes the checked names back. The initialisation uses
// the flags and box ids that LoadValues leaves behind, so LoadValues must have run by the time the
// base initialisation returns. Labels, names and box ids are tied together by index alone, so
// their order must not change in between.
const frollin::TemplateRegistration kTemplate4606(frollin::EndOfRunPageTemplate(
    DlgInstallCompleteMultiCheckBox::kTemplateId,
    {
        StaticText(DlgBase2::kTitleId, {121, 49, 188, 20}),
        {DlgInstallCompleteMultiCheckBox::kLinkId, L"Static", kStyleChild | kStaticNotify, L"", {121, 72, 175, 14},
         ControlKind::Link, 0, true},
        StaticText(DlgBase2::kSubtitleId, {121, 100, 188, 34}),
    }));

struct OutcomeTexts {
    const wchar_t* title;
    const wchar_t* description;
};

OutcomeTexts TextsOf(CompletionOutcome outcome) {
    switch (outcome) {
        case CompletionOutcome::UninstallFailed: return {L"FailureUnInstallTitle", L"FailureUnInstallDescription"};
        case CompletionOutcome::Uninstalled: return {L"SuccessUnInstallTitle", L"SuccessUnInstallDescription"};
        case CompletionOutcome::InstallFailed: return {L"FailureInstallTitle", L"FailureInstallDescription"};
        // Has a title of its own but shares the description of a plain success.
        case CompletionOutcome::InstalledWithWarnings: return {L"InstallationWithWarnings", L"SuccessInstallDescription"};
        // Leaves the switch for the shared return below, which also gives the success texts for a
        // value outside the enumeration.
        case CompletionOutcome::Installed: break;
    }
    return {L"SuccessInstallTitle", L"SuccessInstallDescription"};
}

void ErrorBox(const std::string& text) { platform::showMessageBox("ERROR", text, platform::MessageBoxIcon::Error); }

}  // namespace

DlgInstallCompleteMultiCheckBox::DlgInstallCompleteMultiCheckBox(std::wstring dialogId,
                                                                 std::shared_ptr<IProductContext> context)
    : DlgBase2(std::move(dialogId), std::move(context), kTemplateId) {
    SetBannerStyle(kBannerFull);
}

void DlgInstallCompleteMultiCheckBox::LoadValues() {
    labels_ = frollin::SplitChoiceList(GetPropertyValue(L"CheckBoxStringIDs"));
    names_ = frollin::SplitChoiceList(GetPropertyValue(L"CheckBoxNames"));
    selection_ = GetPropertyValue(L"CheckBoxSelection");
    isUninstall_ = frollin::IsSwitchOn(GetPropertyValue(L"ItIsUninstall"));
    backEnabled_ = frollin::IsSwitchOn(GetPropertyValue(L"EnableBackButton"));
    failed_ = frollin::IsSwitchOn(GetPropertyValue(L"InstallFailed"));
    // An uninstall stops before the lists are compared, so unequal lists raise no error box there
    // and no check boxes are made.
    if (isUninstall_) return;

    // Box i takes its label from one list and its name from the other. With three labels and two
    // names, onInitDialog would read names_[2], past the end.
    if (labels_.size() != names_.size()) {
        ErrorBox("Size of CheckBoxStringIDs and CheckBoxNames is UNEQUAL");
        return;
    }
    // This only warns; the loop below still makes a box for each entry.
    if (labels_.size() > frollin::kMostChoiceBoxes) {
        platform::showMessageBox("WARNING", "The product items is reaching its max.: 4", platform::MessageBoxIcon::None);
    }
    const Control* description = item(kSubtitleId);
    if (description == nullptr) {
        ErrorBox("Fails to find IDC_GENERIC_MSG2");
        return;
    }
    // Copied before controls are added, so the layout does not depend on the pointer staying valid
    // while createControl runs.
    const Rect descriptionRect = description->rect();
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        const std::wstring label = frollin::IsLabelTextReference(labels_[i]) ? LoadUIText(labels_[i], true) : labels_[i];
        const int id = frollin::kFirstChoiceBoxId + static_cast<int>(i);
        const ControlTemplate box{id, L"Button",
                                  kStyleChild | kStyleVisible | kStyleTabStop | kButtonMultiLine | kButtonAutoCheckBox,
                                  label, frollin::ChoiceBoxRect(descriptionRect, i)};
        // A failure ends the loop but keeps the boxes already made, which are still shown and
        // stored.
        if (createControl(box) == nullptr) {
            ErrorBox("Fails to create button - " + platform::toUtf8(label));
            return;
        }
        // Recorded only after creation succeeded, and no entry is ever skipped, so checkBoxIds_[i]
        // belongs to names_[i] even when the list ends early.
        checkBoxIds_.push_back(id);
    }
}

bool DlgInstallCompleteMultiCheckBox::onInitDialog() {
    DlgBase2::onInitDialog();
    RemoveCloseCommand();
    EnableControl(kBackButtonId, backEnabled_);
    EnableControl(kCancelButtonId, false);
    SetControlTextFromUIText(L"FinishButton", kNextButtonId);

    errorLog_.Scan(!isUninstall_, "Time taken to prase the zavrel.log is (seconds) ");
    SetControlTextFromUIText(L"HyperlinkText", kLinkId);
    errorLog_.Attach(*this);

    // The log check is passed as a function, not as a result, so ClassifyOutcome decides whether
    // it is called.
    const CompletionOutcome outcome = frollin::ClassifyOutcome(isUninstall_, failed_, &InstallLog::CheckIfDFOFailure);
    const OutcomeTexts texts = TextsOf(outcome);
    SetControlTextFromUIText(texts.title, kTitleId);
    SetControlTextFromUIText(texts.description, kSubtitleId);
    errorLog_.ShowFor(*this, outcome);
    errorLog_.AppendPointers();

    // Runs over the boxes made, not over the names, since there may be fewer boxes. Each one found
    // here also has a name at the same index.
    for (std::size_t i = 0; i < checkBoxIds_.size(); ++i) {
        Control* box = item(checkBoxIds_[i]);
        if (box == nullptr) continue;
        box->show(true);
        box->setCheck(frollin::SelectionHolds(selection_, names_[i]) ? 1 : 0);
    }
    return true;
}

void DlgInstallCompleteMultiCheckBox::StoreValues() {
    std::vector<bool> checked;
    // The result can be shorter than names_: if the second of three boxes could not be created, it
    // holds one entry against three names. JoinCheckedNames has to cope with that difference.
    for (const int id : checkBoxIds_) checked.push_back(GetCheckState(id) != 0);
    // Replaces the whole property. With boxes for "a" and "b", only "b" checked and an old value
    // "a|b|x", the new value is "b": names without a box are dropped too.
    SetPropertyValue(L"CheckBoxSelection", frollin::JoinCheckedNames(names_, checked));
}

bool DlgInstallCompleteMultiCheckBox::onCommand(int id, int code) {
    if (id == kCancelButtonId) return true;
    return DlgBase2::onCommand(id, code);
}

std::shared_ptr<IMFCDialog> MakeDlgInstallCompleteMultiCheckBox(const std::wstring& dialogId,
                                                                const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgInstallCompleteMultiCheckBox>(dialogId, context);
}
