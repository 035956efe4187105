// PageModel.h — the headless page model that stands in for the system's dialog windows: a
// page (Dialog) and its controls are data (id, class, styles, text, enabled, visible, check,
// rectangle, and per kind: list items, tree items with state images, report rows, progress,
// raw RTF, browser address, link target, picture); the system's messages reach a page as
// virtual calls on the thread that made its window (commands, notifications, timers, the
// system menu's Close, keys through its preTranslateMessage, posted messages). Nothing is
// drawn: a renderer (and the scripted user, ScriptedUser.h) reads snapshots (WindowState) and
// follows change events (addModelListener).
//
// Threads (the rules of the system's windows):
//   1. A window belongs to the thread that made it (create or doModal); every call that
//      changes a window or its controls, and every handler, runs on that thread. Snapshots
//      (state(), windows()) may be taken on any thread; they copy under the model's lock.
//   2. postMessage / postWindowMessage work from any thread: the message is queued to the
//      owner thread as a thread message and handed to the window there, in posting order with
//      the thread's other messages: first to its page's preTranslateMessage (as the system's
//      loop pre-translates every queued message), then, when that did not take it, to the
//      handler (onTimer, onMessage; a control's ControlHandler). A message whose window is
//      gone by then is dropped and its payload released, so a worker can post to a page that
//      was closed meanwhile.
//   3. A thread that owns windows pumps its messages with platform::UiThread (whose loop hands
//      the model's messages to the windows itself) or inside doModal; keyboard messages posted
//      as plain thread messages reach the thread's handler, which gives them to the active
//      page (routeKeyboardMessage, or the page's own preTranslateMessage); inside doModal they
//      go to the modal window, which is then the active one.
//   4. Timers run on the model's clock (UiClock.h): a due timer posts its timer message to
//      the window's thread (at most one pending per timer).
//
// Notifications follow the system's controls: a user's click on a button sends its command
// (auto check boxes and radio buttons change their check first); an edit's text change sends
// kEditChange also when the program set the text; a tree's and a list view's programmatic
// selection send their selection notifications; a list box's or combo box's programmatic
// selection sends nothing. Notifications are sent synchronously on the owner thread.
#pragma once

#include <platform/PageResources.h>
#include <platform/PlatformExport.h>
#include <platform/ThreadMessages.h>
#include <platform/UiClock.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {

/// A window's (page's or control's) handle; 0 is none. Handles are never reused in a process.
using WindowHandle = std::uint32_t;
/// A tree item's handle; kTreeRoot (0) is "no item", the parent of the top-level items.
using TreeItem = std::uint32_t;
inline constexpr TreeItem kTreeRoot = 0;

// The system's message numbers the model uses.
inline constexpr std::uint32_t kMessageDestroy = 0x0002;
inline constexpr std::uint32_t kMessageClose = 0x0010;
inline constexpr std::uint32_t kMessageNotify = 0x004E;
inline constexpr std::uint32_t kMessageKeyDown = 0x0100;
inline constexpr std::uint32_t kMessageKeyUp = 0x0101;
inline constexpr std::uint32_t kMessageChar = 0x0102;
inline constexpr std::uint32_t kMessageInitDialog = 0x0110;
inline constexpr std::uint32_t kMessageCommand = 0x0111;
inline constexpr std::uint32_t kMessageSysCommand = 0x0112;
inline constexpr std::uint32_t kMessageTimer = 0x0113;
/// The system menu's Close command (wParam of kMessageSysCommand).
inline constexpr std::uint32_t kSysCommandClose = 0xF060;

// Virtual keys.
inline constexpr std::uint32_t kKeyReturn = 0x0D;
inline constexpr std::uint32_t kKeyEscape = 0x1B;
inline constexpr std::uint32_t kKeySpace = 0x20;

// Command ids and box answers of the system.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Notification codes: commands (kMessageCommand) ...
inline constexpr int kButtonClicked = 0;       ///< BN_CLICKED, also a notifying static's click
inline constexpr int kListSelectionChange = 1; ///< LBN_SELCHANGE and CBN_SELCHANGE
inline constexpr int kCheckListCheckChange = 40; ///< a check list item's box changed by the user
inline constexpr int kEditChange = 0x0300;     ///< EN_CHANGE
// ... and notifications (kMessageNotify).
inline constexpr int kNotifyClick = -2;            ///< NM_CLICK (tree, list view)
inline constexpr int kNotifyDoubleClick = -3;      ///< NM_DBLCLK
inline constexpr int kListViewItemChanged = -101;  ///< LVN_ITEMCHANGED
inline constexpr int kTreeKeyDown = -412;          ///< TVN_KEYDOWN
inline constexpr int kTreeSelectionChanged = -451; ///< TVN_SELCHANGEDW
inline constexpr int kBrowserBeforeNavigate = 250; ///< the browser's before-navigate event

