// ProgressMonitors.cpp — GetProgressMonitor, the full progress window and the small one, their
// templates and frames.
#include "ProgressMonitors.h"

#include "EntryGuard.h"
#include "FrollinModule.h"

#include <zavrel/dialogs/Dlg_Cancel2.h>
#include <zavrel/dialogs/ProgressMonitor.h>

#include <platform/ThreadMessages.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace {

using namespace platform::ui;

constexpr std::uint32_t kChild = kStyleChild | kStyleVisible;
constexpr std::uint32_t kStaticCentre = 0x0001;

// The window's own messages from the engine's thread (WM_USER + 300 and on).
constexpr std::uint32_t kTaskNameMessage = 0x0400 + 300;
constexpr std::uint32_t kSubTaskMessage = 0x0400 + 301;
constexpr std::uint32_t kCancelEnabledMessage = 0x0400 + 302;
constexpr std::uint32_t kEndWindowMessage = 0x0400 + 303;
// The last owner let go of a monitor whose window exists: its thread ends the window, and the
// message's payload, the monitor itself, is released there once the message was handled.
constexpr std::uint32_t kReleaseMessage = 0x0400 + 304;

const frollin::TemplateRegistration kTemplate4521(DialogTemplate{
    DlgProgressBar::kTemplateId,
    L"",
    kStylePopup | kStyleSysMenu,
    {0, 0, 331, 283},
    L"Tahoma 8",
    {
        {DlgProgressBar::kBannerId, L"Static", kChild | kStaticBitmap, L"", {0, 0, 326, 119}, ControlKind::Picture},
        {DlgProgressBar::kTaskNameId, L"Static", kChild, L"", {14, 130, 303, 10}},
        {DlgProgressBar::kSubTaskNameId, L"Static", kChild, L"", {14, 144, 303, 10}},
        {DlgProgressBar::kBarId, L"msctls_progress32", kChild, L"", {14, 160, 303, 14}, ControlKind::Progress},
        {DlgProgressBar::kCancelButtonId, L"Button", kChild | kStyleTabStop | kButtonDefaultPush, L"Cancel",
         {266, 262, 55, 14}},
    }});

const frollin::TemplateRegistration kTemplate7091(DialogTemplate{
    DlgMiniProgressBar::kTemplateId,
    L"",
    kStylePopup,
    {0, 0, 252, 84},
    L"Tahoma 8",
    {
        {DlgMiniProgressBar::kTaskNameId, L"Static", kChild | kStaticCentre, L"", {8, 8, 235, 24}},
        {-1, L"Static", kChild | kStaticBitmap, L"", {112, 40, 27, 25}, ControlKind::Picture,
         DlgMiniProgressBar::kFirstFrameBitmap},
    }});

const frollin::BitmapRegistration kMiniFrames[DlgMiniProgressBar::kFrameCount]{
    {7115, 40, 40}, {7116, 40, 40}, {7117, 40, 40}, {7118, 40, 40},
    {7119, 40, 40}, {7120, 40, 40}, {7121, 40, 40}, {7122, 40, 40},
};

// Whole seconds of the page model's clock (the timers' clock, virtual in tests).
std::int64_t NowSeconds() { return uiClock()->now().count() / 1000; }

std::shared_ptr<void> TextPayload(const std::wstring& text) { return std::make_shared<std::wstring>(text); }
const std::wstring& TextOf(const std::shared_ptr<void>& payload) {
    return *static_cast<const std::wstring*>(payload.get());
}

int ClampedToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// True on the thread that owns the page's window (rule 1 of the page model).
bool OnWindowThread(const Dialog& page) { return page.isWindow() && page.threadId() == platform::currentThreadId(); }

