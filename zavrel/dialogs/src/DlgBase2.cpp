// DlgBase2.cpp — the page base: the engine's page operations, the three buttons and the cancel
// confirmation, greying with the wait picture, validation messages, texts, banner, helpers and
// the background disk costing.
//
// Invariants:
//   1. Every operation but GetResult runs on the page's thread (the thread that made its
//      window); the result is written before the completion event is set.
//   2. The completion and close events are set at most once per arming and forgotten when set.
//   3. The close event is set only once the window and its controls are gone (after
//      destroyWindow returns), so the engine may drop the page as soon as it sees the event.
//   4. The disk-costing worker shares only its request with the page; the request reaches the
//      page as the payload of message 1132, and a page closed meanwhile never sees it.
#include <zavrel/dialogs/DlgBase2.h>

#include "CancelConfirmation.h"
#include "DriveSpace.h"
#include "FrollinModule.h"
#include "PackageImages.h"
#include "PageText.h"

#include <zavrel/core/util/StringUtil.h>

#include <zavrel/shared/InstallException.h>
#include <zavrel/shared/InstallLog.h>

#include <platform/HostPath.h>
#include <platform/MessageBox.h>
#include <platform/Utf8.h>

#include <Poco/Event.h>

#include <algorithm>
#include <exception>
#include <list>
#include <utility>

namespace {

// The worker's request: what it computes with, and what it found (null when GetDiskCost failed).
struct DiskCostRequest {
    std::shared_ptr<IProductContext> context;
    std::shared_ptr<std::list<std::shared_ptr<DiskCostInfo>>> result;
};

}  // namespace

using frollin::CollapseSpaceRuns;

DlgBase2::DlgBase2(std::wstring dialogId, std::shared_ptr<IProductContext> context, std::uint32_t templateId,
                   platform::ui::Dialog* /*parent*/)
    : platform::ui::Dialog(templateId),
      dialogId_(std::move(dialogId)),
      context_(std::move(context)),
      templateId_(templateId),
      resources_(platform::ui::currentResources()) {
    setName(dialogId_);
}

DlgBase2::~DlgBase2() = default;

// ---------------------------------------------------------------------------------------------
// The engine's operations

void DlgBase2::Show() {
    const int ret = create() ? 1 : 0;
    INSTALL_ASSERT(ret != 0);
    setForeground();
    show(true);
}

void DlgBase2::Close(Poco::Event* closed) {
    if (closeEvent_ == nullptr) closeEvent_ = closed;
    show(false);
    const int ret = destroyWindow() ? 1 : 0;
    INSTALL_ASSERT(ret != 0);
    if (Poco::Event* event = std::exchange(closeEvent_, nullptr)) event->set();
}

void DlgBase2::EnableControls() {
    for (platform::ui::Control* child : children()) {
        if (child->className() == L"Static") continue;
        if (std::find(alreadyDisabled_.begin(), alreadyDisabled_.end(), child->handle()) != alreadyDisabled_.end())
            continue;
        child->enable(true);
    }
    controlsDisabled_ = false;
    waitControl_.Stop();
}

void DlgBase2::DisableControls(bool wait) {
    alreadyDisabled_.clear();
    for (platform::ui::Control* child : children()) {
        if (child->className() == L"Static") continue;
        if (child->enabled())
            child->enable(false);
        else
            alreadyDisabled_.push_back(child->handle());
    }
    controlsDisabled_ = true;
    waitRequested_ = wait;
    if (wait) waitControl_.Arm();
}

void DlgBase2::SetCompletionEvent(Poco::Event* completion) {
    if (completionEvent_ != nullptr) return;
    completionEvent_ = completion;
    // Armed again on a shown page (after a rejected Next): the user may press again.
    if (isWindow() && visible()) readyForInput();
}

int DlgBase2::GetResult() { return result_; }

bool DlgBase2::ShowValidationMessage(const std::wstring& caption, const std::wstring& text, bool isWarning) {
    if (controlsDisabled_) waitControl_.Stop();
    const std::wstring heading = LoadUIText(isWarning ? L"ValidationWarning" : L"ValidationError");
    // "%s\n\n%s": the heading, an empty line, the validator's message.
    const std::string message = platform::toUtf8(heading + L"\n\n" + text);
    bool answeredNo = false;
    if (isWarning) {
        const int answer = platform::askMessageBox(platform::toUtf8(caption), message,
                                                   platform::MessageBoxIcon::Warning, {"Yes", "No"}, 0);
        answeredNo = answer == 1;
    } else {
        (void)platform::askMessageBox(platform::toUtf8(caption), message, platform::MessageBoxIcon::Error, {"OK"}, 0);
    }
    if (controlsDisabled_ && waitRequested_) waitControl_.Start();
    return answeredNo;
}

bool DlgBase2::PreTranslateMessage(const platform::ThreadMessage& message) { return preTranslateMessage(message); }