// Where a click on a tree item landed (TVHT_*).
inline constexpr std::uint32_t kHitOnItemIcon = 0x02;
inline constexpr std::uint32_t kHitOnItemLabel = 0x04;
inline constexpr std::uint32_t kHitOnItemStateIcon = 0x40;

// Window styles the model reads.
inline constexpr std::uint32_t kStylePopup = 0x80000000u;
inline constexpr std::uint32_t kStyleChild = 0x40000000u;
inline constexpr std::uint32_t kStyleVisible = 0x10000000u;
inline constexpr std::uint32_t kStyleDisabled = 0x08000000u;
inline constexpr std::uint32_t kStyleSysMenu = 0x00080000u;
inline constexpr std::uint32_t kStyleGroup = 0x00020000u;
inline constexpr std::uint32_t kStyleTabStop = 0x00010000u;
// Button types (style & 0x0F).
inline constexpr std::uint32_t kButtonTypeMask = 0x0F;
inline constexpr std::uint32_t kButtonPush = 0x00;
inline constexpr std::uint32_t kButtonDefaultPush = 0x01;
inline constexpr std::uint32_t kButtonCheckBox = 0x02;
inline constexpr std::uint32_t kButtonAutoCheckBox = 0x03;
inline constexpr std::uint32_t kButtonRadio = 0x04;
inline constexpr std::uint32_t kButton3State = 0x05;
inline constexpr std::uint32_t kButtonAuto3State = 0x06;
inline constexpr std::uint32_t kButtonGroupBox = 0x07;
inline constexpr std::uint32_t kButtonAutoRadio = 0x09;
inline constexpr std::uint32_t kButtonMultiLine = 0x2000;
// Static types (style & 0x1F) and flags.
inline constexpr std::uint32_t kStaticTypeMask = 0x1F;
inline constexpr std::uint32_t kStaticIcon = 0x03;
inline constexpr std::uint32_t kStaticBitmap = 0x0E;
inline constexpr std::uint32_t kStaticEtchedHorizontal = 0x10;
inline constexpr std::uint32_t kStaticNotify = 0x0100;
inline constexpr std::uint32_t kStaticCenterImage = 0x0200;
inline constexpr std::uint32_t kStaticRealSizeImage = 0x0800;
// List and combo boxes.
inline constexpr std::uint32_t kListNotify = 0x0001;
inline constexpr std::uint32_t kListSort = 0x0002;
inline constexpr std::uint32_t kListOwnerDrawFixed = 0x0010;
inline constexpr std::uint32_t kListHasStrings = 0x0040;
inline constexpr std::uint32_t kComboDropDownList = 0x0003;
inline constexpr std::uint32_t kComboSort = 0x0100;
// Edits.
inline constexpr std::uint32_t kEditMultiLine = 0x0004;
/// ES_PASSWORD: a renderer shows the text masked; the scripted user never writes what it typed
/// into one in clear (its log shows "********").
inline constexpr std::uint32_t kEditPassword = 0x0020;
inline constexpr std::uint32_t kEditReadOnly = 0x0800;
/// ES_NUMBER: typing keeps only the digits (the system refuses every other character); the
/// program's own setText is not filtered.
inline constexpr std::uint32_t kEditNumber = 0x2000;

/// One item of a list box, check list or combo box; a list view row (text = column 0, cells
/// = columns 1 and on).
struct ListItem {
    std::wstring text;
    int check = 0;         ///< check lists: 0 unchecked, 1 checked, 2 indeterminate
    bool enabled = true;   ///< check lists: a disabled item's box cannot be changed by the user
    std::uintptr_t data = 0;
    int image = -1;        ///< list views: index into the control's images, -1 none
    std::vector<std::wstring> cells;
    bool selected = false; ///< list views
    bool operator==(const ListItem&) const = default;
};

/// A report column of a list view.
struct ListColumn {
    std::wstring text;
    int width = 0;
    int align = 0;  ///< 0 left, 1 right, 2 centre
    bool operator==(const ListColumn&) const = default;
};

