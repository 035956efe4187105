// PageRendererTest.cpp — the page model drawn: windows that mirror every control kind and follow
// the model's changes, real input (X test events) that reaches pages as the scripted user's
// commands, Enter, Escape and the close box, message boxes and the folder browser as dialogs,
// pages that never block the windows, and passwords that stay out of the clipboard, the
// accessibility name and the logs.
#include <XDisplay.h>

#include <platform/FolderBrowser.h>
#include <platform/MessageBox.h>
#include <platform/PageModel.h>
#include <platform/Renderer.h>
#include <platform/UiThread.h>
#include <platform/Utf8.h>
#include <platform/wx/PageRenderer.h>

#include <OutputCapture.h>
#include <TestPrograms.h>
#include <UiJobThread.h>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace platform::ui;
using namespace std::chrono_literals;
namespace wxr = platform::ui::wx;

// The tests below also spell some of these ids out as text, such as "command 4000 0", "command
// 5121 0" and "control:5002". Changing one here means changing those strings as well, as the
// compiler does not connect them.
constexpr int kNext = 4000;
constexpr int kBack = 4001;
constexpr int kCancel = 4002;
constexpr int kFolder = 5001;
constexpr int kSecret = 5002;
constexpr int kCheck = 5121;
constexpr int kRadioA = 5250;
constexpr int kRadioB = 5251;
constexpr int kLabel = 6000;
constexpr int kLanguages = 6001;
constexpr int kCombo = 6002;
constexpr int kFeatures = 6003;
constexpr int kRows = 6004;
constexpr int kProgress = 6005;
constexpr int kLicence = 6007;
constexpr int kLink = 6008;
constexpr int kLine = 6009;
constexpr int kGroup = 6010;
constexpr int kPortCombo = 6011;
constexpr int kBanner = 6012;

// Builds the one template that the whole fixture uses. Rectangles are x, y, width, height in
// dialog units, not pixels: Back covers 150 to 200 and Next starts at 205, which is the gap the
// layout check looks for on the screen.
DialogTemplate pageTemplate() {
    DialogTemplate t;
    t.id = 500;
    t.caption = L"Setup page";
    t.style = kStylePopup | kStyleSysMenu;
    t.rect = {20, 20, 330, 230};
    // Order matters for the radio buttons: A carries the group style and B follows without it, so
    // the two form one group and checking B has to uncheck A.
    t.controls = {
        {kGroup, L"Button", kButtonGroupBox, L"Options", {5, 5, 150, 60}},
        {kCheck, L"Button", kButtonAutoCheckBox | kStyleTabStop, L"Run it", {10, 15, 80, 10}},
        {kRadioA, L"Button", kButtonAutoRadio | kStyleGroup, L"A", {10, 30, 40, 10}},
        {kRadioB, L"Button", kButtonAutoRadio, L"B", {60, 30, 40, 10}},
        {kLabel, L"Static", 0, L"Install folder:", {165, 5, 150, 10}},
        {kFolder, L"Edit", kStyleTabStop, L"", {165, 18, 150, 12}},
        {kSecret, L"Edit", kEditPassword | kStyleTabStop, L"", {165, 35, 150, 12}},
        {kLanguages, L"ListBox", kListOwnerDrawFixed | kListHasStrings | kListNotify, L"", {5, 70, 80, 40}},
        {kCombo, L"ComboBox", kComboDropDownList, L"", {90, 70, 70, 60}},
        {kPortCombo, L"ComboBox", 0x0002, L"", {90, 92, 70, 60}},
        {kFeatures, L"SysTreeView32", 0, L"", {165, 52, 150, 60}},
        {kRows, L"SysListView32", 0, L"", {5, 115, 155, 40}},
        {kProgress, L"msctls_progress32", 0, L"", {165, 117, 150, 10}},
        {kLicence, L"RichEdit20W", 0, L"", {165, 130, 150, 30}},
        {kLink, L"Static", 0, L"Read more", {5, 160, 60, 10}, ControlKind::Link},
        {kBanner, L"Static", kStaticBitmap, L"", {270, 163, 40, 20}},
        {kLine, L"Static", kStaticEtchedHorizontal, L"", {5, 185, 320, 2}},
        {kBack, L"Button", kButtonPush | kStyleTabStop, L"< Back", {150, 200, 50, 14}},
        {kNext, L"Button", kButtonDefaultPush | kStyleTabStop, L"Next >", {205, 200, 50, 14}},
        {kCancel, L"Button", kButtonPush | kStyleTabStop, L"Cancel", {270, 200, 50, 14}},
    };
    return t;
}