bool DlgBase2::preTranslateMessage(const platform::ThreadMessage& message) {
    if (message.message == platform::ui::kMessageKeyDown && message.wParam == platform::ui::kKeyEscape) {
        OnCancelCommand();
        return true;
    }
    return platform::ui::Dialog::preTranslateMessage(message);
}

// ---------------------------------------------------------------------------------------------
// Window handlers

bool DlgBase2::onInitDialog() {
    platform::ui::Dialog::onInitDialog();
    // The wait picture sits hidden in the middle of the page.
    int centreX = 0;
    int centreY = 0;
    if (resources_) {
        if (const auto found = resources_->dialogs.find(templateId_); found != resources_->dialogs.end()) {
            centreX = found->second.rect.width / 2;
            centreY = found->second.rect.height / 2;
        }
    }
    if (!waitControl_.Create(*this, centreX, centreY))
        InstallLog::Warn(L"The wait picture could not be made on the dialog " + dialogId_);

    setCaption(CollapseSpaceRuns(LoadUIText(L"DialogCaption")));
    SetControlTextFromUIText(L"Next", kNextButtonId);
    SetControlTextFromUIText(L"Previous", kBackButtonId);
    SetControlTextFromUIText(L"Cancel", kCancelButtonId);
    LoadValues();
    LoadBanner();
    return true;
}

void DlgBase2::LoadBanner() {
    std::wstring folder = GetPropertyValue(L"$ui.resources.dir");
    if (folder.empty()) {
        std::wstring current = platform::currentFolder();
        if (current.size() > 255) current.resize(255);
        folder = current + L"\\setup.ui.framework\\resources\\";
    }
    switch (bannerStyle_) {
        case kBannerFull: folder += L"\\dialogFull.bmp"; break;
        case kBannerTop: folder += L"\\dialogTop.bmp"; break;
        case kBannerProgressBar: folder += L"\\dialogProgressBar.bmp"; break;
        default: bannerImage_ = {}; return;
    }
    // A banner that cannot be loaded is simply not shown. Pages one after another show the same
    // banner: the library keeps what it read while the file stays the same.
    bannerImage_ = frollin::LoadPackageImage(folder);
    if (!bannerImage_.loaded) bannerImage_.source = folder;
}

bool DlgBase2::onCommand(int id, int code) {
    const bool button = id == kNextButtonId || id == kBackButtonId || id == kCancelButtonId;
    // Enter reaches the default button's command even while that button is disabled (a page
    // without a choice yet): a disabled button does nothing.
    if (button && item(id) != nullptr && !IsControlEnabled(id)) return true;
    switch (id) {
        case kNextButtonId: OnNext(); return true;
        case kBackButtonId: OnBack(); return true;
        case kCancelButtonId: OnCancelCommand(); return true;
        default: return platform::ui::Dialog::onCommand(id, code);
    }
}

void DlgBase2::onSysCommand(std::uint32_t command) {
    if (command != platform::ui::kSysCommandClose) {
        platform::ui::Dialog::onSysCommand(command);
        return;
    }
    OnCancelCommand();
    // The default processing ends in onCancel, which keeps the window for the engine to close.
    if (!cancelDeclined_) platform::ui::Dialog::onSysCommand(command);
}

void DlgBase2::onOK() {}

void DlgBase2::onCancel() {}

void DlgBase2::onDestroy() {
    waitControl_.Stop();
    waitControl_.Detach();
    platform::ui::Dialog::onDestroy();
}