/// A tree item as a snapshot shows it, in display order (depth first, children in order).
struct TreeItemState {
    TreeItem item = kTreeRoot;
    TreeItem parent = kTreeRoot;
    int depth = 0;
    std::wstring text;
    int stateImage = 0;  ///< index into the control's state images; 0 shows none
    int image = -1;
    bool bold = false;
    bool expanded = false;
    bool selected = false;
    std::uintptr_t data = 0;
    bool operator==(const TreeItemState&) const = default;
};

/// A control as data, at the moment the snapshot was taken.
struct ControlState {
    int id = -1;
    WindowHandle handle = 0;
    std::wstring className;
    ControlKind kind = ControlKind::Plain;
    std::uint32_t style = 0;
    std::wstring text;
    bool enabled = true;
    bool visible = true;
    int check = 0;
    Rect rect;
    int fontWeight = 400;  ///< 700 bold
    // Kind data (empty for other kinds).
    std::vector<ListItem> items;     ///< ListBox, CheckList, Combo, ListView rows
    int selection = -1;              ///< ListBox, CheckList, Combo: selected index; ListView: selection mark
    std::vector<ListColumn> columns; ///< ListView
    std::vector<TreeItemState> tree; ///< Tree
    std::vector<Image> images;       ///< Tree: state images; ListView: small icons
    int rangeMin = 0;                ///< Progress
    int rangeMax = 100;
    int position = 0;
    std::string rtf;                 ///< RichText: the raw RTF as set
    std::wstring address;            ///< Browser: the address shown
    std::vector<std::wstring> navigations; ///< Browser: every address navigated, in order
    std::wstring linkTarget;         ///< Link
    Image image;                     ///< Picture
};

/// A page (top-level window) as data.
struct WindowState {
    WindowHandle handle = 0;
    std::wstring name;             ///< what the program calls the page (Dialog::setName), may be empty
    std::uint32_t templateId = 0;
    std::wstring caption;
    bool visible = false;
    bool modal = false;
    bool hasCloseCommand = false;  ///< the system menu has its Close item
    bool closeEnabled = false;     ///< ... and it is not greyed
    std::uint32_t threadId = 0;
    int focus = -1;                ///< the id of the control with the focus (Dialog::setFocus), -1 none
    int left = 0;                  ///< the window's top-left corner on the screen (Dialog::moveWindow)
    int top = 0;
    int width = 0;                 ///< the window's size in dialog units, as its template gives it
    int height = 0;
    std::wstring font;             ///< the template's font (e.g. "Tahoma 8"), empty for the system's
    std::vector<ControlState> controls;  ///< in tab order

    /// The control of that id, or null.
    PLATFORM_API const ControlState* control(int id) const;
};

/// A notification (kMessageNotify) as a page's onNotify receives it.
struct Notification {
    int controlId = -1;
    int code = 0;
    TreeItem item = kTreeRoot;    ///< trees: the item concerned (new selection, clicked item)
    int row = -1;                 ///< list views: the row concerned
    std::uint32_t hitFlags = 0;   ///< clicks: where the click landed (kHitOn*)
    std::uint32_t key = 0;        ///< kTreeKeyDown: the virtual key
    std::wstring address;         ///< kBrowserBeforeNavigate: the address
    bool cancel = false;          ///< kBrowserBeforeNavigate: set by the page to stop it
    std::intptr_t result = 0;     ///< the handler's result
};

class Dialog;
class Control;

/// Takes a control's messages before the model does (a subclassed control): a timer set on
/// the control (kMessageTimer, wParam = timer id), a user's click (kMessageCommand with the
/// control's own notification code as wParam; a subclassed static takes clicks), messages
/// posted to the control.
class PLATFORM_API ControlHandler {
public:
    virtual ~ControlHandler() = default;
    /// True when handled (the parent then gets no command for a click).
    virtual bool onControlMessage(Control& control, std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam) = 0;
};

/// A control of a page's window. Owned by its window: valid from the window's creation to its
/// destruction. Calls that change it run on the window's thread (rule 1); calls of another
/// kind's operations do nothing and answer -1, false, empty or kTreeRoot.
class PLATFORM_API Control {
public:
    ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int id() const;
    WindowHandle handle() const;
    const std::wstring& className() const;
    ControlKind kind() const;
    /// Changes what the control is to a renderer and the user (a static made a link when a
    /// page subclasses it as one).
    void setKind(ControlKind kind);
    std::uint32_t style() const;
    /// The page whose child it is.
    Dialog& dialog() const;
    /// A copy of the control as data.
    ControlState state() const;

