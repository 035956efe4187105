// Dlg_Cancel2.cpp — the cancel confirmation and its template 4100.
#include <zavrel/dialogs/Dlg_Cancel2.h>

#include "FrollinModule.h"
#include "PageText.h"

namespace {

using namespace platform::ui;

// 258 x 122 dialog units, Tahoma 8, a popup with title bar and system menu. The texts stay
// wherever the caller leaves a field empty.
const frollin::TemplateRegistration kTemplate4100(DialogTemplate{
    Dlg_Cancel2::kTemplateId,
    L"cancel",
    kStylePopup | kStyleSysMenu,
    {0, 0, 258, 122},
    L"Tahoma 8",
    {
        {Dlg_Cancel2::kMessageId, L"Static", kStyleChild | kStyleVisible,
         L"setup is not complete. if you quit the setup program now, the program will not be installed.  To "
         L"continue installing, click resume.  To quit the setup program, click exit setup.",
         {7, 7, 244, 82}},
        {Dlg_Cancel2::kResumeButtonId, L"Button", kStyleChild | kStyleVisible | kStyleTabStop | kButtonDefaultPush,
         L"resume", {7, 101, 80, 14}},
        {Dlg_Cancel2::kExitButtonId, L"Button", kStyleChild | kStyleVisible | kStyleTabStop | kButtonPush,
         L"exit setup", {171, 101, 80, 14}},
    }});

void SetTextUnlessEmpty(Dialog& dialog, int controlId, const std::wstring& text) {
    if (text.empty()) return;
    if (Control* control = dialog.item(controlId)) control->setText(frollin::WithLineBreaks(text));
}

}  // namespace

// Nameless: the scripted user and the snapshots know it by its template id, "4100".
Dlg_Cancel2::Dlg_Cancel2() : Dialog(kTemplateId) {}

int Dlg_Cancel2::Run() {
    // A dialog that could not run leaves setup going: only Exit setup confirms.
    return doModal() == kIdOk ? kIdOk : kIdCancel;
}

bool Dlg_Cancel2::onInitDialog() {
    Dialog::onInitDialog();
    setForeground();  // topmost, not moved or resized
    if (!caption.empty()) setCaption(caption);
    SetTextUnlessEmpty(*this, kMessageId, message);
    SetTextUnlessEmpty(*this, kResumeButtonId, resumeText);
    SetTextUnlessEmpty(*this, kExitButtonId, exitText);
    return true;
}

bool Dlg_Cancel2::onCommand(int id, int code) {
    if (id == kExitButtonId) {
        endDialog(kIdOk);
        return true;
    }
    if (id == kResumeButtonId) {
        endDialog(kIdCancel);
        return true;
    }
    return Dialog::onCommand(id, code);
}

// Enter without the exit button is not a confirmation.
void Dlg_Cancel2::onOK() { endDialog(kIdCancel); }
