// PageWindow.cpp — a page of the model drawn with wxWidgets, and the person's input on it.
//
// Invariants:
//   1. The window never changes the model: every change it shows comes from a snapshot, and
//      every person's action goes to the page's thread as a UserInput (or a key message), as
//      the scripted user's actions do.
//   2. While `syncing_` is set the window is being brought up to a snapshot; the events that
//      toolkit calls raise then are no input and are dropped.
//   3. An edit with typing not yet carried out keeps what the person typed: a snapshot taken
//      before the page's thread took the typing would otherwise put the older text back.
#include "PageWindow.h"

#include "RtfText.h"

#include <platform/HostPath.h>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/renderer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>

namespace platform::ui::wx {
namespace {

std::uint32_t buttonType(const ControlState& c) { return c.style & kButtonTypeMask; }

bool isCheckBox(const ControlState& c) {
    const auto type = buttonType(c);
    return type == kButtonCheckBox || type == kButtonAutoCheckBox || type == kButton3State || type == kButtonAuto3State;
}

bool isRadio(const ControlState& c) {
    const auto type = buttonType(c);
    return type == kButtonRadio || type == kButtonAutoRadio;
}

bool isPassword(const ControlState& c) { return c.className == L"Edit" && (c.style & kEditPassword) != 0; }

// The pixels of a picture file the model names (a Windows path or a host path); not ok when
// there is no file or it cannot be read.
wxImage pictureFile(const Image& image) {
    if (!image.loaded || image.source.empty() || image.source.rfind(L"resource:", 0) == 0) return {};
    const bool windowsPath = image.source.size() > 2 && image.source[1] == L':';
    const std::filesystem::path host = windowsPath ? toHostPath(std::wstring_view(image.source))
                                                   : std::filesystem::path(image.source);
    wxLogNull quiet;  // an unreadable picture is drawn without it, and without a log box
    wxImage picture;
    if (!picture.LoadFile(wxString(host.native()))) return {};
    return picture;
}

// Draws what a picture stands for into `box`: the system's check box in the look's state.
// False for a picture without a look.
bool drawLook(wxWindow* owner, wxDC& dc, const wxRect& box, ImageLook look) {
    int flags = 0;
    switch (look) {
        case ImageLook::None: return false;
        case ImageLook::CheckBoxUnchecked: break;
        case ImageLook::CheckBoxChecked: flags = wxCONTROL_CHECKED; break;
        case ImageLook::CheckBoxPartlyChecked: flags = wxCONTROL_UNDETERMINED; break;
        case ImageLook::CheckBoxDisabled: flags = wxCONTROL_DISABLED; break;
    }
    wxRendererNative::Get().DrawCheckBox(owner, dc, box, flags);
    return true;
}

// A bitmap of a picture the model keeps: the picture file when it can be read; else what the
// picture looks like, or a framed grey area of its size for a resource known by its size
// alone. A picture that is not there gives no bitmap, so nothing is drawn (a bitmap static
// without a bitmap shows nothing).
wxBitmap bitmapOf(wxWindow* owner, const Image& image) {
    if (!image.loaded) return wxNullBitmap;
    if (const wxImage picture = pictureFile(image); picture.IsOk()) return wxBitmap(picture);
    const int width = std::max(1, image.width);
    const int height = std::max(1, image.height);
    wxBitmap bitmap(width, height);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxLIGHT_GREY_BRUSH);
    dc.Clear();
    if (drawLook(owner, dc, wxRect(0, 0, width, height), image.look)) return bitmap;
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, width, height);
    return bitmap;
}

// The state images of a tree: image i for state i, each the picture file scaled to the list's
// size when it can be read, else what the picture looks like. A state image the model knows
// neither way is drawn as the check box of the system's check-box trees (1 unchecked,
// 2 checked, 3 partly checked; higher ones a grey square).
std::unique_ptr<wxImageList> stateImages(wxWindow* owner, const std::vector<Image>& images) {
    constexpr int kSide = 16;
    auto list = std::make_unique<wxImageList>(kSide, kSide, true);
    const std::size_t count = std::max<std::size_t>(images.size(), 4);
    for (std::size_t i = 0; i < count; ++i) {
        const Image image = i < images.size() ? images[i] : Image{};
        if (const wxImage picture = pictureFile(image); picture.IsOk()) {
            list->Add(wxBitmap(picture.Scale(kSide, kSide, wxIMAGE_QUALITY_HIGH)));
            continue;
        }
        wxBitmap bitmap(kSide, kSide);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            const wxRect box(1, 1, kSide - 2, kSide - 2);
            ImageLook look = image.look;
            if (look == ImageLook::None && i == 1) look = ImageLook::CheckBoxUnchecked;
            if (look == ImageLook::None && i == 2) look = ImageLook::CheckBoxChecked;
            if (look == ImageLook::None && i == 3) look = ImageLook::CheckBoxPartlyChecked;
            if (!drawLook(owner, dc, box, look) && i > 3) {
                dc.SetBrush(*wxGREY_BRUSH);
                dc.DrawRectangle(box);
            }
        }
        list->Add(bitmap);
    }
    return list;
}

