// DlgBase.cpp — the modal page base: position, texts, banner, the three buttons with the
// page's own validation, the cancel confirmation, and the validating window around the page.
//
// Invariants:
//   1. The result is 6 until a button ends the page; only Next after passed validation (0),
//      Back (1) and Exit setup (2) end the modal loop, and each saves the window's position.
//   2. previousValues_ is empty outside OnNext: a Next that fails validation, or throws, undoes
//      its writes before it returns; one that passes forgets them.
#include "DlgBase.h"

#include "CancelConfirmation.h"
#include "PackageImages.h"
#include "PageText.h"

#include <oxbel/Oxbel.h>

#include <zavrel/core/properties/IPropertyBank.h>
#include <zavrel/core/ui/ValidatorBank.h>
#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>
#include <platform/MessageBox.h>
#include <platform/Utf8.h>

#include <algorithm>

using frollin::CollapseSpaceRuns;
using frollin::WithLineBreaks;

// Keeps the resources current at construction in resources_, so the cancel confirmation can use
// them later whatever is current by then. The position arrives as plain numbers: DialogDispatch
// passes -1 for a null pointer.
DlgBase::DlgBase(std::uint32_t templateId, PageArguments arguments)
    : platform::ui::Dialog(templateId),
      dialogId_(std::move(arguments.dialogId)),
      left_(arguments.left),
      top_(arguments.top),
      context_(std::move(arguments.context)),
      resources_(platform::ui::currentResources()) {
    setName(dialogId_);
    // The window around the pages may not exist, so the pointer is tested. It is hidden while this
    // page is up, and the destructor decides what becomes of it.
    if (IValidatingDialog* validating = GetValidatingDialog()) validating->Hide();
}

// What happens to the validating window depends on how the page ended: Next shows it again under
// the product's caption, Cancel deletes it, and Back or 6 leaves it as it is. This runs at
// page.reset() in DialogDispatch, after the result and position have been read.
DlgBase::~DlgBase() {
    if (result_ == kResultNext) {
        if (IValidatingDialog* validating = GetValidatingDialog()) {
            validating->SetCaption(context_ ? context_->FormatString(L"#DialogCaption#") : std::wstring());
            validating->Show();
        }
    } else if (result_ == kResultCancel) {
        DeleteValidatingDialog();
    }
}

// ---------------------------------------------------------------------------------------------
// Window handlers

bool DlgBase::onInitDialog() {
    platform::ui::Dialog::onInitDialog();
    // Both coordinates must be zero or more. With left -1 and top 40 the window is not moved at
    // all.
    if (left_ >= 0 && top_ >= 0) moveWindow(left_, top_);
    setCaption(CollapseSpaceRuns(LoadUIText(L"DialogCaption")));
    SetControlTextsFromUIText({{L"Next", kNextButtonId}, {L"Previous", kBackButtonId}, {L"Cancel", kCancelButtonId}});
    LoadValues();
    LoadBanner();
    return true;
}

void DlgBase::LoadBanner() {
    // The property names the folder when it is set. Otherwise the folder is built from the
    // process's current folder, so the banner then depends on where the process runs.
    std::wstring folder = GetPropertyValue(L"$ui.resources.dir");
    if (folder.empty()) {
        std::wstring current = platform::currentFolder();
        // Bounds the path: a current folder of 300 characters is cut to its first 255 before the
        // fixed tail is added.
        if (current.size() > 255) current.resize(255);
        folder = current + L"\\setup.ui.framework\\resources\\";
    }
    // Every page of this build shows the top strip, read once for all pages while its file stays
    // the same; a banner that cannot be loaded is not shown.
    bannerImage_ = frollin::LoadPackageImage(folder + L"\\dialogTop.bmp");
}

bool DlgBase::onCommand(int id, int code) {
    const bool button = id == kNextButtonId || id == kBackButtonId || id == kCancelButtonId;
    // Enter reaches the default button's command even while that button is disabled.
    if (button && item(id) != nullptr && !item(id)->enabled()) return true;
    switch (id) {
        case kNextButtonId: OnNext(); return true;
        case kBackButtonId: OnBack(); return true;
        case kCancelButtonId: OnCancelCommand(); return true;
        default: return platform::ui::Dialog::onCommand(id, code);
    }
}

