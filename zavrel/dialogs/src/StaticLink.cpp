// StaticLink.cpp — the hyperlink control: subclassing, the three texts tried in order, the
// link rules before the shell, the colour change and the beep.
#include "StaticLink.h"

#include "FrollinModule.h"
#include "LinkTargets.h"

#include <platform/Shell.h>

#include <zavrel/shared/InstallLog.h>

using namespace platform::ui;

// Turns a control of a page into a hyperlink: SubclassDlgItem ties the two together,
// onControlMessage turns a click or a space into OpenLink, and OpenLink passes its candidate texts
// to TryOpen one by one. The link keeps the page, the control id and the window handle rather than
// a Control pointer, and control() looks the control up afresh at each use, so a window that is
// gone reads as null. The page object itself must still exist at that moment, because control()
// calls into it.
CStaticLink::~CStaticLink() {
    if (Control* subclassed = control()) subclassed->subclass(nullptr);
}

bool CStaticLink::SubclassDlgItem(int controlId, Dialog& page) {
    Control* item = page.item(controlId);
    if (item == nullptr) return false;
    page_ = &page;
    controlId_ = controlId;
    controlHandle_ = item->handle();
    item->subclass(this);
    item->setKind(ControlKind::Link);  // a plain static of a template becomes a link too
    // A target set before the take-over was only stored, as there was no control to give it to, so
    // it is handed over here.
    item->setLinkTarget(target_);
    return true;
}

void CStaticLink::SetTarget(std::wstring target) {
    target_ = std::move(target);
    if (Control* item = control()) item->setLinkTarget(target_);
}

Control* CStaticLink::control() const {
    if (page_ == nullptr || !page_->isWindow()) return nullptr;
    Control* item = page_->item(controlId_);
    // The id alone is not enough: a window created again under the same id has another handle, and
    // this link must neither detach that control nor change its target.
    return item != nullptr && item->handle() == controlHandle_ ? item : nullptr;
}

bool CStaticLink::TryOpen(const std::wstring& text) {
    if (!IsOpenableLinkTarget(text)) {
        InstallLog::Warn(L"The link \"" + text +
                         L"\" was not opened: a link opens only web addresses (http, https) and documents, never a "
                         L"program");
        return false;
    }
    // The shell's result follows the ShellExecute convention: values above 32 mean success and the
    // rest are error codes, so 2 (file not found) counts as not opened and OpenLink moves on to
    // its next text.
    return platform::shellExecute(L"open", text, platform::kShowNormal) > 32;
}

bool CStaticLink::OpenLink() {
    std::wstring opened;
    if (!target_.empty() && TryOpen(target_)) {
        opened = target_;
    } else {
        std::wstring resourceText;
        // The id is -1 until a control was taken over, and then there is no resource to look up. A
        // missing string becomes an empty text, which is skipped below.
        if (controlId_ >= 0) {
            const frollin::ModuleScope module;
            resourceText = loadResourceString(static_cast<std::uint32_t>(controlId_)).value_or(L"");
        }
        if (!resourceText.empty() && TryOpen(resourceText)) {
            opened = resourceText;
        } else if (Control* item = control()) {
            const std::wstring windowText = item->text();
            if (!windowText.empty() && TryOpen(windowText)) opened = windowText;
        }
    }
    if (opened.empty()) {
        platform::messageBeep(platform::kDefaultBeep);
        return false;
    }
    colour_ = kVisitedColour;
    // After a fallback text opened, the next click starts with that text.
    SetTarget(std::move(opened));
    return true;
}

bool CStaticLink::onControlMessage(Control& /*control*/, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t /*lParam*/) {
    const bool clicked = message == kMessageCommand && wParam == static_cast<std::uintptr_t>(kButtonClicked);
    const bool space = message == kMessageChar && wParam == kKeySpace;
    if (!clicked && !space) return false;
    OpenLink();
    // The result of OpenLink is dropped on purpose here: the click or key counts as handled even
    // when nothing opened.
    return true;
}