// The virtual key of a key the person pressed on a tree, 0 for keys the pages do not read.
std::uint32_t virtualKeyOf(int keyCode) {
    if (keyCode == WXK_SPACE) return kKeySpace;
    if (keyCode == WXK_RETURN || keyCode == WXK_NUMPAD_ENTER) return kKeyReturn;
    if (keyCode == WXK_LEFT) return 0x25;
    if (keyCode == WXK_UP) return 0x26;
    if (keyCode == WXK_RIGHT) return 0x27;
    if (keyCode == WXK_DOWN) return 0x28;
    if (keyCode == WXK_DELETE) return 0x2E;
    if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z')) return static_cast<std::uint32_t>(keyCode);
    if (keyCode >= 'a' && keyCode <= 'z') return static_cast<std::uint32_t>(keyCode - 'a' + 'A');
    return 0;
}

}  // namespace

std::wstring PageWindow::treePath(const std::vector<TreeItemState>& tree, TreeItem item) {
    std::wstring path;
    while (item != kTreeRoot) {
        auto it = std::find_if(tree.begin(), tree.end(), [&](const TreeItemState& s) { return s.item == item; });
        if (it == tree.end()) return {};
        path = path.empty() ? it->text : it->text + L"\\" + path;
        item = it->parent;
    }
    return path;
}

namespace {

// Whether two trees hold the same items in the same places with the same texts.
bool sameShape(const std::vector<TreeItemState>& a, const std::vector<TreeItemState>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].item != b[i].item || a[i].parent != b[i].parent || a[i].text != b[i].text) return false;
    }
    return true;
}

std::vector<std::wstring> texts(const std::vector<ListItem>& items) {
    std::vector<std::wstring> out;
    for (const auto& item : items) out.push_back(item.text);
    return out;
}

wxArrayString arrayOf(const std::vector<ListItem>& items) {
    wxArrayString out;
    for (const auto& item : items) out.Add(wxString(item.text));
    return out;
}

long frameStyle(const WindowState& page) {
    long style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLIP_CHILDREN;
    if (page.hasCloseCommand) style |= wxCLOSE_BOX;
    return style;
}

}  // namespace

PageWindow::PageWindow(const WindowState& page, InputDone inputDone)
    : wxFrame(nullptr, wxID_ANY, wxString(page.caption), wxPoint(page.left, page.top), wxDefaultSize, frameStyle(page),
              wxString::Format("page:%u", page.handle)),
      handle_(page.handle),
      inputDone_(std::move(inputDone)),
      panel_(new wxPanel(this, wxID_ANY)),
      dialogUnitBase_(panel_->ConvertDialogToPixels(wxSize(4, 8))) {
    SetClientSize(pixels(Rect{0, 0, page.width, page.height}).GetSize());
    Bind(wxEVT_CLOSE_WINDOW, &PageWindow::onClose, this);
    Bind(wxEVT_CHAR_HOOK, &PageWindow::onCharHook, this);
    syncing_ = true;
    for (const auto& control : page.controls) makeControl(control);
    drawn_ = page;
    syncing_ = false;
    update(page);
}

PageWindow::~PageWindow() = default;

wxRect PageWindow::pixels(const Rect& r) const {
    // Dialog units: a quarter of the font's average character width, an eighth of its height
    // (the base is measured once per window: measuring text is the costly part).
    auto scale = [](int units, int base, int per) { return static_cast<int>((static_cast<long>(units) * base) / per); };
    return wxRect(scale(r.left, dialogUnitBase_.x, 4), scale(r.top, dialogUnitBase_.y, 8),
                  scale(r.width, dialogUnitBase_.x, 4), scale(r.height, dialogUnitBase_.y, 8));
}

