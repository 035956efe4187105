// PrerequisitePages.cpp — the two prerequisite pages, their templates and their makers.
#include "PrerequisitePages.h"

#include "DialogTable.h"
#include "FrollinModule.h"
#include "PageTemplates.h"

namespace {

using namespace platform::ui;

// Shows the results of the prerequisite checks as a list with the failure reason of the selected
// row below it. Both pages share the same controls and the same filling code; the derived page
// differs in its blocking-only flag and in having a single Exit button. On opening, the base page
// sets the captions, loads the icons, adds the columns and then the rows, and selects the first
// failure. Each inserted row stores its reason in reasons_ under its list index, and later clicks
// and selection changes read it from there.
constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
constexpr std::uint32_t kBorder = 0x00800000u;
constexpr std::uint32_t kListViewReport = 0x0001u;
constexpr std::uint32_t kListViewSingleSelection = 0x0004u;
constexpr std::uint32_t kListViewShowSelectionAlways = 0x0008u;

// Both templates are built from these controls, so DlgTenvarkPreRequisites uses the ids of
// DlgPreRequisites and the inherited code finds them. The single-selection style matters because
// only one reason is shown at a time.
std::vector<ControlTemplate> ResultControls() {
    return {
        frollin::StaticText(DlgPreRequisites::kDetailsId, {20, 44, 291, 10}),
        {DlgPreRequisites::kListId, L"SysListView32",
         kChild | kStyleTabStop | kBorder | kListViewReport | kListViewSingleSelection | kListViewShowSelectionAlways,
         L"", {20, 56, 291, 120}},
        frollin::StaticText(DlgPreRequisites::kHintId, {20, 182, 291, 10}),
        frollin::StaticText(DlgPreRequisites::kReasonId, {20, 194, 291, 50}),
    };
}

// The lambda runs at once, so the frame can be altered before it is registered.
const frollin::TemplateRegistration kTemplate4516([] {
    DialogTemplate page = frollin::WizardPageTemplate(DlgPreRequisites::kTemplateId, ResultControls());
    // Retry/Back stands where the frame's Back does.
    for (auto& control : page.controls) {
        // With its own id the button no longer arrives as the frame's Back command; onCommand
        // handles it, and onInitDialog can tell by the id whether the page has it.
        if (control.id == DlgBase2::kBackButtonId) control.id = DlgPreRequisites::kRetryBackId;
    }
    return page;
}());

const frollin::TemplateRegistration kTemplate7127([] {
    DialogTemplate page = frollin::WizardPageTemplate(DlgTenvarkPreRequisites::kTemplateId, ResultControls());
    // One button, Exit, where the frame's Cancel stands.
    std::erase_if(page.controls, [](const ControlTemplate& control) {
        return control.id == DlgBase2::kBackButtonId || control.id == DlgBase2::kNextButtonId;
    });
    for (auto& control : page.controls) {
        if (control.id != DlgBase2::kCancelButtonId) continue;
        control.id = DlgTenvarkPreRequisites::kExitId;
        // Clears only the button type bits, so child, visible and tab stop styles survive, and
        // then makes Exit the button that Enter presses.
        control.style = (control.style & ~kButtonTypeMask) | kButtonDefaultPush;
        // A first caption only; onInitDialog replaces it with the UI text Exit_Button.
        control.text = L"Exit";
    }
    return page;
}());

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgPreRequisites::DlgPreRequisites(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgPreRequisites(std::move(dialogId), std::move(context), kTemplateId, false) {}

// The shared constructor: a derived page brings its own template, and blockingOnly is passed on to
// PrerequisiteResults::Fill when the list is filled.
DlgPreRequisites::DlgPreRequisites(std::wstring dialogId, std::shared_ptr<IProductContext> context,
                                   std::uint32_t templateId, bool blockingOnly)
    : DlgBase2(std::move(dialogId), std::move(context), templateId), blockingOnly_(blockingOnly) {}

bool DlgPreRequisites::onInitDialog() {
    DlgBase2::onInitDialog();
    SetControlTextFromUIText(L"CheckPreRequisitesTitle", kTitleId);
    SetControlFontBold(kTitleId);
    SetControlTextFromUIText(L"CheckPreRequisitesSubTitle", kSubtitleId);
    SetControlTextFromUIText(L"PreRequsitiesDetails", kDetailsId);
    SetControlTextFromUIText(L"Hints_Why_Fails", kHintId);
    // The Tenvark template has no such button, so the caption is looked up only when the control
    // exists.
    if (item(kRetryBackId) != nullptr) {
        SetControlTextFromUIText(PrerequisiteResults::BackButtonKey(GetPropertyValue(PrerequisiteResults::kRetryProperty)),
                                 kRetryBackId);
    }
    SetControlText(kReasonId, L"");
    const std::wstring ids = GetPropertyValue(PrerequisiteResults::kIdsProperty);
    Control* list = item(kListId);
    // Without the list there is nothing to fill, but the captions are already in place.
    if (list == nullptr) return true;
    // Icons and columns come before the rows, which refer to the icons by number and write into
    // columns 1 and 2.
    LoadStatusIcons(*list);
    rowCount_ = 0;
    int column = 0;
    for (const auto& [title, width] : PrerequisiteResults::Columns([this](const std::wstring& key) { return Text(key); })) {
        list->insertColumn(column++, title, width, 0);
    }
    FillList(*list, ids);
    // A negative value means that nothing failed. Otherwise the mark has to be set before
    // ShowFailureReason, which reads the row from it.
    if (firstFailure_ >= 0) {
        list->setSelectionMark(firstFailure_);
        (void)list->selectRow(firstFailure_);
        ShowFailureReason();
    } else {
        list->setSelectionMark(0);
        (void)list->selectRow(0);
    }
    return true;
}

// The rows use their icon value as a position in this list. One image is therefore added for each
// source, in source order, even if neither the file nor the built-in icon loads; leaving one out
// would shift the icons after it.
void DlgPreRequisites::LoadStatusIcons(Control& list) {
    std::vector<Image> images;
    for (const auto& source : PrerequisiteResults::StatusIconSources(GetPropertyValue(L"$ui.resources.dir"))) {
        // A file that is there but no icon falls back to the built-in one as well.
        Image image = source.file.empty() ? Image{} : loadImageAt(source.file);
        if (!image.loaded) image = loadIconResource(static_cast<std::uint32_t>(source.resourceId));
        images.push_back(std::move(image));
    }
    list.setImages(std::move(images));
}

// PrerequisiteResults::Fill works out the rows and reaches the page only through the two lookups,
// one for properties and one for UI texts. This method copies its table into the control.
void DlgPreRequisites::FillList(Control& list, const std::wstring& ids) {
    const auto table = PrerequisiteResults::Fill(
        ids, blockingOnly_, [this](const std::wstring& name) { return GetPropertyValue(name); },
        [this](const std::wstring& key) { return Text(key); });
    for (const auto& row : table.rows) {
        const int index = list.insertRow(rowCount_, row.description, static_cast<int>(row.icon));
        // A row that could not be inserted is skipped without advancing rowCount_, so the next one
        // takes its position.
        if (index < 0) continue;
        ++rowCount_;
        (void)list.setCellText(index, 1, row.type);
        (void)list.setCellText(index, 2, row.status);
        // Filed under the index the control returned, not under a loop counter. With index 2 and
        // an empty vector the size becomes 3, and entries 0 and 1 are empty strings.
        if (reasons_.size() <= static_cast<std::size_t>(index)) reasons_.resize(index + 1);
        reasons_[index] = row.reason;
    }
    firstFailure_ = table.firstFailure;
    // Next is only ever disabled here, not enabled again, so a blocking result holds for as long
    // as the page is open.
    if (table.nextBlocked) EnableControl(kNextButtonId, false);
}

void DlgPreRequisites::ShowFailureReason() {
    Control* list = item(kListId);
    if (list == nullptr) return;
    const int mark = list->selectionMark();
    // With no marked row the text shown so far is left alone.
    if (mark < 0) return;
    // The bounds check covers a change notification that arrives while a row is being inserted,
    // before its reason is stored.
    const std::wstring reason = static_cast<std::size_t>(mark) < reasons_.size() ? reasons_[mark] : std::wstring();
    SetControlText(kReasonId, PrerequisiteResults::FailureText(reason, [this](const std::wstring& key) { return Text(key); }));
}

// The button has its own id, so it is routed to OnBack here; other commands, Next and Cancel among
// them, go to the base class.
bool DlgPreRequisites::onCommand(int id, int code) {
    if (id == kRetryBackId && code == kButtonClicked) {
        OnBack();  // the engine decides what Retry means
        return true;
    }
    return DlgBase2::onCommand(id, code);
}

bool DlgPreRequisites::onNotify(Notification& notification) {
    if (notification.controlId == kListId &&
        (notification.code == kNotifyClick || notification.code == kListViewItemChanged)) {
        ShowFailureReason();
        return true;
    }
    return DlgBase2::onNotify(notification);
}

std::shared_ptr<IMFCDialog> MakeDlgPreRequisites(const std::wstring& dialogId,
                                                 const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgPreRequisites>(dialogId, context);
}

// ---------------------------------------------------------------------------------------------

DlgTenvarkPreRequisites::DlgTenvarkPreRequisites(std::wstring dialogId, std::shared_ptr<IProductContext> context)
    : DlgPreRequisites(std::move(dialogId), std::move(context), kTemplateId, true) {}

// The inherited method does all the work, including the list; only the Exit caption is added.
bool DlgTenvarkPreRequisites::onInitDialog() {
    DlgPreRequisites::onInitDialog();
    SetControlTextFromUIText(L"Exit_Button", kExitId);
    return true;
}

bool DlgTenvarkPreRequisites::onCommand(int id, int code) {
    if (id == kExitId && code == kButtonClicked) {
        // Has to be set before OnCancelCommand, which would otherwise go through the cancel
        // confirmation. Exit is the only button on this page, so there is no choice to confirm.
        SetSkipCancelConfirmation(true);
        OnCancelCommand();
        return true;
    }
    return DlgPreRequisites::onCommand(id, code);
}

std::shared_ptr<IMFCDialog> MakeDlgTenvarkPreRequisites(const std::wstring& dialogId,
                                                        const std::shared_ptr<IProductContext>& context) {
    return std::make_shared<DlgTenvarkPreRequisites>(dialogId, context);
}