    std::wstring text() const;
    /// Sets the text; an edit then notifies its page with kEditChange, the program's change too.
    void setText(std::wstring text);
    bool enabled() const;
    void enable(bool enabled);
    bool visible() const;
    void show(bool visible);
    /// Buttons: 0 unchecked, 1 checked, 2 indeterminate.
    int check() const;
    void setCheck(int check);
    Rect rect() const;
    void setRect(Rect rect);
    int fontWeight() const;
    void setFontWeight(int weight);

    // Pictures and links.
    Image image() const;
    void setImage(Image image);
    std::wstring linkTarget() const;
    void setLinkTarget(std::wstring target);

    // List boxes, check lists, combo boxes. Indexes count from 0; -1 is none (LB_ERR).
    /// Appends (or inserts in order, for a sorted style) and returns the index, -1 for other kinds.
    int addString(std::wstring text);
    /// Inserts at `index` (-1 appends); returns the index or -1.
    int insertString(int index, std::wstring text);
    bool deleteString(int index);
    void resetContent();
    int count() const;
    std::wstring itemText(int index) const;
    /// The index of the item whose text equals `text` ignoring case, or -1.
    int findStringExact(std::wstring_view text) const;
    bool setItemData(int index, std::uintptr_t data);
    std::uintptr_t itemData(int index) const;
    bool setItemCheck(int index, int check);
    int itemCheck(int index) const;
    bool enableItem(int index, bool enabled);
    bool itemEnabled(int index) const;
    /// Selects an item (-1 none) without notifying; false for an index out of range.
    bool setCurSel(int index);
    int curSel() const;

    // List views (report view).
    int insertColumn(int index, std::wstring text, int width, int align = 0);
    int columnCount() const;
    /// Inserts a row (column 0 text, image index) at `row` (-1 or past the end appends).
    int insertRow(int row, std::wstring text, int image = -1);
    bool setCellText(int row, int column, std::wstring text);
    std::wstring cellText(int row, int column) const;
    int rowCount() const;
    void deleteAllRows();
    bool setRowData(int row, std::uintptr_t data);
    std::uintptr_t rowData(int row) const;
    /// Selects one row (single selection) and notifies kListViewItemChanged; -1 clears.
    bool selectRow(int row);
    int selectedRow() const;
    void setSelectionMark(int row);
    int selectionMark() const;

    // Trees.
    /// Appends an item under `parent` (kTreeRoot: top level); kTreeRoot when not a tree or the
    /// parent is unknown.
    TreeItem insertTreeItem(TreeItem parent, std::wstring text, std::uintptr_t data = 0);
    void deleteAllTreeItems();
    TreeItem rootItem() const;
    TreeItem childItem(TreeItem item) const;
    TreeItem nextSiblingItem(TreeItem item) const;
    TreeItem parentItem(TreeItem item) const;
    std::wstring treeItemText(TreeItem item) const;
    bool setTreeItemText(TreeItem item, std::wstring text);
    std::uintptr_t treeItemData(TreeItem item) const;
    bool setTreeItemData(TreeItem item, std::uintptr_t data);
    int stateImage(TreeItem item) const;
    /// Sets the state image index alone (bold, selection and expansion are kept).
    bool setStateImage(TreeItem item, int index);
    bool setTreeItemBold(TreeItem item, bool bold);
    bool expandTreeItem(TreeItem item, bool expand);
    /// Selects an item (kTreeRoot clears) and notifies kTreeSelectionChanged when it changed.
    bool selectTreeItem(TreeItem item);
    TreeItem selectedTreeItem() const;
    /// Where the user's last click on this tree or list view landed (item or row and kHitOn*
    /// flags), as a hit test at the cursor would tell; empty before any click.
    struct Hit {
        TreeItem item = kTreeRoot;
        int row = -1;
        std::uint32_t flags = 0;
    };
    Hit lastHit() const;

    // Image lists: a tree's state images, a list view's small icons.
    void setImages(std::vector<Image> images);
    std::vector<Image> images() const;

    // Progress bars.
    void setRange(int low, int high);
    std::pair<int, int> range() const;
    void setPosition(int position);
    int position() const;

