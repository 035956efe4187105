// PageWindow.h — one page of the model drawn as a top-level window: its frame, its controls
// made from the page's snapshot, brought up to date from each new snapshot, and the person's
// input on them handed to the page's thread (platform/UserInput.h). Lives on the renderer thread.
#pragma once

#include <platform/PageModel.h>
#include <platform/UserInput.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/treebase.h>

#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>

class wxImageList;
class wxRadioButton;
class wxTreeCtrl;

namespace platform::ui::wx {

class PageWindow final : public wxFrame {
public:
    /// Called on the page's thread after it carried out (or refused) an input, so the renderer
    /// draws the page again even when the model did not change (a refused click); `typedControl`
    /// names the edit whose typing it was (0 for other input).
    using InputDone = std::function<void(WindowHandle page, WindowHandle typedControl)>;

    PageWindow(const WindowState& page, InputDone inputDone);
    ~PageWindow() override;

    /// Brings the window and its controls up to the snapshot.
    void update(const WindowState& page);
    WindowHandle handle() const { return handle_; }
    /// On the renderer thread: an edit's typed text was carried out by the page's thread.
    void typingCarriedOut(WindowHandle control);
    /// The control's widget, or null.
    wxWindow* controlWindow(int controlId) const;
    /// The text path of a tree item, as UserInput names it (texts from the top, joined by "\").
    static std::wstring treePath(const std::vector<TreeItemState>& tree, TreeItem item);
    /// The tree item of a text path in a drawn tree, or an invalid id.
    wxTreeItemId treeItem(int controlId, const std::wstring& path) const;

private:
    struct View {
        wxWindow* window = nullptr;
        ControlState drawn;
        int pendingTyping = 0;                      // edits: typed texts not yet carried out
        std::map<TreeItem, wxTreeItemId> treeItems; // trees: the model's items drawn
        std::unique_ptr<wxImageList> images;        // trees: state images; list views: small icons
        wxRadioButton* radioNone = nullptr;         // radio buttons: the hidden button of the group
    };

    void makeControl(const ControlState& control);
    void apply(View& view, const ControlState& now, bool first);
    void bindInput(View& view);
    void send(UserInput input, View* typing = nullptr);
    View* viewOf(wxWindow* window);
    wxRect pixels(const Rect& dialogUnits) const;
    void onClose(wxCloseEvent& event);
    void onCharHook(wxKeyEvent& event);

    WindowHandle handle_;
    InputDone inputDone_;
    wxPanel* panel_;
    std::map<WindowHandle, View> views_;   // by the control's handle
    WindowState drawn_;
    bool syncing_ = false;                 // true while the window follows the model: its events are no input
    bool everShown_ = false;
    bool radioGroupOpen_ = false;          // while controls are made: a radio button's group is open
    wxRadioButton* groupNone_ = nullptr;   // ... and that group's hidden button
    wxSize dialogUnitBase_;                // pixels of 4 horizontal and 8 vertical dialog units
};

}  // namespace platform::ui::wx