bool DlgBase2::onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                         const std::shared_ptr<void>& payload) {
    if (message != kDiskCostMessage) return platform::ui::Dialog::onMessage(message, wParam, lParam, payload);
    TakeDiskCostResult(payload);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Buttons and the cancel handling

void DlgBase2::SetCompleted(int result) {
    result_ = result;
    if (Poco::Event* event = std::exchange(completionEvent_, nullptr)) event->set();
}

void DlgBase2::OnNext() {
    StoreValues();
    SetCompleted(kResultNext);
}

void DlgBase2::OnBack() { SetCompleted(kResultBack); }

void DlgBase2::OnCancelCommand() {
    cancelDeclined_ = false;
    if (!skipCancelConfirmation_ &&
        !frollin::ConfirmCancel(*this, resources_, [this](const std::wstring& key) { return LoadUIText(key); })) {
        cancelDeclined_ = true;
        return;
    }
    SetCompleted(kResultCancel);
}

// ---------------------------------------------------------------------------------------------
// Helpers

void DlgBase2::SetControlText(int controlId, const std::wstring& text) {
    if (platform::ui::Control* control = item(controlId)) control->setText(text);
}

std::wstring DlgBase2::GetControlText(int controlId) const {
    const platform::ui::Control* control = item(controlId);
    return control != nullptr ? control->text() : std::wstring();
}

void DlgBase2::SetCheckState(int controlId, int state) {
    if (platform::ui::Control* control = item(controlId)) control->setCheck(state);
}

int DlgBase2::GetCheckState(int controlId) const {
    const platform::ui::Control* control = item(controlId);
    return control != nullptr ? control->check() : 0;
}

void DlgBase2::EnableControl(int controlId, bool enable) {
    if (platform::ui::Control* control = item(controlId)) control->enable(enable);
}

bool DlgBase2::IsControlEnabled(int controlId) const {
    const platform::ui::Control* control = item(controlId);
    return control != nullptr && control->enabled();
}

void DlgBase2::CheckRadioInGroup(const int* controlIds, int selectedId) {
    for (const int* id = controlIds; id != nullptr && *id != -1; ++id) SetCheckState(*id, *id == selectedId ? 1 : 0);
}

void DlgBase2::SetControlFontBold(int controlId) {
    if (platform::ui::Control* control = item(controlId)) control->setFontWeight(700);
}

void DlgBase2::RemoveCloseCommand() { removeCloseCommand(); }

std::wstring DlgBase2::LoadUIText(const std::wstring& key, bool raw) const {
    const std::wstring reference = raw ? key : L"#" + key + L"#";
    return frollin::WithLineBreaks(FormatText(reference));
}

void DlgBase2::SetControlTextFromUIText(const std::wstring& key, int controlId) {
    const std::wstring text = LoadUIText(key);
    if (!text.empty()) SetControlText(controlId, PocoWrapper::trim(text));
}

void DlgBase2::SetControlTextsFromUIText(std::initializer_list<std::pair<const wchar_t*, int>> texts) {
    for (const auto& [key, controlId] : texts) SetControlTextFromUIText(key, controlId);
}

std::wstring DlgBase2::FormatText(const std::wstring& text) const {
    return context_ ? context_->FormatString(text, std::wstring()) : text;
}

std::wstring DlgBase2::GetPropertyValue(const std::wstring& name) const {
    if (!context_) return {};
    const auto value = context_->GetArgument(name);
    return value ? *value : std::wstring();
}

void DlgBase2::SetPropertyValue(const std::wstring& name, const std::wstring& value) {
    if (context_) context_->SetProperty(name, value);
}

void DlgBase2::SetControlTextFromProperty(int controlId, const std::wstring& name) {
    const std::wstring value = GetPropertyValue(name);
    if (!value.empty()) SetControlText(controlId, PocoWrapper::trim(value));
}

void DlgBase2::CheckIfPropertyEquals(int controlId, const std::wstring& name, const std::wstring& text) {
    const std::wstring value = GetPropertyValue(name);
    if (value.empty()) return;
    SetCheckState(controlId, PocoWrapper::trim(value) == text ? 1 : 0);
}

bool DlgBase2::IsTrueText(const std::wstring& text) {
    const std::wstring lowered = PocoWrapper::toLower(text);
    return lowered == L"1" || lowered == L"true" || lowered == L"good" || lowered == L"yes";
}

std::vector<std::wstring> DlgBase2::SplitText(const std::wstring& text, const std::wstring& separators) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::size_t stop = end == std::wstring::npos ? text.size() : end;
        if (stop > start) parts.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// ---------------------------------------------------------------------------------------------
// Background disk costing

void DlgBase2::OnDiskCostResult(std::map<std::wstring, std::uint64_t> /*bytesByDrive*/) {}

void DlgBase2::StartDiskCosting() {
    DisableControls(true);
    auto request = std::make_shared<DiskCostRequest>();
    request->context = context_;
    const platform::ui::WindowHandle window = handle();
    const std::wstring id = dialogId_;
    const bool diskCostingWorkerThread = frollin::LibraryWorkers().Start([request, window, id]() mutable {
        try {
            request->result = request->context->GetDiskCost();
        } catch (const std::exception& e) {
            InstallLog::Error(L"Disk costing failed for the dialog " + id + L": " + platform::fromUtf8(e.what()));
        } catch (...) {
            InstallLog::Error(L"Disk costing failed for the dialog " + id);
        }
        // A page whose window went meanwhile never sees the request: the model drops the
        // message and releases it.
        (void)platform::ui::postWindowMessage(window, kDiskCostMessage, 0, 0, std::move(request));
    });
    INSTALL_ASSERT(diskCostingWorkerThread != 0);
}

void DlgBase2::TakeDiskCostResult(const std::shared_ptr<void>& payload) {
    const auto request = std::static_pointer_cast<DiskCostRequest>(payload);
    if (!request) return;
    request->context.reset();
    std::map<std::wstring, std::uint64_t> bytesByDrive;
    if (request->result) bytesByDrive = frollin::RequiredBytesOfDiskCost(*request->result);
    EnableControls();
    OnDiskCostResult(std::move(bytesByDrive));
}