// The shared owner GetProgressMonitor hands out: a monitor is deleted where no handler of its
// window can run at the same time, on the window's thread while the window exists.
template <class Monitor>
std::shared_ptr<IProgressMonitor> OwnedForTheEngine(std::unique_ptr<Monitor> made) {
    return std::shared_ptr<Monitor>(made.release(), [](Monitor* monitor) {
        if (monitor->isWindow() && !OnWindowThread(*monitor)) {
            // When the window's thread takes no more messages the payload is released at once,
            // here, with no handler of the window left to run.
            (void)monitor->postMessage(kReleaseMessage, 0, 0, std::shared_ptr<Monitor>(monitor));
            return;
        }
        delete monitor;
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DlgProgressBar::DlgProgressBar(ProgressWindowTexts texts, std::shared_ptr<IStringResolver> keepAlive)
    : Dialog(kTemplateId), texts_(std::move(texts)), keepAlive_(std::move(keepAlive)) {}

DlgProgressBar::~DlgProgressBar() = default;

void DlgProgressBar::beginTask(const std::wstring& name, int totalWork) {
    if (started_) return;
    // A window that cannot be made stays absent; the monitor still counts and answers.
    static_cast<void>(create());
    totalWork_.store(totalWork);
    ApplyTaskName(name);
    if (Control* bar = item(kBarId)) {
        bar->setRange(0, totalWork);
        bar->setPosition(0);
    }
    setTimer(kBarTimerId, kBarInterval);
    show(true);
    started_ = true;
    motion_.Start(totalWork, NowSeconds());
}

int DlgProgressBar::remainingWork() {
    return ClampedToInt(totalWork_.load(std::memory_order_relaxed) - workDone_.load(std::memory_order_relaxed));
}

void DlgProgressBar::worked(int units) { workDone_.fetch_add(units, std::memory_order_relaxed); }

void DlgProgressBar::done() {
    killTimer(kBarTimerId);
    // On the system clock the filling is seen over at most a second; a virtual clock does not
    // move while the thread sleeps, so the steps follow one another at once there.
    const bool pause = !uiClock()->isVirtual();
    while (motion_.FillStep()) {
        SetBar(motion_.BarPosition());
        if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    windowReady_.store(false);
    destroyWindow();
}

void DlgProgressBar::setTaskName(const std::wstring& name) {
    if (OnWindowThread(*this))
        ApplyTaskName(name);
    else
        postMessage(kTaskNameMessage, 0, 0, TextPayload(name));
}

void DlgProgressBar::subTask(const std::wstring& name) {
    if (OnWindowThread(*this))
        ApplySubTask(name);
    else
        postMessage(kSubTaskMessage, 0, 0, TextPayload(name));
}

bool DlgProgressBar::isCanceled() {
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    return canceled_.load() && cancelEnabled_.load();
}

void DlgProgressBar::setCanceled(bool canceled) { canceled_.store(canceled); }

void DlgProgressBar::enableCancel(bool enable) {
    cancelEnabled_.store(enable);
    if (!windowReady_.load()) return;
    if (OnWindowThread(*this))
        ApplyCancelEnabled();
    else
        postMessage(kCancelEnabledMessage);
}

bool DlgProgressBar::onInitDialog() {
    Dialog::onInitDialog();
    windowReady_.store(true);
    if (Control* cancel = item(kCancelButtonId)) cancel->show(cancelEnabled_.load());
    ApplySubTask(L"");
    if (!texts_.caption.empty()) setCaption(texts_.caption);
    removeCloseCommand();
    if (!texts_.imageFolder.empty()) {
        // A banner that cannot be loaded leaves the picture empty.
        const Image banner = loadImageAt(texts_.imageFolder + texts_.imageFile);
        if (banner.loaded)
            if (Control* picture = item(kBannerId)) picture->setImage(banner);
    }
    if (Control* cancel = item(kCancelButtonId)) {
        if (!canceled_.load()) cancel->setText(texts_.cancelText);
        cancel->enable(cancelEnabled_.load());
    }
    return true;
}

bool DlgProgressBar::onCommand(int id, int code) {
    if (id != kCancelButtonId) return Dialog::onCommand(id, code);
    OnCancelButton();
    return true;
}

void DlgProgressBar::OnCancelButton() {
    // The engine may end the window (done) and drop the monitor while the confirmation is open;
    // the monitor lives until the answer is recorded. Declared first, released last.
    const std::shared_ptr<DlgProgressBar> keepAlive = weak_from_this().lock();
    // Held while the confirmation is open: the engine's isCanceled waits for the answer.
    const std::lock_guard<std::recursive_mutex> guard(lock_);
    int answer = kIdCancel;
    {
        const frollin::ModuleScope module;
        Dlg_Cancel2 confirmation;
        confirmation.caption = texts_.confirmationCaption;
        confirmation.message = texts_.confirmationMessage;
        confirmation.resumeText = texts_.resumeText;
        confirmation.exitText = texts_.exitText;
        if (Control* cancel = item(kCancelButtonId)) cancel->enable(false);
        answer = confirmation.Run();
    }
    if (answer == kIdOk) {
        canceled_.store(true);  // the button stays disabled
    } else if (Control* cancel = item(kCancelButtonId)) {
        cancel->enable(true);
    }
}

void DlgProgressBar::onTimer(std::uint32_t timerId) {
    if (timerId != kBarTimerId) {
        Dialog::onTimer(timerId);
        return;
    }
    SetBar(motion_.Tick(ClampedToInt(workDone_.load(std::memory_order_relaxed)), NowSeconds()));
}

bool DlgProgressBar::onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                               const std::shared_ptr<void>& payload) {
    switch (message) {
        case kTaskNameMessage: ApplyTaskName(TextOf(payload)); return true;
        case kSubTaskMessage: ApplySubTask(TextOf(payload)); return true;
        case kCancelEnabledMessage: ApplyCancelEnabled(); return true;
        case kReleaseMessage: destroyWindow(); return true;
        default: return Dialog::onMessage(message, wParam, lParam, payload);
    }
}

void DlgProgressBar::ApplyTaskName(const std::wstring& name) {
    if (Control* task = item(kTaskNameId)) task->setText(name);
    ApplySubTask(L"");
}

void DlgProgressBar::ApplySubTask(const std::wstring& name) {
    if (Control* subTask = item(kSubTaskNameId)) subTask->setText(name);
}

void DlgProgressBar::ApplyCancelEnabled() {
    if (Control* cancel = item(kCancelButtonId)) cancel->enable(cancelEnabled_.load());
}

void DlgProgressBar::SetBar(int position) {
    if (position == shownPosition_) return;
    shownPosition_ = position;
    if (Control* bar = item(kBarId)) bar->setPosition(position);
}

// ---------------------------------------------------------------------------------------------

DlgMiniProgressBar::DlgMiniProgressBar(std::wstring caption, std::shared_ptr<IStringResolver> keepAlive)
    : Dialog(kTemplateId), caption_(std::move(caption)), keepAlive_(std::move(keepAlive)) {}

DlgMiniProgressBar::~DlgMiniProgressBar() = default;

void DlgMiniProgressBar::beginTask(const std::wstring& name, int /*totalWork*/) {
    if (started_.load()) return;
    static_cast<void>(create());
    setCaption(caption_);
    if (Control* task = item(kTaskNameId)) task->setText(name);
    show(true);
    started_.store(true);
}

void DlgMiniProgressBar::done() { EndWindow(); }

void DlgMiniProgressBar::setTaskName(const std::wstring& name) {
    if (OnWindowThread(*this)) {
        if (Control* task = item(kTaskNameId)) task->setText(name);
    } else {
        postMessage(kTaskNameMessage, 0, 0, TextPayload(name));
    }
}

void DlgMiniProgressBar::setCanceled(bool canceled) {
    if (canceled) done();
}

void DlgMiniProgressBar::EndWindow() {
    if (OnWindowThread(*this))
        destroyWindow();
    else
        postMessage(kEndWindowMessage);
}

bool DlgMiniProgressBar::onInitDialog() {
    Dialog::onInitDialog();
    {
        // The frames are the library's, whoever pumps the window.
        const frollin::ModuleScope module;
        for (int frame = 0; frame < kFrameCount; ++frame)
            animation_.AddFrame(kFirstFrameBitmap + static_cast<std::uint32_t>(frame));
    }
    for (Control* control : children()) {
        if (control->id() == -1 && control->kind() == ControlKind::Picture) {
            animation_.SubclassControl(*control);
            break;
        }
    }
    enableCloseCommand(false);
    waitCursor_.store(true);
    return true;
}

// The window ignores its Close command.
void DlgMiniProgressBar::onSysCommand(std::uint32_t command) {
    if (command != kSysCommandClose) Dialog::onSysCommand(command);
}

void DlgMiniProgressBar::onDestroy() {
    animation_.OnDestroy();
    waitCursor_.store(false);
    Dialog::onDestroy();
}

bool DlgMiniProgressBar::onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                   const std::shared_ptr<void>& payload) {
    switch (message) {
        case kTaskNameMessage:
            if (Control* task = item(kTaskNameId)) task->setText(TextOf(payload));
            return true;
        case kEndWindowMessage:
        case kReleaseMessage: destroyWindow(); return true;
        default: return Dialog::onMessage(message, wParam, lParam, payload);
    }
}

// ---------------------------------------------------------------------------------------------

extern "C" std::shared_ptr<IProgressMonitor> GetProgressMonitor(
    const std::wstring& caption, const std::wstring& imageFolder, const std::wstring& imageFile,
    const std::wstring& cancelText, const std::wstring& confirmationCaption, const std::wstring& confirmationMessage,
    const std::wstring& resumeText, const std::wstring& exitText, std::shared_ptr<IStringResolver> keepAlive,
    int style) noexcept {
    return frollin::GuardedEntry(L"GetProgressMonitor", L"style " + std::to_wstring(style),
                                 [&]() -> std::shared_ptr<IProgressMonitor> {
                                     const frollin::ModuleScope module;
                                     if (style == 1)
                                         return OwnedForTheEngine(std::make_unique<DlgMiniProgressBar>(caption, keepAlive));
                                     return OwnedForTheEngine(std::make_unique<DlgProgressBar>(
                                         ProgressWindowTexts{caption, imageFolder, imageFile, cancelText,
                                                             confirmationCaption, confirmationMessage, resumeText,
                                                             exitText},
                                         keepAlive));
                                 });
}