void PageWindow::makeControl(const ControlState& c) {
    const wxRect place = pixels(c.rect);
    wxRadioButton* radioNone = nullptr;
    const wxString name = wxString::Format("control:%d", c.id);
    wxWindow* window = nullptr;
    switch (c.kind) {
        case ControlKind::ListBox:
            window = new wxListBox(panel_, wxID_ANY, place.GetPosition(), place.GetSize(), 0, nullptr, wxLB_SINGLE);
            break;
        case ControlKind::CheckList:
            window = new wxCheckListBox(panel_, wxID_ANY, place.GetPosition(), place.GetSize());
            break;
        case ControlKind::Combo:
            // A drop-down list has no edit part; the control's own height is the closed box's.
            if ((c.style & kComboDropDownList) == kComboDropDownList) {
                window = new wxChoice(panel_, wxID_ANY, place.GetPosition(), wxSize(place.width, -1));
            } else {
                window = new wxComboBox(panel_, wxID_ANY, wxString(), place.GetPosition(), wxSize(place.width, -1));
            }
            break;
        case ControlKind::Tree:
            window = new wxTreeCtrl(panel_, wxID_ANY, place.GetPosition(), place.GetSize(),
                                    wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
            break;
        case ControlKind::ListView:
            window = new wxListCtrl(panel_, wxID_ANY, place.GetPosition(), place.GetSize(),
                                    wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
            break;
        case ControlKind::Progress:
            window = new wxGauge(panel_, wxID_ANY, 100, place.GetPosition(), place.GetSize(), wxGA_HORIZONTAL | wxGA_SMOOTH);
            break;
        case ControlKind::RichText:
        case ControlKind::Browser:
            window = new wxTextCtrl(panel_, wxID_ANY, wxString(), place.GetPosition(), place.GetSize(),
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_AUTO_URL);
            break;
        case ControlKind::Link: {
            auto* link = new wxStaticText(panel_, wxID_ANY, wxString(), place.GetPosition(), place.GetSize());
            link->SetForegroundColour(wxColour(0, 0, 238));
            wxFont font = link->GetFont();
            font.SetUnderlined(true);
            link->SetFont(font);
            link->SetCursor(wxCursor(wxCURSOR_HAND));
            window = link;
            break;
        }
        case ControlKind::Picture:
            window = new wxStaticBitmap(panel_, wxID_ANY, bitmapOf(panel_, c.image), place.GetPosition(), place.GetSize());
            break;
        case ControlKind::Plain:
            if (c.className == L"Button") {
                if (buttonType(c) == kButtonGroupBox) {
                    window = new wxStaticBox(panel_, wxID_ANY, wxString(c.text), place.GetPosition(), place.GetSize());
                } else if (isCheckBox(c)) {
                    const bool threeState = buttonType(c) == kButton3State || buttonType(c) == kButtonAuto3State;
                    window = new wxCheckBox(panel_, wxID_ANY, wxString(c.text), place.GetPosition(), place.GetSize(),
                                            threeState ? (wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER) : 0);
                } else if (isRadio(c)) {
                    // The toolkit groups radio buttons as the system does: a group starts at a
                    // button with the group style (or after any other control) and runs on.
                    // A toolkit group always has one button checked; each group starts with a
                    // hidden button of its own, checked while the model checks none of the group.
                    const bool startsGroup = (c.style & kStyleGroup) != 0 || !radioGroupOpen_;
                    if (startsGroup) {
                        groupNone_ = new wxRadioButton(panel_, wxID_ANY, wxString(), wxDefaultPosition, wxSize(0, 0),
                                                       wxRB_GROUP);
                        groupNone_->Hide();
                    }
                    window = new wxRadioButton(panel_, wxID_ANY, wxString(c.text), place.GetPosition(), place.GetSize());
                    radioNone = groupNone_;
                } else {
                    auto* button = new wxButton(panel_, wxID_ANY, wxString(c.text), place.GetPosition(), place.GetSize());
                    if (buttonType(c) == kButtonDefaultPush) button->SetDefault();
                    window = button;
                }
            } else if (c.className == L"Edit") {
                long style = 0;
                if ((c.style & kEditMultiLine) != 0) style |= wxTE_MULTILINE;
                if ((c.style & kEditPassword) != 0) style |= wxTE_PASSWORD;
                if ((c.style & kEditReadOnly) != 0) style |= wxTE_READONLY;
                window = new wxTextCtrl(panel_, wxID_ANY, wxString(), place.GetPosition(), place.GetSize(), style);
            } else if (c.className == L"Static" && (c.style & kStaticTypeMask) == kStaticEtchedHorizontal) {
                window = new wxStaticLine(panel_, wxID_ANY, place.GetPosition(), wxSize(place.width, -1));
            } else {
                long align = wxST_NO_AUTORESIZE;
                if ((c.style & kStaticTypeMask) == 0x1) align |= wxALIGN_CENTRE_HORIZONTAL;
                if ((c.style & kStaticTypeMask) == 0x2) align |= wxALIGN_RIGHT;
                window = new wxStaticText(panel_, wxID_ANY, wxString(), place.GetPosition(), place.GetSize(), align);
            }
            break;
    }
    // A group runs from a control with the group style to the next one, whatever lies between.
    if (c.kind == ControlKind::Plain && c.className == L"Button" && isRadio(c)) {
        radioGroupOpen_ = true;
    } else if ((c.style & kStyleGroup) != 0) {
        radioGroupOpen_ = false;
    }
    window->SetName(name);
    View& view = views_[c.handle];
    view.window = window;
    view.radioNone = radioNone;
    apply(view, c, true);
    view.drawn = c;
    bindInput(view);
}

void PageWindow::apply(View& view, const ControlState& now, bool first) {
    wxWindow* w = view.window;
    const ControlState& was = view.drawn;
    // A new widget is enabled and shown in the toolkit's own font already; only what differs
    // is set (a font set on a widget costs the toolkit a style sheet of its own).
    if (first ? !now.enabled : was.enabled != now.enabled) w->Enable(now.enabled);
    if (first ? !now.visible : was.visible != now.visible) w->Show(now.visible);
    if (!first && !(was.rect == now.rect)) w->SetSize(pixels(now.rect));
    if (first ? now.fontWeight >= 700 : was.fontWeight != now.fontWeight) {
        wxFont font = w->GetFont();
        font.SetWeight(now.fontWeight >= 700 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
        w->SetFont(font);
    }
    // Buttons are made with their text already: setting it again costs the toolkit a new label.
    const bool textChanged = first ? w->GetLabel() != wxString(now.text) : was.text != now.text;

    if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
        if (now.kind == ControlKind::RichText) {
            if (first || was.rtf != now.rtf) text->ChangeValue(wxString(rtfToText(now.rtf)));
        } else if (now.kind == ControlKind::Browser) {
            if (first || was.address != now.address) text->ChangeValue(wxString(now.address));
        } else if (view.pendingTyping == 0 && text->GetValue() != wxString(now.text)) {
            // A person's typing keeps its caret; the program's text replaces the field.
            const long caret = text->GetInsertionPoint();
            text->ChangeValue(wxString(now.text));
            text->SetInsertionPoint(std::min<long>(caret, text->GetLastPosition()));
        }
        return;
    }
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) {
        if (textChanged) check->SetLabel(wxString(now.text));
        if (check->Is3State()) {
            check->Set3StateValue(now.check == 2 ? wxCHK_UNDETERMINED : now.check == 1 ? wxCHK_CHECKED : wxCHK_UNCHECKED);
        } else {
            check->SetValue(now.check != 0);
        }
        return;
    }
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
        if (textChanged) radio->SetLabel(wxString(now.text));
        // A toolkit radio button is unchecked by checking another of its group: the group's
        // hidden one, until the model checks a button of the group (applied in tab order after).
        if (now.check != 0) {
            radio->SetValue(true);
        } else if (radio->GetValue() && view.radioNone != nullptr) {
            view.radioNone->SetValue(true);
        }
        return;
    }
    if (auto* checkList = dynamic_cast<wxCheckListBox*>(w)) {
        if (first || texts(was.items) != texts(now.items)) checkList->Set(arrayOf(now.items));
        for (std::size_t i = 0; i < now.items.size(); ++i) checkList->Check(static_cast<unsigned>(i), now.items[i].check != 0);
        if (now.selection >= 0) checkList->SetSelection(now.selection);
        else checkList->SetSelection(wxNOT_FOUND);
        return;
    }
    if (auto* list = dynamic_cast<wxListBox*>(w)) {
        if (first || texts(was.items) != texts(now.items)) list->Set(arrayOf(now.items));
        if (now.selection >= 0) list->SetSelection(now.selection);
        else list->SetSelection(wxNOT_FOUND);
        return;
    }
    // An editable combo box is a choice to the toolkit too: it is told apart first.
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        if (first || texts(was.items) != texts(now.items)) combo->Set(arrayOf(now.items));
        if (view.pendingTyping == 0 && combo->GetValue() != wxString(now.text)) combo->ChangeValue(wxString(now.text));
        return;
    }
    if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        if (first || texts(was.items) != texts(now.items)) choice->Set(arrayOf(now.items));
        choice->SetSelection(now.selection >= 0 ? now.selection : wxNOT_FOUND);
        return;
    }
    if (auto* gauge = dynamic_cast<wxGauge*>(w)) {
        const int range = std::max(1, now.rangeMax - now.rangeMin);
        if (gauge->GetRange() != range) gauge->SetRange(range);
        gauge->SetValue(std::clamp(now.position - now.rangeMin, 0, range));
        return;
    }
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(w)) {
        if (first || was.images != now.images) {
            view.images = stateImages(tree, now.images);
            tree->SetStateImageList(view.images.get());
        }
        if (first || !sameShape(was.tree, now.tree)) {
            tree->DeleteAllItems();
            view.treeItems.clear();
            view.treeItems[kTreeRoot] = tree->AddRoot(wxString());
            for (const auto& item : now.tree) {
                auto parent = view.treeItems.find(item.parent);
                if (parent == view.treeItems.end()) continue;
                view.treeItems[item.item] = tree->AppendItem(parent->second, wxString(item.text));
            }
        }
        for (const auto& item : now.tree) {
            const wxTreeItemId id = view.treeItems[item.item];
            if (!id.IsOk()) continue;
            tree->SetItemState(id, item.stateImage > 0 ? item.stateImage : wxTREE_ITEMSTATE_NONE);
            tree->SetItemBold(id, item.bold);
            if (item.expanded && !tree->IsExpanded(id) && tree->ItemHasChildren(id)) tree->Expand(id);
            if (item.selected && !tree->IsSelected(id)) tree->SelectItem(id);
        }
        if (std::none_of(now.tree.begin(), now.tree.end(), [](const TreeItemState& s) { return s.selected; })) {
            tree->UnselectAll();
        }
        return;
    }
    if (auto* report = dynamic_cast<wxListCtrl*>(w)) {
        if (first || was.columns != now.columns) {
            report->DeleteAllColumns();
            for (std::size_t i = 0; i < now.columns.size(); ++i) {
                const auto& column = now.columns[i];
                const int align = column.align == 1 ? wxLIST_FORMAT_RIGHT : column.align == 2 ? wxLIST_FORMAT_CENTRE : wxLIST_FORMAT_LEFT;
                report->InsertColumn(static_cast<long>(i), wxString(column.text), align, column.width);
            }
        }
        bool rowsChanged = first || was.items.size() != now.items.size() || was.columns != now.columns;
        for (std::size_t i = 0; !rowsChanged && i < now.items.size(); ++i) {
            rowsChanged = was.items[i].text != now.items[i].text || was.items[i].cells != now.items[i].cells;
        }
        if (rowsChanged) {
            report->DeleteAllItems();
            for (std::size_t row = 0; row < now.items.size(); ++row) {
                const auto& item = now.items[row];
                report->InsertItem(static_cast<long>(row), wxString(item.text));
                for (std::size_t cell = 0; cell < item.cells.size() && cell + 1 < now.columns.size(); ++cell) {
                    report->SetItem(static_cast<long>(row), static_cast<int>(cell + 1), wxString(item.cells[cell]));
                }
            }
        }
        for (std::size_t row = 0; row < now.items.size(); ++row) {
            report->SetItemState(static_cast<long>(row), now.items[row].selected ? wxLIST_STATE_SELECTED : 0,
                                 wxLIST_STATE_SELECTED);
        }
        return;
    }
    if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(w)) {
        if (!first && !(was.image == now.image)) bitmap->SetBitmap(bitmapOf(bitmap, now.image));
        return;
    }
    if (dynamic_cast<wxStaticLine*>(w) != nullptr) return;
    if (textChanged) {
        if (auto* label = dynamic_cast<wxStaticText*>(w)) {
            // A static shows "&" as the system does: a mnemonic mark, "&&" a literal ampersand.
            label->SetLabel(wxString(now.text));
        } else {
            w->SetLabel(wxString(now.text));
        }
    }
}

