// BoxDialogs.cpp — the message box and folder browser dialogs, shown on the renderer thread.
#include "BoxDialogs.h"

#include <platform/HostPath.h>
#include <platform/wx/PageRenderer.h>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <future>

namespace platform::ui::wx {
namespace {

// Button indices start at 0, so -1 cannot be mistaken for one.
constexpr int kClosed = -1;

// Values without a case of their own end at the question mark. None would too, but showBox asks
// for no art in that case.
wxArtID artOf(MessageBoxIcon icon) {
    switch (icon) {
        case MessageBoxIcon::Error: return wxART_ERROR;
        case MessageBoxIcon::Warning: return wxART_WARNING;
        case MessageBoxIcon::Information: return wxART_INFORMATION;
        case MessageBoxIcon::None: break;
    }
    return wxART_QUESTION;
}

// Renderer thread: the box, modal, until a button is pressed (its index) or it is closed (-1).
int showBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
            const std::vector<std::string>& buttons, int defaultButton) {
    if (!running()) return kClosed;  // queued before the renderer was stopped: nobody is left to answer
    // The box lives on the stack while its controls are made with new: they are its children and
    // are destroyed with it, so nothing here deletes them.
    wxDialog box(nullptr, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_DIALOG_STYLE, "box");
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    if (icon != MessageBoxIcon::None) {
        body->Add(new wxStaticBitmap(&box, wxID_ANY, wxArtProvider::GetBitmap(artOf(icon), wxART_MESSAGE_BOX)), 0,
                  wxALL, 10);
    }
    body->Add(new wxStaticText(&box, wxID_ANY, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                               wxST_NO_AUTORESIZE),
              1, wxALL | wxEXPAND, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The ids start above wxID_HIGHEST to stay clear of stock ids such as wxID_OK and
        // wxID_CANCEL, which wxDialog handles itself. The answer is therefore the index passed to
        // EndModal, not an id.
        auto* button = new wxButton(&box, wxID_HIGHEST + 1 + static_cast<int>(i), wxString::FromUTF8(buttons[i]),
                                    wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    wxString::Format("box:%zu", i));
        const int index = static_cast<int>(i);
        // The index is copied because it ends with the loop round, while the box may be held by
        // reference: it outlives the modal loop in which the handler runs.
        button->Bind(wxEVT_BUTTON, [&box, index](wxCommandEvent&) { box.EndModal(index); });
        // A defaultButton outside the list matches no round, and the box then has no default set
        // here.
        if (index == defaultButton) {
            button->SetDefault();
            button->SetFocus();
        }
        row->Add(button, 0, wxALL, 5);
    }
    // This switches off the toolkit's own Escape handling, which would look for a Cancel button.
    // The two handlers below report Escape and the close box as kClosed instead.
    box.SetEscapeId(wxID_NONE);
    box.Bind(wxEVT_CLOSE_WINDOW, [&box](wxCloseEvent&) { box.EndModal(kClosed); });
    // The hook sees a key before the focused control does. Skip passes on every key but Escape,
    // without which Tab and Enter would stop working.
    box.Bind(wxEVT_CHAR_HOOK, [&box](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) box.EndModal(kClosed);
        else event.Skip();
    });
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(body, 1, wxEXPAND);
    all->Add(row, 0, wxEXPAND | wxALL, 5);
    box.SetSizerAndFit(all);
    box.CentreOnScreen();
    // The pointer refers to an object on this stack frame, so it is withdrawn as soon as ShowModal
    // returns, before the box is destroyed.
    setOpenDialog(&box);
    const int answer = box.ShowModal();
    setOpenDialog(nullptr);
    return answer;
}