    // Rich edits: the raw RTF as given (and its text as a renderer would show it is not kept).
    void setRtf(std::string rtf);
    std::string rtf() const;

    // Browsers.
    /// Navigates: the page first gets kBrowserBeforeNavigate and may cancel; true when the
    /// address became the shown one.
    bool navigate(std::wstring address);
    std::wstring address() const;

    // Timers and messages (timers on a control reach its ControlHandler).
    void setTimer(std::uint32_t timerId, UiTime interval);
    bool killTimer(std::uint32_t timerId);
    /// Hands the control's messages to `handler` first (not owned; null detaches). The handler
    /// must stay alive until it is detached or the window is destroyed.
    void subclass(ControlHandler* handler);

    /// Made by its window only (Impl is the model's own).
    struct Impl;
    explicit Control(std::unique_ptr<Impl> impl);

private:
    friend class Dialog;
    friend struct ModelAccess;
    std::unique_ptr<Impl> impl_;
};

/// A page: a dialog made from a template, modeless (create) or modal (doModal). Pages derive
/// from it and override the handlers. The object outlives its window; the window exists from
/// create (or doModal) to destroyWindow (or the end of doModal).
class PLATFORM_API Dialog {
public:
    /// A page of template `templateId` of the current resources (PageResources.h), which it keeps.
    explicit Dialog(std::uint32_t templateId);
    /// A page of a template given as data.
    explicit Dialog(DialogTemplate dialogTemplate);
    /// Destroys a window that still exists (on its own thread, rule 1).
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    std::uint32_t templateId() const;
    /// The name the scripted user and the snapshots know the page by (a dialog id).
    void setName(std::wstring name);
    std::wstring name() const;

    /// Makes the modeless window on the calling thread, hidden unless the template says
    /// visible: the controls from the template, then onInitDialog. False when there is no
    /// template or the window exists already.
    [[nodiscard]] bool create();
    /// Makes the window modal and visible on the calling thread and pumps the thread's messages
    /// until endDialog; the window is destroyed before it returns the endDialog result. -1 when
    /// there is no template, the window exists already, or the thread took the quit message
    /// (which is then posted again for the outer loop).
    int doModal();
    /// Ends a modal loop with `result`; for a modeless page it only records the result.
    void endDialog(int result);
    /// Destroys the window: onDestroy, then its controls, timers and pending messages go. False
    /// when there is no window.
    bool destroyWindow();
    bool isWindow() const;
    WindowHandle handle() const;
    bool isModal() const;
    std::uint32_t threadId() const;
    /// A copy of the page as data; an empty handle when there is no window.
    WindowState state() const;

    void show(bool visible);
    bool visible() const;
    /// Makes the page the thread's active page (the front window).
    void setForeground();
    void setCaption(std::wstring caption);
    std::wstring caption() const;
    /// Moves the window's top-left corner to a screen position (size and stacking order kept);
    /// a new window starts at its template's position. Nothing without a window.
    void moveWindow(int left, int top);
    /// The window's top-left corner on the screen: {left, top}.
    std::pair<int, int> windowPosition() const;

    /// The control of that id, or null.
    Control* item(int id) const;
    /// Every control in tab order.
    std::vector<Control*> children() const;
    /// Gives a control the focus (false when the page has no such control); the snapshot shows it.
    bool setFocus(int controlId);
    int focus() const;
    /// Adds a control made at run time (after the template's controls); null when there is no
    /// window or the id is taken (ids of -1 may repeat).
    Control* createControl(const ControlTemplate& control);

    /// The system menu's Close item: whether there is one, removing it, greying it.
    bool hasCloseCommand() const;
    void removeCloseCommand();
    void enableCloseCommand(bool enabled);
    bool closeCommandEnabled() const;