void PageWindow::send(UserInput input, View* typing) {
    WindowHandle typed = 0;
    if (typing != nullptr) {
        ++typing->pendingTyping;
        typed = typing->drawn.handle;
    }
    InputDone done = inputDone_;
    const WindowHandle page = handle_;
    const bool queued = postUserInput(handle_, std::move(input), [done, page, typed](bool, const std::wstring&) {
        if (done) done(page, typed);
    });
    if (!queued && typing != nullptr) --typing->pendingTyping;
}

PageWindow::View* PageWindow::viewOf(wxWindow* window) {
    for (auto& [handle, view] : views_) {
        if (view.window == window) return &view;
    }
    return nullptr;
}

void PageWindow::bindInput(View& view) {
    wxWindow* w = view.window;
    const int id = view.drawn.id;
    auto input = [id](UserInput::Kind kind, int value = 0, int check = 1, std::wstring text = {}) {
        UserInput in;
        in.kind = kind;
        in.controlId = id;
        in.value = value;
        in.check = check;
        in.text = std::move(text);
        return in;
    };
    auto click = [this, input](wxCommandEvent&) {
        if (!syncing_) send(input(UserInput::Kind::Click));
    };
    if (dynamic_cast<wxButton*>(w) != nullptr) w->Bind(wxEVT_BUTTON, click);
    if (dynamic_cast<wxCheckBox*>(w) != nullptr) w->Bind(wxEVT_CHECKBOX, click);
    if (dynamic_cast<wxRadioButton*>(w) != nullptr) w->Bind(wxEVT_RADIOBUTTON, click);
    if (auto* text = dynamic_cast<wxTextCtrl*>(w); text != nullptr && view.drawn.className == L"Edit") {
        text->Bind(wxEVT_TEXT, [this, text, input](wxCommandEvent&) {
            if (syncing_) return;
            send(input(UserInput::Kind::Type, 0, 1, text->GetValue().ToStdWstring()), viewOf(text));
        });
        if (isPassword(view.drawn)) {
            // A secret never reaches the clipboard, whatever asks for it (keys or the menu).
            auto refuse = [](wxClipboardTextEvent&) {};
            text->Bind(wxEVT_TEXT_COPY, refuse);
            text->Bind(wxEVT_TEXT_CUT, refuse);
        }
    }
    if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        combo->Bind(wxEVT_COMBOBOX, [this, input](wxCommandEvent& event) {
            if (!syncing_) send(input(UserInput::Kind::Select, event.GetSelection()));
        });
        combo->Bind(wxEVT_TEXT, [this, combo, input](wxCommandEvent&) {
            if (!syncing_) send(input(UserInput::Kind::Type, 0, 1, combo->GetValue().ToStdWstring()), viewOf(combo));
        });
    } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        choice->Bind(wxEVT_CHOICE, [this, input](wxCommandEvent& event) {
            if (!syncing_) send(input(UserInput::Kind::Select, event.GetSelection()));
        });
    }
    if (auto* checkList = dynamic_cast<wxCheckListBox*>(w)) {
        checkList->Bind(wxEVT_CHECKLISTBOX, [this, checkList, input](wxCommandEvent& event) {
            if (syncing_) return;
            const int index = event.GetInt();
            send(input(UserInput::Kind::CheckItem, index, checkList->IsChecked(static_cast<unsigned>(index)) ? 1 : 0));
        });
    }
    if (dynamic_cast<wxListBox*>(w) != nullptr) {
        w->Bind(wxEVT_LISTBOX, [this, input](wxCommandEvent& event) {
            if (!syncing_) send(input(UserInput::Kind::Select, event.GetSelection()));
        });
    }
    if (auto* report = dynamic_cast<wxListCtrl*>(w)) {
        report->Bind(wxEVT_LIST_ITEM_SELECTED, [this, input](wxListEvent& event) {
            if (!syncing_) send(input(UserInput::Kind::Row, static_cast<int>(event.GetIndex())));
        });
    }
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(w)) {
        const WindowHandle control = view.drawn.handle;
        auto pathOf = [this, control, tree](const wxTreeItemId& id) {
            auto found = views_.find(control);
            if (found == views_.end() || !id.IsOk()) return std::wstring();
            for (const auto& [item, drawnId] : found->second.treeItems) {
                if (drawnId == id && item != kTreeRoot) return treePath(found->second.drawn.tree, item);
            }
            return std::wstring();
        };
        tree->Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this, input, pathOf](wxTreeEvent& event) {
            event.Veto();  // the model decides the item's new state
            if (syncing_) return;
            const std::wstring path = pathOf(event.GetItem());
            if (!path.empty()) send(input(UserInput::Kind::TreeStateIcon, 0, 1, path));
        });
        tree->Bind(wxEVT_TREE_SEL_CHANGED, [this, input, pathOf](wxTreeEvent& event) {
            if (syncing_) return;
            const std::wstring path = pathOf(event.GetItem());
            if (!path.empty()) send(input(UserInput::Kind::TreeSelect, 0, 1, path));
        });
        tree->Bind(wxEVT_TREE_KEY_DOWN, [this, tree, input, pathOf](wxTreeEvent& event) {
            const std::uint32_t key = virtualKeyOf(event.GetKeyCode());
            const std::wstring path = pathOf(tree->GetSelection());
            if (syncing_ || key == 0 || path.empty()) return;
            send(input(UserInput::Kind::TreeKey, static_cast<int>(key), 1, path));
        });
    }
    const bool clickableStatic = view.drawn.kind == ControlKind::Link ||
                                 (view.drawn.className == L"Static" && (view.drawn.style & kStaticNotify) != 0);
    if (clickableStatic) {
        w->Bind(wxEVT_LEFT_UP, [this, input](wxMouseEvent& event) {
            event.Skip();
            if (!syncing_) send(input(UserInput::Kind::Click));
        });
    }
}