// What the page saw, in order, shared by the test and the UI thread.
struct Journal {
    // Guards `lines`, which the page's thread appends to while the test's thread searches it.
    std::mutex mutex;
    std::condition_variable added;
    std::vector<std::wstring> lines;
    void add(std::wstring line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
        added.notify_all();
    }
    /// Waits until a line equal to `line` was added.
    bool waitFor(const std::wstring& line, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tried before the first wait, so a line that arrived earlier counts at
        // once. Lines are not removed, so waiting a second time for the same text in one test
        // would be met by the first occurrence. Returns false when the time runs out.
        return added.wait_for(lock, timeout, [&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
    }
};

// A page with one control of each tested kind that writes what reaches it into the journal. It
// changes little by itself, so a test can tell from the journal and the model whether an input
// came through.
class SetupPage : public Dialog {
public:
    // The journal is held by reference and must outlive the page.
    explicit SetupPage(Journal& journal) : Dialog(pageTemplate()), journal_(journal) {}
    /// While set, a click on Back keeps the page's thread busy this long (long work done wrongly
    /// on the page's thread, which the windows must survive).
    std::chrono::milliseconds busyOnBack{0};

protected:
    // Gives each control the starting content that the drawing test compares with the widgets. The
    // values are chosen to differ from what an empty or default widget would show.
    bool onInitDialog() override {
        item(kLanguages)->addString(L"English");
        item(kLanguages)->addString(L"Deutsch");
        // English starts checked and Deutsch unchecked, which leaves the second row free for the
        // click test to check.
        item(kLanguages)->setItemCheck(0, 1);
        item(kCombo)->addString(L"Typical");
        item(kCombo)->addString(L"Custom");
        item(kCombo)->setCurSel(0);
        item(kPortCombo)->addString(L"8080");
        // 8443 is deliberately not in the list, so reading it back proves that the edit part is
        // drawn and not a list entry.
        item(kPortCombo)->setText(L"8443");
        Control* tree = item(kFeatures);
        // Entry 0 is a blank placeholder, which puts the two real pictures at 1 and 2, the state
        // numbers used on the items below and toggled in onNotify.
        tree->setImages({Image{}, Image{true, 16, 16, L"resource:test/1"}, Image{true, 16, 16, L"resource:test/2"}});
        const TreeItem product = tree->insertTreeItem(kTreeRoot, L"Product");
        const TreeItem server = tree->insertTreeItem(product, L"Server");
        tree->insertTreeItem(product, L"Samples");
        // Product and Server start in state 2. A click on Server's icon must therefore bring it to
        // 1, the value the input test expects.
        tree->setStateImage(product, 2);
        tree->setStateImage(server, 2);
        // Server must be visible for the test to find its state icon on the screen and click it.
        tree->expandTreeItem(product, true);
        item(kRows)->insertColumn(0, L"Name", 80);
        item(kRows)->insertColumn(1, L"Size", 60, 1);
        item(kRows)->insertRow(-1, L"Server");
        item(kRows)->setCellText(0, 1, L"12 MB");
        item(kRows)->insertRow(-1, L"Samples");
        item(kRows)->setCellText(1, 1, L"3 MB");
        item(kProgress)->setRange(0, 200);
        // 50 in a range of 200 is a quarter. The test expects exactly (200, 50), so range and
        // position have to reach the gauge as they are, not turned into a percentage.
        item(kProgress)->setPosition(50);
        // Exercises the text extraction: the font table gives no text, the space after \b only
        // ends the control word, \par becomes a line end and \'e9 becomes é. What remains is
        // "Licence terms", a line end and "Café".
        item(kLicence)->setRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Licence \\b terms\\b0\\par Caf\\'e9}");
        item(kLink)->setLinkTarget(L"https://example.invalid/");
        item(kFolder)->setText(L"C:\\Program Files\\Tally");
        setFocus(kFolder);
        return true;
    }
    // The line is written before the sleep. A test that sees "command 4001 0" therefore knows that
    // the page's thread has taken the click and is about to be busy, or already is. The base class
    // is called last; it turns command 2 into onCancel, which is why Escape journals "command 2 0"
    // and then "cancel".
    bool onCommand(int id, int code) override {
        journal_.add(L"command " + std::to_wstring(id) + L" " + std::to_wstring(code));
        if (id == kBack && busyOnBack.count() > 0) std::this_thread::sleep_for(busyOnBack);
        return Dialog::onCommand(id, code);
    }
    bool onNotify(Notification& n) override {
        if (n.controlId == kFeatures && n.code == kNotifyClick && n.hitFlags == kHitOnItemStateIcon) {
            Control* tree = item(kFeatures);
            // The page toggles the item itself: state 2 becomes 1, and anything else becomes 2.
            // The journal line follows the change, so whoever waits for it finds the new state
            // already in the model and has just the drawing left to wait for.
            tree->setStateImage(n.item, tree->stateImage(n.item) == 2 ? 1 : 2);
            journal_.add(L"state icon " + tree->treeItemText(n.item));
        }
        if (n.controlId == kFeatures && n.code == kTreeKeyDown) {
            journal_.add(L"tree key " + std::to_wstring(n.key) + L" " + item(kFeatures)->treeItemText(n.item));
        }
        return true;
    }
    // Neither override calls the base class, so OK and Cancel are recorded while the page stays
    // open. The Escape test relies on this, as it goes on to use the same window for the close
    // box.
    void onOK() override { journal_.add(L"ok"); }
    void onCancel() override { journal_.add(L"cancel"); }
    // The command is recorded and then passed on, so the base class still handles Close in its
    // usual way.
    void onSysCommand(std::uint32_t command) override {
        journal_.add(L"syscommand " + std::to_wstring(command));
        Dialog::onSysCommand(command);
    }

private:
    Journal& journal_;
};

// The drawn tests share one renderer (a toolkit is made once per process) and one X server.
class DrawnEnvironment : public ::testing::Environment {
public:
    // Runs once after all tests. The last test has stopped the renderer by then, and when there is
    // no display it was never started, so stop() has to accept both cases.
    void TearDown() override { wxr::stop(); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DrawnEnvironment);

class PageRendererTest : public ::testing::Test {
protected:
    // Without an X server the test is skipped, not failed. The UI thread is made last, so
    // `thread_` stays null on a skip or a failed start, and TearDown uses that to see that there
    // is nothing to undo.
    void SetUp() override {
        std::string why;
        if (!xdisplay::ensure(why)) GTEST_SKIP() << why;
        ASSERT_TRUE(wxr::start(&why)) << why;
        thread_ = std::make_unique<testsupport::UiJobThread>();
    }
    void TearDown() override {
        if (!thread_) return;
        // The page is destroyed on the UI thread, where it was created, and before that thread
        // ends. The wait afterwards lets its window go before the next test looks for windows; its
        // result is dropped because the renderer may already have been stopped by the test.
        run([this] { page_.reset(); });
        thread_.reset();
        (void)wxr::waitUntilDrawn();
    }

    // Runs `work` on the UI thread and waits for it.
    void run(const std::function<void()>& work) { ASSERT_TRUE(thread_->run(work)); }

    // Creates and shows the page on the UI thread, then waits for the renderer to catch up.
    // Widgets can be read and clicked as soon as this returns; `handle_` is what the later lookups
    // use to find the window.
    void showPage() {
        run([&] {
            page_ = std::make_unique<SetupPage>(journal_);
            ASSERT_TRUE(page_->create());
            page_->show(true);
        });
        ASSERT_TRUE(wxr::waitUntilDrawn());
        handle_ = page_->handle();
    }

    // The widget of a control, read on the renderer thread.
    template <typename Widget, typename Read>
    auto read(int controlId, Read&& readIt) {
        // The null pointer sits inside decltype and is never evaluated; it just yields the
        // reader's return type. The value starts out value-initialised, so a control that is
        // missing or is another kind of widget reads as false, zero or empty.
        decltype(readIt(static_cast<Widget*>(nullptr))) value{};
        const bool ran = wxr::runOnRendererThread([&] {
            auto* frame = wxWindow::FindWindowByName(wxString::Format("page:%u", handle_));
            // The renderer names its windows "page:<handle>" and "control:<id>", and these lookups
            // depend on that. The search is limited to the page's own frame, and the cast checks
            // that the control was made as the expected kind of widget.
            auto* widget = frame == nullptr ? nullptr : dynamic_cast<Widget*>(frame->FindWindowByName(wxString::Format("control:%d", controlId), frame));
            if (widget != nullptr) value = readIt(widget);
        });
        EXPECT_TRUE(ran);
        return value;
    }

    // Returns the state by value, so each call takes a new snapshot and a caller that waits for a
    // change has to call again.
    WindowState model() const { return page_->state(); }

    // Clicks the middle of a control with the real pointer.
    void clickControl(int controlId) {
        // The rectangle is in screen coordinates, as the pointer needs. It is empty when the
        // control has no widget, which fails here with the control's id instead of clicking
        // somewhere arbitrary.
        const auto where = wxr::screenRect(handle_, controlId);
        ASSERT_TRUE(where) << "control " << controlId << " is not drawn";
        ASSERT_TRUE(xdisplay::click(where->centerX(), where->centerY()));
    }

    // Waits until the model shows what `holds` asks for.
    bool waitForModel(const std::function<bool(const WindowState&)>& holds, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (holds(model())) return true;
            std::this_thread::sleep_for(10ms);
        }
        // One more look after the deadline, so a change that came during the last 10 ms sleep
        // still counts and a timeout of zero still checks once.
        return holds(model());
    }

    // Members are destroyed in reverse order, so the journal, declared first, outlives the page
    // that refers to it.
    Journal journal_;
    std::unique_ptr<SetupPage> page_;
    WindowHandle handle_ = 0;
    std::unique_ptr<testsupport::UiJobThread> thread_;
};

TEST_F(PageRendererTest, EveryControlKindIsDrawnAsTheModelHoldsIt) {
    showPage();
    EXPECT_EQ(read<wxButton>(kNext, [](wxButton* b) { return b->GetLabel().ToStdWstring(); }), L"Next >");
    EXPECT_EQ(read<wxStaticText>(kLabel, [](wxStaticText* s) { return s->GetLabel().ToStdWstring(); }), L"Install folder:");
    // GTK normally keeps one button of a radio group active, so a group with nothing checked is a
    // case the renderer has to bring about on purpose.
    for (int radio : {kRadioA, kRadioB}) {
        SCOPED_TRACE(radio);
        EXPECT_FALSE(read<wxRadioButton>(radio, [](wxRadioButton* r) { return r->GetValue(); }))
            << "a group the model checks none of shows none checked";
    }
    EXPECT_EQ(read<wxTextCtrl>(kFolder, [](wxTextCtrl* t) { return t->GetValue().ToStdWstring(); }),
              L"C:\\Program Files\\Tally");
    EXPECT_TRUE(read<wxTextCtrl>(kSecret, [](wxTextCtrl* t) { return t->HasFlag(wxTE_PASSWORD); }));
    EXPECT_EQ(read<wxCheckListBox>(kLanguages, [](wxCheckListBox* l) {
                  return std::make_pair(l->GetString(1).ToStdWstring(), l->IsChecked(0));
              }),
              std::make_pair(std::wstring(L"Deutsch"), true));
    EXPECT_EQ(read<wxChoice>(kCombo, [](wxChoice* c) { return c->GetStringSelection().ToStdWstring(); }), L"Typical");
    EXPECT_EQ(read<wxComboBox>(kPortCombo, [](wxComboBox* c) {
                  return std::make_pair(c->GetValue().ToStdWstring(), c->GetString(0).ToStdWstring());
              }),
              std::make_pair(std::wstring(L"8443"), std::wstring(L"8080")))
        << "an editable combo box shows its edit part";
    // Product is the first child of the tree's root. The tuple holds its text, its state 2 and its
    // child count of 2, for Server and Samples.
    EXPECT_EQ(read<wxTreeCtrl>(kFeatures, [](wxTreeCtrl* t) {
                  wxTreeItemIdValue cookie;
                  const wxTreeItemId product = t->GetFirstChild(t->GetRootItem(), cookie);
                  return std::make_tuple(t->GetItemText(product).ToStdWstring(), t->GetItemState(product),
                                         static_cast<int>(t->GetChildrenCount(product)));
              }),
              std::make_tuple(std::wstring(L"Product"), 2, 2));
    EXPECT_EQ(read<wxListCtrl>(kRows, [](wxListCtrl* l) {
                  return std::make_tuple(l->GetColumnCount(), l->GetItemCount(), l->GetItemText(0, 1).ToStdWstring());
              }),
              std::make_tuple(2, 2, std::wstring(L"12 MB")));
    EXPECT_EQ(read<wxGauge>(kProgress, [](wxGauge* g) { return std::make_pair(g->GetRange(), g->GetValue()); }),
              std::make_pair(200, 50));
    EXPECT_EQ(read<wxTextCtrl>(kLicence, [](wxTextCtrl* t) { return t->GetValue().ToStdWstring(); }),
              L"Licence terms\nCaf\u00e9")
        << "rich text shows its text, not its RTF";
    EXPECT_EQ(read<wxStaticText>(kLink, [](wxStaticText* s) { return s->GetFont().GetUnderlined(); }), true);

    // A picture the page loads from a file is drawn from that file.
    const std::filesystem::path png = std::filesystem::temp_directory_path() / "zavrel-renderer-banner.png";
    ASSERT_TRUE(wxr::runOnRendererThread([&] {
        wxImage banner(24, 12);
        banner.SetRGB(wxRect(0, 0, 24, 12), 200, 30, 30);
        banner.SaveFile(wxString(png.native()), wxBITMAP_TYPE_PNG);
    }));
    // The image is set on the UI thread like any other change by a page; the widget follows once
    // waitUntilDrawn returns.
    run([&] { page_->item(kBanner)->setImage(loadImageFile(png)); });
    ASSERT_TRUE(wxr::waitUntilDrawn());
    // A bitmap of 24 by 12 pixels is the file's own size, so the picture was neither replaced nor
    // scaled on its way to the widget.
    EXPECT_EQ(read<wxStaticBitmap>(kBanner, [](wxStaticBitmap* b) {
                  const wxBitmap bitmap = b->GetBitmap();
                  return std::make_pair(bitmap.GetWidth(), bitmap.GetHeight());
              }),
              std::make_pair(24, 12));
    std::filesystem::remove(png);

    // The window is laid out from the template in dialog units scaled by the font.
    const auto next = wxr::screenRect(handle_, kNext);
    const auto back = wxr::screenRect(handle_, kBack);
    ASSERT_TRUE(next && back);
    EXPECT_GT(next->x, back->x + back->width) << "Next lies right of Back, as the template places them";
    EXPECT_GT(next->width, 50) << "50 dialog units are wider than 50 pixels in any usual font";

    // The picture of the page is kept with the build, to look at.
    const std::filesystem::path shot = testprograms::buildFolder().parent_path() / "screenshots" / "renderer-all-kinds.png";
    std::filesystem::create_directories(shot.parent_path());
    std::this_thread::sleep_for(200ms);  // the X server shows what the toolkit painted
    ASSERT_TRUE(wxr::saveScreenshot(handle_, shot));
    // A low bound that rules out an empty or cut-off file; it does not judge what the picture
    // shows.
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

// Pictures are drawn as they look: a picture static without a picture shows nothing (no grey
// box where a missing banner would go), and a tree's state images are their files or, for a
// library's icons known by size alone, what each stands for, wherever it lies in the list.
TEST_F(PageRendererTest, PicturesAndStateImagesAreDrawnAsTheyLook) {
    showPage();
    EXPECT_FALSE(read<wxStaticBitmap>(kBanner, [](wxStaticBitmap* b) { return b->GetBitmap().IsOk(); }))
        << "a picture static whose picture is missing shows nothing";

    const std::filesystem::path icon = std::filesystem::temp_directory_path() / "zavrel-renderer-state.png";
    ASSERT_TRUE(wxr::runOnRendererThread([&] {
        // Twice the 16 pixels of the other state images, so that the size check below can tell a
        // scaled picture from one taken as it is.
        wxImage red(32, 32);
        red.SetRGB(wxRect(0, 0, 32, 32), 200, 30, 30);
        red.SaveFile(wxString(icon.native()), wxBITMAP_TYPE_PNG);
    }));
    const Image file = loadImageFile(icon);
    ASSERT_TRUE(file.loaded);
    // These two name a resource and a size but carry no pixels, so the look is what tells the
    // renderer which box to draw.
    const Image checked{true, 16, 16, L"resource:test/7038", ImageLook::CheckBoxChecked};
    const Image unchecked{true, 16, 16, L"resource:test/7036", ImageLook::CheckBoxUnchecked};
    // The drawn state images 1 to 3 of the tree, as pixels.
    auto drawnStateImages = [&](std::vector<Image> images) {
        run([&] { page_->item(kFeatures)->setImages(std::move(images)); });
        EXPECT_TRUE(wxr::waitUntilDrawn());
        return read<wxTreeCtrl>(kFeatures, [](wxTreeCtrl* t) {
            std::vector<wxImage> drawn;
            // Starts at 1 because entry 0 is the blank placeholder. The result at index 0 is
            // therefore state image 1.
            for (int i = 1; i <= 3; ++i) drawn.push_back(t->GetStateImageList()->GetBitmap(i).ConvertToImage());
            return drawn;
        });
    };
    const auto first = drawnStateImages({Image{}, checked, unchecked, file});
    // The same pictures with the first two exchanged: first[0] and swapped[1] are both the checked
    // box. A renderer that chose the drawing by position would fail the comparisons below.
    const auto swapped = drawnStateImages({Image{}, unchecked, checked, file});
    // A tree that was not found reads as an empty vector, so the sizes are asserted before
    // anything is indexed.
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(swapped.size(), 3u);
    auto pixels = [](const wxImage& image) {
        // Three bytes per pixel for red, green and blue. Transparency is kept apart in wxImage and
        // is not compared.
        return std::vector<unsigned char>(image.GetData(), image.GetData() + image.GetWidth() * image.GetHeight() * 3);
    };
    EXPECT_EQ(pixels(first[0]), pixels(swapped[1])) << "the checked box is drawn wherever it lies";
    EXPECT_EQ(pixels(first[1]), pixels(swapped[0])) << "the unchecked box is drawn wherever it lies";
    EXPECT_NE(pixels(first[0]), pixels(first[1])) << "checked and unchecked look different";
    EXPECT_EQ(first[2].GetWidth(), 16) << "a state image file is scaled to the list's size";
    // The middle of the 16 by 16 picture, away from the edges, where scaling could blend the
    // colour.
    EXPECT_EQ(std::make_tuple(first[2].GetRed(8, 8), first[2].GetGreen(8, 8), first[2].GetBlue(8, 8)),
              std::make_tuple(200, 30, 30))
        << "a state image file is drawn from its file";
    std::filesystem::remove(icon);
}

TEST_F(PageRendererTest, ModelChangesAreRedrawn) {
    showPage();
    // All changes are made in one job on the UI thread, so a single wait afterwards covers them
    // together.
    run([&] {
        page_->item(kLabel)->setText(L"Folder to install into:");
        page_->item(kNext)->enable(false);
        page_->item(kRadioB)->show(false);
        page_->item(kCheck)->setCheck(1);
        page_->item(kProgress)->setPosition(150);
        page_->item(kFolder)->setText(L"D:\\Apps");
        page_->setCaption(L"Setup - step 2");
    });
    ASSERT_TRUE(wxr::waitUntilDrawn());
    EXPECT_EQ(read<wxStaticText>(kLabel, [](wxStaticText* s) { return s->GetLabel().ToStdWstring(); }),
              L"Folder to install into:");
    EXPECT_FALSE(read<wxButton>(kNext, [](wxButton* b) { return b->IsEnabled(); }));
    EXPECT_FALSE(read<wxRadioButton>(kRadioB, [](wxRadioButton* r) { return r->IsShown(); }));
    EXPECT_TRUE(read<wxCheckBox>(kCheck, [](wxCheckBox* c) { return c->GetValue(); }));
    EXPECT_EQ(read<wxGauge>(kProgress, [](wxGauge* g) { return g->GetValue(); }), 150);
    EXPECT_EQ(read<wxTextCtrl>(kFolder, [](wxTextCtrl* t) { return t->GetValue().ToStdWstring(); }), L"D:\\Apps");
    std::wstring title;
    ASSERT_TRUE(wxr::runOnRendererThread([&] {
        // The caption belongs to the frame itself, which read() does not reach as it looks for
        // controls inside the frame.
        title = wxWindow::FindWindowByName(wxString::Format("page:%u", handle_))->GetLabel().ToStdWstring();
    }));
    EXPECT_EQ(title, L"Setup - step 2");

    // Destroys the window but not the page object, which TearDown releases later. `handle_` keeps
    // its old value and must no longer lead to a window.
    run([&] { page_->destroyWindow(); });
    ASSERT_TRUE(wxr::waitUntilDrawn());
    EXPECT_FALSE(wxr::screenRect(handle_)) << "a destroyed page's window goes";
}

// The steps share one page and build on each other: the space key, for example, needs the focus
// and selection that the click on the tree icon left behind. Input arrives asynchronously, so each
// step waits for its effect in the journal or the model before it goes on.
TEST_F(PageRendererTest, RealInputReachesThePageAsTheScriptedUsersCommands) {
    showPage();
    // A click on a check box: the model checks it and the page gets BN_CLICKED.
    clickControl(kCheck);
    ASSERT_TRUE(journal_.waitFor(L"command 5121 0"));
    EXPECT_EQ(model().control(kCheck)->check, 1);
    // A radio button unchecks the rest of its group in the model.
    clickControl(kRadioA);
    clickControl(kRadioB);
    ASSERT_TRUE(waitForModel([](const WindowState& s) { return s.control(kRadioB)->check == 1; }));
    EXPECT_EQ(model().control(kRadioA)->check, 0);
    ASSERT_TRUE(wxr::waitUntilDrawn());
    EXPECT_FALSE(read<wxRadioButton>(kRadioA, [](wxRadioButton* r) { return r->GetValue(); }));
    // Typing a folder: select the field's text and type over it.
    clickControl(kFolder);
    ASSERT_TRUE(xdisplay::key("ctrl+a"));
    ASSERT_TRUE(xdisplay::type("D:\\Tally"));
    // Every keystroke changes the text, so the test waits for the complete string; a single look
    // could catch it half typed.
    ASSERT_TRUE(waitForModel([](const WindowState& s) { return s.control(kFolder)->text == L"D:\\Tally"; }))
        << platform::toUtf8(model().control(kFolder)->text);
    EXPECT_TRUE(journal_.waitFor(L"command 5001 768")) << "typing notifies EN_CHANGE";
    // Typing into an editable combo box's edit part.
    const auto port = wxr::screenRect(handle_, kPortCombo);
    ASSERT_TRUE(port);
    // A quarter of the width from the left lands in the edit part. The drop-down arrow is at the
    // right end, and a click there would open the list.
    ASSERT_TRUE(xdisplay::click(port->x + port->width / 4, port->centerY()));
    ASSERT_TRUE(xdisplay::key("ctrl+a"));
    ASSERT_TRUE(xdisplay::type("9090"));
    ASSERT_TRUE(waitForModel([](const WindowState& s) { return s.control(kPortCombo)->text == L"9090"; }))
        << platform::toUtf8(model().control(kPortCombo)->text);
    // A feature ticked on its state icon: the page's click notification with the state-icon hit.
    const auto icon = wxr::treeStateIconRect(handle_, kFeatures, L"Product\\Server");
    ASSERT_TRUE(icon);
    ASSERT_TRUE(xdisplay::click(icon->centerX(), icon->centerY()));
    ASSERT_TRUE(journal_.waitFor(L"state icon Server"));
    ASSERT_TRUE(wxr::waitUntilDrawn());
    EXPECT_EQ(read<wxTreeCtrl>(kFeatures, [](wxTreeCtrl* t) {
                  wxTreeItemIdValue cookie;
                  const wxTreeItemId product = t->GetFirstChild(t->GetRootItem(), cookie);
                  return t->GetItemState(t->GetFirstChild(product, cookie));
              }),
              1);
    // A key on the tree's selected item (the click above selected it and took the focus).
    ASSERT_TRUE(xdisplay::key("space"));
    // 32 is the key code of space. The item's name in the line shows that the notification carried
    // the selected item.
    ASSERT_TRUE(journal_.waitFor(L"tree key 32 Server"));
    // A check list item's box.
    const auto box = read<wxCheckListBox>(kLanguages, [](wxCheckListBox* l) {
        // Aims at the second row: with rows 20 pixels high, y is 20 + 10 = 30, the middle of item
        // 1. An x of 10 falls on the check box at the left edge.
        const int row = l->GetItemHeight();
        return l->ClientToScreen(wxPoint(10, row + row / 2));
    });
    ASSERT_TRUE(xdisplay::click(box.x, box.y));
    ASSERT_TRUE(waitForModel([](const WindowState& s) { return s.control(kLanguages)->items[1].check == 1; }));
    // A list view row.
    const auto row = read<wxListCtrl>(kRows, [](wxListCtrl* l) {
        wxRect r;
        // The rectangle is relative to the list, so it is converted to screen coordinates before
        // the click. Row 1 is the second row, Samples.
        l->GetItemRect(1, r);
        return l->ClientToScreen(r.GetPosition() + wxPoint(r.width / 4, r.height / 2));
    });
    ASSERT_TRUE(xdisplay::click(row.x, row.y));
    ASSERT_TRUE(waitForModel([](const WindowState& s) { return s.control(kRows)->selection == 1; }));
    // Next and Back buttons.
    clickControl(kBack);
    ASSERT_TRUE(journal_.waitFor(L"command 4001 0"));
    clickControl(kNext);
    ASSERT_TRUE(journal_.waitFor(L"command 4000 0"));
}

TEST_F(PageRendererTest, EnterEscapeAndTheCloseBoxAreTheDialogsKeys) {
    showPage();
    // Puts the focus in a text field, so that Return has to find the default button and does not
    // simply press a focused one.
    clickControl(kFolder);
    ASSERT_TRUE(xdisplay::key("Return"));
    ASSERT_TRUE(journal_.waitFor(L"command 4000 0")) << "Return presses the default button";
    ASSERT_TRUE(xdisplay::key("Escape"));
    ASSERT_TRUE(journal_.waitFor(L"command 2 0")) << "Escape is the command IDCANCEL";
    ASSERT_TRUE(journal_.waitFor(L"cancel"));
    // The close box (the window manager's close request) is the system menu's Close.
    ASSERT_TRUE(wxr::runOnRendererThread([&] { wxWindow::FindWindowByName(wxString::Format("page:%u", handle_))->Close(); }));
    ASSERT_TRUE(journal_.waitFor(L"syscommand 61536"));
    ASSERT_TRUE(wxr::waitUntilDrawn());
    EXPECT_TRUE(wxr::screenRect(handle_)) << "the page decides whether it goes; the window stays until then";

    // Greyed Close: the request changes nothing.
    run([&] { page_->enableCloseCommand(false); });
    const auto before = journal_.lines.size();
    ASSERT_TRUE(wxr::runOnRendererThread([&] { wxWindow::FindWindowByName(wxString::Format("page:%u", handle_))->Close(); }));
    // An empty job gives the page's thread a turn, so a command wrongly sent for the greyed Close
    // has the chance to be journalled before the lines are counted.
    run([] {});
    ASSERT_TRUE(wxr::waitUntilDrawn());
    std::lock_guard<std::mutex> lock(journal_.mutex);
    EXPECT_EQ(journal_.lines.size(), before);
}

TEST_F(PageRendererTest, ABusyPageNeverStopsTheWindowsFromRepainting) {
    showPage();
    // Has to be set before the click, while the page's thread has nothing to do that reads it.
    page_->busyOnBack = 2000ms;
    clickControl(kBack);
    ASSERT_TRUE(journal_.waitFor(L"command 4001 0"));
    // The page's thread is busy for two seconds; the windows answer meanwhile.
    const auto start = std::chrono::steady_clock::now();
    // An empty job with a limit of 1000 ms, half the time the page is busy. It can succeed in time
    // only if the renderer's thread does not wait for the page's thread.
    ASSERT_TRUE(wxr::runOnRendererThread([] {}, 1000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    // Input given meanwhile is queued to the page, never waited for by the windows.
    clickControl(kNext);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << "the click did not wait for the busy page";
    // The page takes this click once its sleep is over, so the line arrives late but is not lost.
    ASSERT_TRUE(journal_.waitFor(L"command 4000 0"));

    // A progress page: a worker posts the progress, the page's thread sets it, the bar follows.
    constexpr std::uint32_t kStep = platform::kFirstUserMessage + 7;
    std::atomic<bool> done{false};
    // Sends 21 positions from 0 to 200 in steps of 10. Each waits for the UI thread and is
    // followed by a 5 ms pause, so the work lasts over 100 ms and leaves time to sample the bar
    // meanwhile.
    std::thread worker([&] {
        for (int i = 0; i <= 20; ++i) {
            const int position = i * 10;
            run([&, position] { page_->item(kProgress)->setPosition(position); });
            std::this_thread::sleep_for(5ms);
        }
        done = true;
    });
    std::vector<int> seen;
    while (!done) {
        seen.push_back(read<wxGauge>(kProgress, [](wxGauge* g) { return g->GetValue(); }));
        std::this_thread::sleep_for(10ms);
    }
    // The worker uses this function's variables by reference, so it must end before they go. After
    // the join the last position, 200, is in the model and one wait brings it to the gauge.
    worker.join();
    ASSERT_TRUE(wxr::waitUntilDrawn());
    EXPECT_EQ(read<wxGauge>(kProgress, [](wxGauge* g) { return g->GetValue(); }), 200);
    // More than two different values are needed because the 50 set at the start and the final 200
    // could be seen without any movement in between.
    EXPECT_GT(std::set<int>(seen.begin(), seen.end()).size(), 2u) << "the bar moved while the work went on";
    (void)kStep;
}

// GTK's accessible name of a widget, read through the toolkit's own library.
std::string accessibleName(wxWindow* window) {
    using Accessible = void* (*)(void*);
    using Name = const char* (*)(void*);
    // Looks the functions up among the libraries already loaded, so the test needs neither the
    // headers nor a link dependency for them. If either is missing, the name comes back empty.
    auto getAccessible = reinterpret_cast<Accessible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    auto getName = reinterpret_cast<Name>(dlsym(RTLD_DEFAULT, "atk_object_get_name"));
    if (getAccessible == nullptr || getName == nullptr) return {};
    void* accessible = getAccessible(window->GetHandle());
    const char* name = accessible == nullptr ? nullptr : getName(accessible);
    return name == nullptr ? std::string() : std::string(name);
}

TEST_F(PageRendererTest, APasswordStaysOutOfTheClipboardTheAccessibilityNameAndTheLogs) {
    // Capturing starts before the page exists, so anything written while it is built, typed into
    // or copied from is included.
    testsupport::OutputCapture errors(testsupport::OutputCapture::StandardError);
    showPage();
    clickControl(kSecret);
    ASSERT_TRUE(xdisplay::type("s3cr3t-Pw"));
    ASSERT_TRUE(waitForModel([](const WindowState& s) { return s.control(kSecret)->text == L"s3cr3t-Pw"; }));
    ASSERT_TRUE(wxr::waitUntilDrawn());

    std::string clipboard;
    std::string name;
    ASSERT_TRUE(wxr::runOnRendererThread([&] {
        auto* frame = wxWindow::FindWindowByName(wxString::Format("page:%u", handle_));
        auto* secret = dynamic_cast<wxTextCtrl*>(frame->FindWindowByName("control:5002", frame));
        ASSERT_NE(secret, nullptr);
        if (wxTheClipboard->Open()) {
            // Gives the clipboard known content first, so what is read back afterwards comes from
            // this test and not from an earlier one. The clipboard takes ownership of the data
            // object.
            wxTheClipboard->SetData(new wxTextDataObject("before"));
            wxTheClipboard->Close();
        }
        // Selecting everything first makes Copy and Cut real attempts; with no selection they
        // would have nothing to take.
        secret->SelectAll();
        secret->Copy();
        secret->Cut();
        if (wxTheClipboard->Open()) {
            wxTextDataObject text;
            if (wxTheClipboard->GetData(text)) clipboard = text.GetText().utf8_string();
            wxTheClipboard->Close();
        }
        // Joins the accessible name, the widget's name and its label, so one search covers the
        // three places where the text could show up.
        name = accessibleName(secret) + "|" + secret->GetName().utf8_string() + "|" + secret->GetLabel().utf8_string();
    }));
    EXPECT_EQ(clipboard.find("s3cr3t"), std::string::npos) << clipboard;
    EXPECT_EQ(name.find("s3cr3t"), std::string::npos) << name;
    EXPECT_EQ(model().control(kSecret)->text, L"s3cr3t-Pw") << "cutting a secret does not take it away either";
    const std::string written = errors.finish();
    EXPECT_EQ(written.find("s3cr3t"), std::string::npos) << written;
}

TEST_F(PageRendererTest, BoxesAndTheFolderBrowserAreDialogsThePersonAnswers) {
    showPage();
    // With the renderer running, a presenter must be installed; it is what lets the message boxes
    // below appear as windows.
    ASSERT_NE(platform::ui::boxPresenter(), nullptr);
    // `answer` is the index of the chosen button, or -1 for a box closed without a choice.
    struct Case {
        const char* name;
        std::vector<std::string> buttons;
        int defaultButton;
        std::string press;  // "box:<n>", or an X key name
        int answer;
    };
    // In the first two cases the expected answer differs from what a simpler rule would give:
    // button 1 is clicked while 0 is the default, and Return must give the default 1, not the
    // first button.
    const std::vector<Case> cases = {
        {"the second of three buttons", {"Yes", "No", "Cancel"}, 0, "box:1", 1},
        {"Return takes the default", {"Retry", "Abort"}, 1, "Return", 1},
        {"Escape closes without a choice", {"OK"}, 0, "Escape", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OutputCapture errors(testsupport::OutputCapture::StandardError);
        // The call blocks until the box is answered, so it runs on a thread of its own while this
        // one plays the person. Each answer is collected before the next case starts.
        auto answer = std::async(std::launch::async, [&] {
            return platform::askMessageBox("Question", "Go on?", platform::MessageBoxIcon::Warning, c.buttons,
                                           c.defaultButton);
        });
        std::optional<wxr::ScreenRect> button;
        // Up to 500 looks 10 ms apart, about five seconds, because the box appears some time after
        // the call is made.
        for (int i = 0; i < 500 && !button; ++i) {
            button = wxr::dialogControlRect("box:0");
            if (!button) std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(button) << "the box is shown";
        // A prefix test: "box:1" names a button to click, and any other text is taken as a key.
        if (c.press.rfind("box:", 0) == 0) {
            const auto target = wxr::dialogControlRect(c.press);
            ASSERT_TRUE(target);
            ASSERT_TRUE(xdisplay::click(target->centerX(), target->centerY()));
        } else {
            ASSERT_TRUE(xdisplay::click(button->centerX(), button->y - 20));  // the box's body takes the keys
            ASSERT_TRUE(xdisplay::key(c.press));
        }
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
        const std::string written = errors.finish();
        // The question is also written to standard error when a window shows it.
        EXPECT_NE(written.find("[warning box] Question: Go on?"), std::string::npos) << written;
    }

    // The fatal-error box: its standard-error line first, then a real window that waits for OK.
    {
        testsupport::OutputCapture errors(testsupport::OutputCapture::StandardError);
        std::atomic<bool> returned{false};
        auto shown = std::async(std::launch::async, [&] {
            platform::showMessageBox("Assertion failure", "Setup cannot go on.", platform::MessageBoxIcon::Error);
            returned = true;
        });
        std::optional<wxr::ScreenRect> ok;
        for (int i = 0; i < 500 && !ok; ++i) {
            ok = wxr::dialogControlRect("box:0");
            if (!ok) std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(ok) << "the box is shown";
        // Leaves time for a call that does not wait to return, so that the check after it means
        // something.
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(returned) << "the program waits for the person";
        ASSERT_TRUE(xdisplay::click(ok->centerX(), ok->centerY()));
        ASSERT_EQ(shown.wait_for(10s), std::future_status::ready);
        const std::string written = errors.finish();
        EXPECT_NE(written.find("[error box] Assertion failure: Setup cannot go on."), std::string::npos) << written;
    }

    // The browser blocks its caller just like the message boxes, so it also runs beside the test.
    auto folder = std::async(std::launch::async, [] {
        return browseForFolder(L"Choose the install folder", L"C:\\Program Files", 0);
    });
    std::optional<wxr::ScreenRect> field;
    for (int i = 0; i < 500 && !field; ++i) {
        field = wxr::dialogControlRect("folders:path");
        if (!field) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(field);
    ASSERT_TRUE(xdisplay::click(field->centerX(), field->centerY()));
    // Selects the starting folder, so the typed path replaces it instead of being added to it.
    ASSERT_TRUE(xdisplay::key("ctrl+a"));
    ASSERT_TRUE(xdisplay::type("C:\\Tally"));
    const auto ok = wxr::dialogControlRect("folders:ok");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(xdisplay::click(ok->centerX(), ok->centerY()));
    ASSERT_EQ(folder.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(folder.get(), std::optional<std::wstring>(L"C:\\Tally"));
}

// Stops the renderer that all the tests share, so it stands last in the file. The fixture's
// TearDown and the environment's TearDown still run afterwards, with the renderer already gone.
TEST_F(PageRendererTest, StoppingWithABoxOpenClosesItAndEnds) {
    showPage();
    testsupport::OutputCapture errors(testsupport::OutputCapture::StandardError);
    auto answer = std::async(std::launch::async, [] {
        return platform::askMessageBox("Question", "Go on?", platform::MessageBoxIcon::Warning, {"Yes", "No"}, 0);
    });
    std::optional<wxr::ScreenRect> button;
    for (int i = 0; i < 500 && !button; ++i) {
        button = wxr::dialogControlRect("box:0");
        if (!button) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(button) << "the box is shown";
    // The run ends while the person has not answered: the renderer ends, and the box is closed
    // without a choice rather than holding the asking thread.
    auto stopped = std::async(std::launch::async, [] { wxr::stop(); });
    // Both waits are bounded, so a stop() that waits for the person, or a box that keeps its
    // caller, is reported after ten seconds.
    ASSERT_EQ(stopped.wait_for(10s), std::future_status::ready) << "stopping waits on nothing";
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    // The same -1 as for Escape, so a caller treats a renderer that ends like a person who made no
    // choice.
    EXPECT_EQ(answer.get(), -1);
    EXPECT_FALSE(wxr::running());
    (void)errors.finish();
}

}  // namespace