    void setTimer(std::uint32_t timerId, UiTime interval);
    bool killTimer(std::uint32_t timerId);
    /// Queues a message to the window's thread (rule 2); `payload` is kept until the message is
    /// handled or dropped. False when there is no window.
    bool postMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0,
                     std::shared_ptr<void> payload = {});

    /// The thread's key routing: the page's look at a keyboard message before the dialog keys.
    /// The base turns Escape into the command kIdCancel and Return into the default button's
    /// command (kIdOk without one), and answers true for those.
    virtual bool preTranslateMessage(const ThreadMessage& message);

    /// What the user does, as the model carries it out on the owner thread (the scripted user
    /// calls these on that thread): a click on a control (disabled or hidden controls ignore
    /// it), the system menu's Close. False when the page could not take it.
    bool userClick(int controlId);
    bool userSysCommand(std::uint32_t command);
    /// The user drags the window to a screen position.
    bool userMove(int left, int top);

    /// The page tells the model it waits for the user again (a wizard page re-armed after a
    /// rejected Next): the scripted user's next press (the lines after `then`) runs. Calls
    /// before the page was first shown are ignored (showing it runs the first press).
    void readyForInput();

    /// While a posted message is handled (preTranslateMessage, onMessage, onTimer): the
    /// payload posted with it; empty otherwise.
    static const std::shared_ptr<void>& currentPayload();

    /// The model's own data of the page.
    struct Impl;

protected:
    /// After the controls are made; the result is not used.
    virtual bool onInitDialog();
    /// A command (a control's notification or a menu/keyboard command). The base sends kIdOk to
    /// onOK and kIdCancel to onCancel. True when handled.
    virtual bool onCommand(int id, int code);
    /// A notification of a tree, list view or browser. True when handled.
    virtual bool onNotify(Notification& notification);
    virtual void onTimer(std::uint32_t timerId);
    /// The system menu's commands; the base turns kSysCommandClose into the command kIdCancel
    /// (when the Close item is there and not greyed).
    virtual void onSysCommand(std::uint32_t command);
    /// The dialog's OK and Cancel operations; the base ends a modal loop with kIdOk / kIdCancel.
    virtual void onOK();
    virtual void onCancel();
    /// The window is being destroyed (its controls still exist).
    virtual void onDestroy();
    /// Any other message posted to the page (the program's own numbers). True when handled.
    virtual bool onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                           const std::shared_ptr<void>& payload);

private:
    friend struct ModelAccess;
    std::unique_ptr<Impl> impl_;
};

/// Queues a message to any window (page or control) by handle, from any thread (rule 2).
/// False when there is no such window.
PLATFORM_API bool postWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam = 0,
                                    std::intptr_t lParam = 0, std::shared_ptr<void> payload = {});

/// On a thread's handler: gives a keyboard message (kMessageKeyDown, kMessageKeyUp,
/// kMessageChar) to the thread's active page's preTranslateMessage. True when it took it.
PLATFORM_API bool routeKeyboardMessage(const ThreadMessage& message);

/// True for the thread messages that carry the model's window messages; UiThread hands them
/// to dispatchModelMessage itself, a loop of one's own must do the same.
PLATFORM_API bool isModelMessage(const ThreadMessage& message);
PLATFORM_API void dispatchModelMessage(const ThreadMessage& message);

/// The pages of the process (windows that exist), oldest first.
PLATFORM_API std::vector<WindowState> windows();
/// One page by handle, or nothing when it is gone.
PLATFORM_API std::optional<WindowState> windowState(WindowHandle window);
/// The page that takes the user's input on `threadId` (0: any thread): the innermost modal
/// page, else the visible page shown last; 0 when none.
PLATFORM_API WindowHandle activeWindow(std::uint32_t threadId = 0);

/// Waits until the thread has handled every message queued to it so far and those they led to
/// (or is waiting in a modal loop with nothing queued). False on time-out, or when the thread
/// has no queue.
PLATFORM_API bool waitUntilIdle(std::uint32_t threadId, std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// A change of the model, told to listeners on the thread that made it.
struct ModelEvent {
    enum class Kind {
        WindowCreated,
        WindowShown,
        WindowHidden,
        WindowDestroyed,
        WindowChanged,   ///< caption, Close item
        ControlChanged,  ///< any data of control `controlId`
        ModalStarted,
        ModalEnded,
        BoxAsked,        ///< a message box was answered (ScriptedUser.h keeps the record)
        FolderAsked,     ///< a folder browser was answered
        ReadyForInput,   ///< the page waits for the user again (Dialog::readyForInput)
    };
    Kind kind = Kind::WindowChanged;
    WindowHandle window = 0;
    int controlId = -1;
    std::uint32_t threadId = 0;
};
using ModelListener = std::function<void(const ModelEvent&)>;
/// Adds a listener (called without the model's lock; it must not block on the window's thread);
/// returns its id for removeModelListener.
PLATFORM_API int addModelListener(ModelListener listener);
PLATFORM_API void removeModelListener(int listenerId);

}  // namespace platform::ui