void PageWindow::update(const WindowState& page) {
    syncing_ = true;
    if (drawn_.caption != page.caption) SetTitle(wxString(page.caption));
    if (drawn_.hasCloseCommand != page.hasCloseCommand || drawn_.closeEnabled != page.closeEnabled) {
        EnableCloseButton(page.hasCloseCommand && page.closeEnabled);
    }
    if (drawn_.left != page.left || drawn_.top != page.top) Move(page.left, page.top);
    for (const auto& control : page.controls) {
        auto found = views_.find(control.handle);
        if (found == views_.end()) {
            makeControl(control);  // made at run time
            continue;
        }
        apply(found->second, control, false);
        found->second.drawn = control;
    }
    if (page.visible != IsShown()) {
        Show(page.visible);
        if (page.visible && !everShown_) {
            everShown_ = true;
            if (wxWindow* focus = controlWindow(page.focus)) focus->SetFocus();
        }
    }
    if (page.visible && page.focus != drawn_.focus) {
        if (wxWindow* focus = controlWindow(page.focus)) focus->SetFocus();
    }
    drawn_ = page;
    syncing_ = false;
}

void PageWindow::typingCarriedOut(WindowHandle control) {
    auto found = views_.find(control);
    if (found != views_.end() && found->second.pendingTyping > 0) --found->second.pendingTyping;
}