// The close command asks the same confirmation as the Cancel button. It reaches the base class
// only when the user did not decline, and commands other than close go straight there.
void DlgBase::onSysCommand(std::uint32_t command) {
    if (command != platform::ui::kSysCommandClose) {
        platform::ui::Dialog::onSysCommand(command);
        return;
    }
    OnCancelCommand();
    if (!cancelDeclined_) platform::ui::Dialog::onSysCommand(command);
}

// Empty, as is onCancel, so that neither handler ends the page. OnNext, OnBack and OnCancelCommand
// do that, and they set result_ and the position first.
void DlgBase::onOK() {}

void DlgBase::onCancel() {}

// Escape is taken before the dialog handles its keys and is consumed whatever the user answers, so
// a declined cancel leaves the page open.
bool DlgBase::preTranslateMessage(const platform::ThreadMessage& message) {
    if (message.message == platform::ui::kMessageKeyDown && message.wParam == platform::ui::kKeyEscape) {
        OnCancelCommand();
        return true;
    }
    return platform::ui::Dialog::preTranslateMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Buttons

void DlgBase::SavePosition() { std::tie(left_, top_) = windowPosition(); }

void DlgBase::OnNext() {
    // Must come before endDialog, while the window can still be asked for its place;
    // DialogDispatch hands the position back after the modal loop.
    SavePosition();
    bool passed = false;
    try {
        // The values have to be stored first, because the validators check the context's
        // properties and not the controls.
        StoreValues();
        result_ = kResultNext;
        passed = Validate();
    } catch (...) {
        // Restores the properties before the exception travels on, so a failed Next leaves no
        // half-written set of values.
        UndoWrites();
        throw;
    }
    if (!passed) {
        UndoWrites();
        readyForInput();  // the user may change the values and press again
        return;
    }
    // Drops only the record of old values; the new ones stay in the context.
    previousValues_.clear();
    endDialog(platform::ui::kIdOk);
}

void DlgBase::OnBack() {
    SavePosition();
    result_ = kResultBack;
    // Ends with the same code as Next. Callers tell the two apart by result_, and DialogDispatch
    // compares the modal return value only with -1.
    endDialog(platform::ui::kIdOk);
}

void DlgBase::OnCancelCommand() {
    // Cleared on every attempt, since onSysCommand reads it right afterwards and an earlier
    // refusal must not count again.
    cancelDeclined_ = false;
    if (!frollin::ConfirmCancel(*this, resources_, [this](const std::wstring& key) { return LoadUIText(key); })) {
        cancelDeclined_ = true;
        return;
    }
    SavePosition();
    result_ = kResultCancel;
    endDialog(platform::ui::kIdCancel);
}

// True lets Next go on. A missing context, validator bank or result list counts as passed.
bool DlgBase::Validate() {
    const auto validators = context_ ? context_->GetValidatorBank() : nullptr;
    if (!validators) return true;
    const auto results = validators->Validate(context_->GetOptionalWriteProperties());
    if (!results || results->allValid) return true;

    std::wstring warnings;
    std::wstring errors;
    for (const auto& [kind, message] : results->results) {
        // Kind 1 is a warning and kind 2 an error; a result of another kind adds no text.
        if (kind == 1) warnings += context_->FormatString(message) + L"\n\n";
        if (kind == 2) errors += context_->FormatString(message) + L"\n\n";
    }
    const std::string caption = platform::toUtf8(LoadUIText(L"ValidationCaption"));
    std::wstring body;
    if (!errors.empty()) body += LoadUIText(L"ValidationError") + L"\n" + errors + L"\n\n";
    if (!warnings.empty()) body += LoadUIText(L"ValidationWarning") + L"\n" + warnings + L"\n\n";
    const std::string text = platform::toUtf8(WithLineBreaks(body));
    // The question about warnings wins when there are errors too; errors keep the page whatever
    // the answer, warnings answered No let it go on.
    if (!warnings.empty()) {
        const int answer = platform::askMessageBox(caption, text, platform::MessageBoxIcon::Warning, {"Yes", "No"}, 0);
        // The answer is the button's index: with warnings only, Yes (0) keeps the page and No (1)
        // returns true. With an error present, both return false.
        return errors.empty() && answer == 1;
    }
    (void)platform::askMessageBox(caption, text, platform::MessageBoxIcon::Error, {"OK"}, 0);
    return false;
}

void DlgBase::UndoWrites() {
    // Goes from the last recorded write to the first. The context needs no test, because
    // SetPropertyValue records nothing without one.
    for (auto it = previousValues_.rbegin(); it != previousValues_.rend(); ++it) context_->SetValue(it->first, it->second);
    previousValues_.clear();
}

// ---------------------------------------------------------------------------------------------
// Helpers

void DlgBase::SetControlText(int controlId, const std::wstring& text) {
    // An id the template lacks is skipped, as in the other control helpers; the getters then
    // answer an empty text or 0.
    if (platform::ui::Control* control = item(controlId)) control->setText(text);
}

std::wstring DlgBase::GetControlText(int controlId) const {
    const platform::ui::Control* control = item(controlId);
    return control != nullptr ? control->text() : std::wstring();
}

void DlgBase::SetCheckState(int controlId, int state) {
    if (platform::ui::Control* control = item(controlId)) control->setCheck(state);
}

int DlgBase::GetCheckState(int controlId) const {
    const platform::ui::Control* control = item(controlId);
    return control != nullptr ? control->check() : 0;
}

void DlgBase::EnableControl(int controlId, bool enable) {
    if (platform::ui::Control* control = item(controlId)) control->enable(enable);
}

void DlgBase::SetControlFontBold(int controlId) {
    if (platform::ui::Control* control = item(controlId)) control->setFontWeight(700);
}

std::wstring DlgBase::LoadUIText(const std::wstring& key) const {
    // The key "Next" is looked up as "#Next#". Without a context that marked key itself is the
    // text.
    return WithLineBreaks(context_ ? context_->FormatString(L"#" + key + L"#") : L"#" + key + L"#");
}

void DlgBase::SetControlTextsFromUIText(std::initializer_list<std::pair<const wchar_t*, int>> texts) {
    for (const auto& [key, controlId] : texts) {
        const std::wstring text = LoadUIText(key);
        // An empty text leaves the control with what the template gave it.
        if (!text.empty()) SetControlText(controlId, PocoWrapper::trim(text));
    }
}

std::wstring DlgBase::GetPropertyValue(const std::wstring& name) const {
    if (!context_) return {};
    const auto properties = context_->GetPropertyBank();
    return properties ? properties->getValue(name) : std::wstring();
}

void DlgBase::SetPropertyValue(const std::wstring& name, const std::wstring& value) {
    if (!context_) return;
    // Only the first write of a name is recorded. If a property goes from A to B and then to C,
    // the record holds A, and undoing brings back A, not B.
    const bool recorded = std::any_of(previousValues_.begin(), previousValues_.end(),
                                      [&name](const auto& previous) { return previous.first == name; });
    // The old value must be read before SetValue replaces it.
    if (!recorded) previousValues_.emplace_back(name, GetPropertyValue(name));
    context_->SetValue(name, value);
}

void DlgBase::SetControlTextFromProperty(int controlId, const std::wstring& name) {
    const std::wstring value = GetPropertyValue(name);
    if (!value.empty()) SetControlText(controlId, PocoWrapper::trim(value));
}

void DlgBase::CheckIfPropertyEquals(int controlId, const std::wstring& name, const std::wstring& text) {
    const std::wstring value = GetPropertyValue(name);
    // An empty property leaves the check state untouched; any other value sets or clears it. The
    // comparison is exact in letter case, and only the property's side is trimmed.
    if (value.empty()) return;
    SetCheckState(controlId, PocoWrapper::trim(value) == text ? 1 : 0);
}