// Renderer thread: the folder browser: a field holding the folder (a Windows path), a button that
// opens the toolkit's folder chooser on the emulated machine's folders, OK and Cancel.
std::optional<std::wstring> showFolders(const std::wstring& title, const std::wstring& startFolder) {
    if (!running()) return std::nullopt;
    wxDialog dialog(nullptr, wxID_ANY, title.empty() ? wxString("Browse for Folder") : wxString(title), wxDefaultPosition,
                    wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "folders");
    auto* field = new wxTextCtrl(&dialog, wxID_ANY, wxString(startFolder), wxDefaultPosition, wxSize(360, -1), 0,
                                 wxDefaultValidator, "folders:path");
    auto* browse = new wxButton(&dialog, wxID_ANY, "Browse...", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "folders:browse");
    // The field holds a Windows path, but the chooser works on the host's folders, so the path is
    // mapped on the way in and back again on the way out. An empty field skips the mapping and
    // passes an empty start path. Cancelling the chooser leaves the field as it was.
    browse->Bind(wxEVT_BUTTON, [&dialog, field](wxCommandEvent&) {
        const std::wstring typed = field->GetValue().ToStdWstring();
        const std::filesystem::path host = typed.empty() ? std::filesystem::path() : toHostPath(std::wstring_view(typed));
        wxDirDialog chooser(&dialog, "Choose a folder", wxString(host.native()), wxDD_DEFAULT_STYLE);
        if (chooser.ShowModal() == wxID_OK) {
            // SetValue raises wxEVT_TEXT, so a folder chosen here also enables OK through the
            // field's handler.
            field->SetValue(wxString(toWindowsPath(std::filesystem::path(chooser.GetPath().ToStdString()))));
        }
    });
    // With the stock ids wxID_OK and wxID_CANCEL, wxDialog ends the modal loop itself, so these
    // buttons need no handlers, and Escape counts as Cancel.
    auto* ok = new wxButton(&dialog, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "folders:ok");
    auto* cancel = new wxButton(&dialog, wxID_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "folders:cancel");
    ok->SetDefault();
    // An empty folder is no choice: OK waits for a folder.
    ok->Enable(!startFolder.empty());
    // Keeps OK in step after each change; the Enable call above covers only the state before the
    // first one. Only emptiness is tested, not whether the folder exists.
    field->Bind(wxEVT_TEXT, [ok, field](wxCommandEvent&) { ok->Enable(!field->GetValue().empty()); });
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(field, 1, wxALL | wxEXPAND, 5);
    top->Add(browse, 0, wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(ok, 0, wxALL, 5);
    row->Add(cancel, 0, wxALL, 5);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND);
    all->Add(row, 0, wxEXPAND);
    dialog.SetSizerAndFit(all);
    dialog.CentreOnScreen();
    field->SetFocus();
    setOpenDialog(&dialog);
    const int answer = dialog.ShowModal();
    setOpenDialog(nullptr);
    // Anything but OK is no choice. The text is read while the dialog, which owns the field, still
    // exists.
    if (answer != wxID_OK || field->GetValue().empty()) return std::nullopt;
    return field->GetValue().ToStdWstring();
}

// Carries a request from the calling thread to the renderer thread and blocks the caller until the
// person has answered. The wait is 24 * 365 hours, a year, because the default of ten seconds
// would give up while someone is still reading.
class WxBoxPresenter final : public BoxPresenter {
public:
    int askBox(const std::string& caption, const std::string& text, MessageBoxIcon icon,
               const std::vector<std::string>& buttons, int defaultButton) override {
        // Starting as closed lets the result of runOnRendererThread be ignored: if the work never
        // ran, the caller sees the same answer as for a closed box.
        int answer = kClosed;
        // A renderer that stops meanwhile leaves the box closed without a choice.
        (void)runOnRendererThread([&] { answer = showBox(caption, text, icon, buttons, defaultButton); },
                                  std::chrono::hours(24 * 365));
        return answer;
    }

    std::optional<std::wstring> browseForFolder(const std::wstring& title, const std::wstring& startFolder,
                                                std::uint32_t) override {
        // Stays empty if the work never runs, which the caller cannot tell from Cancel.
        std::optional<std::wstring> answer;
        (void)runOnRendererThread([&] { answer = showFolders(title, startFolder); }, std::chrono::hours(24 * 365));
        return answer;
    }
};

}  // namespace

// The presenter holds no state and does not start the renderer; while none is running, its calls
// return at once with no choice.
std::shared_ptr<BoxPresenter> makeBoxPresenter() { return std::make_shared<WxBoxPresenter>(); }

}  // namespace platform::ui::wx