wxWindow* PageWindow::controlWindow(int controlId) const {
    for (const auto& [handle, view] : views_) {
        if (view.drawn.id == controlId) return view.window;
    }
    return nullptr;
}

wxTreeItemId PageWindow::treeItem(int controlId, const std::wstring& path) const {
    for (const auto& [handle, view] : views_) {
        if (view.drawn.id != controlId) continue;
        for (const auto& item : view.drawn.tree) {
            if (treePath(view.drawn.tree, item.item) == path) {
                auto found = view.treeItems.find(item.item);
                if (found != view.treeItems.end()) return found->second;
            }
        }
    }
    return wxTreeItemId();
}

void PageWindow::onClose(wxCloseEvent& event) {
    // The close box is the system menu's Close: the page decides (it may ask, refuse or end).
    if (event.CanVeto()) event.Veto();
    UserInput close;
    close.kind = UserInput::Kind::Close;
    send(std::move(close));
}

void PageWindow::onCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        (void)postUserKey(handle_, kKeyEscape);
        return;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
        // Return in a multi-line edit is a line of its text; elsewhere it is the dialog's key.
        auto* text = dynamic_cast<wxTextCtrl*>(FindFocus());
        if (text != nullptr && text->IsMultiLine() && text->IsEditable()) {
            event.Skip();
            return;
        }
        (void)postUserKey(handle_, kKeyReturn);
        return;
    }
    event.Skip();
}

}  // namespace platform::ui::wx
