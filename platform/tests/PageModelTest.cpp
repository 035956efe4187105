// PageModelTest.cpp — the headless page model: pages and controls as data, modal pages inside
// modeless ones, Escape and Close routing, notifications, timers on the virtual clock, posted
// messages, and the scripted user with its script.
#include <platform/FolderBrowser.h>
#include <platform/MessageBox.h>
#include <platform/PageModel.h>
#include <platform/PageResources.h>
#include <platform/ScriptedUser.h>
#include <platform/UiClock.h>
#include <platform/UiThread.h>
#include <platform/Utf8.h>

#include <TestPrograms.h>
#include <UiJobThread.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform::ui;
using platform::ThreadMessage;

// Builds small test pages from templates, drives them as a user would and compares what their
// handlers saw with an expected list of lines. TestPage writes its commands, notifications, timers
// and messages to a Journal; the test thread empties it with take() after each step. In
// PageModelTest the page lives on a UI thread, so direct changes to it go through run(), while
// clicks, typing and scripts go through ScriptedUser. Later tests run a child program under a
// script, parse scripts without a page and check which resources a page uses. The ids below appear
// as plain numbers in the expected lines, so a changed id must be changed there too.
constexpr int kNext = 4000;
constexpr int kCancel = 4002;
constexpr int kEdit = 5001;
constexpr int kSecret = 5002;
constexpr int kPort = 5003;
constexpr int kCheckBox = 5121;
constexpr int kRadioA = 5250;
constexpr int kRadioB = 5251;
constexpr int kLabel = 6000;
constexpr int kCheckList = 6001;
constexpr int kCombo = 6002;
constexpr int kTree = 6003;
constexpr int kRows = 6004;
constexpr int kBrowser = 6006;
constexpr int kResume = 4004;
constexpr int kExit = 4006;
constexpr std::uint32_t kCostResult = 1132;

DialogTemplate pageTemplate() {
    DialogTemplate t;
    t.id = 500;
    t.caption = L"Page";
    // The system menu style gives the page its Close command, which the Escape and Close test
    // later greys and then removes.
    t.style = kStylePopup | kStyleSysMenu;
    // Several styles carry a test: the default push button answers Return, the group style on A
    // starts the group that B belongs to, the sort style orders the list, and the number and
    // password styles change how typing is taken or logged.
    t.controls = {
        {kNext, L"Button", kButtonDefaultPush | kStyleTabStop, L"Next", {}},
        {kCancel, L"Button", kButtonPush, L"Cancel", {}},
        {kEdit, L"Edit", 0, L"", {}},
        {kSecret, L"Edit", kEditPassword, L"", {}},
        {kPort, L"Edit", kEditNumber, L"", {}},
        {kCheckBox, L"Button", kButtonAutoCheckBox, L"Run it", {}},
        {kRadioA, L"Button", kButtonAutoRadio | kStyleGroup, L"A", {}},
        {kRadioB, L"Button", kButtonAutoRadio, L"B", {}},
        {kLabel, L"Static", 0, L"label", {}},
        {kCheckList, L"ListBox", kListOwnerDrawFixed | kListHasStrings | kListNotify | kListSort, L"", {}},
        {kCombo, L"ComboBox", kComboDropDownList, L"", {}},
        {kTree, L"SysTreeView32", 0, L"", {}},
        {kRows, L"SysListView32", 0, L"", {}},
        {kBrowser, L"Shell.Explorer", 0, L"", {}},
    };
    return t;
}

// Template of the confirmation. CancelBox gives it no name, so scripts address it by its number,
// as [4100].
DialogTemplate cancelTemplate() {
    DialogTemplate t;
    t.id = 4100;
    t.caption = L"cancel";
    t.style = kStylePopup | kStyleSysMenu;
    t.controls = {{4101, L"Static", 0, L"setup is not complete.", {}},
                  {kResume, L"Button", kButtonDefaultPush, L"resume", {}},
                  {kExit, L"Button", kButtonPush, L"exit setup", {}}};
    return t;
}

// Everything the pages saw, in order, shared by the test and the UI thread.
struct Journal {
    std::mutex mutex;
    std::vector<std::wstring> lines;
    void add(std::wstring line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::move(line));
    }
    std::vector<std::wstring> take() {
        std::lock_guard<std::mutex> lock(mutex);
        // Hands over the lines and leaves the list empty, so each comparison covers just what
        // happened since the previous take().
        return std::exchange(lines, {});
    }
};

// The confirmation that TestPage opens from its Cancel button. Its result shows up in the journal
// as "confirmation 1" for exit and "confirmation 2" for resume. Its own commands are not written
// to the journal.
class CancelBox : public Dialog {
public:
    CancelBox() : Dialog(cancelTemplate()) {}

protected:
    bool onCommand(int id, int code) override {
        if (id == kExit) endDialog(kIdOk);
        if (id == kResume) endDialog(kIdCancel);
        // Escape and Close match neither button above; they are left to the base class, which ends
        // the box with the cancel result, the same 2 as resume.
        return Dialog::onCommand(id, code);
    }
};

// Records what reaches it and passes commands on to Dialog. It keeps a reference to the journal,
// so the journal must outlive the page.
class TestPage : public Dialog {
public:
    explicit TestPage(Journal& journal) : Dialog(pageTemplate()), journal_(journal) {}
    // Used for the times in the timer lines. It may be null, in which case the time is written as
    // -1.
    std::shared_ptr<UiClock> clock;

protected:
    bool onInitDialog() override {
        item(kCheckList)->addString(L"fr");
        item(kCheckList)->addString(L"de");
        item(kCheckList)->addString(L"en");
        // The search ignores case, so "EN" finds "en". Sorting has put the items in the order de,
        // en, fr, so the disabled one is index 1.
        item(kCheckList)->enableItem(item(kCheckList)->findStringExact(L"EN"), false);
        item(kCombo)->addString(L"English");
        item(kCombo)->addString(L"Deutsch");
        // The tree is listed parent first: Product at 0, then Client and Server at 1 and 2, both
        // one level deep.
        const TreeItem root = item(kTree)->insertTreeItem(kTreeRoot, L"Product");
        item(kTree)->insertTreeItem(root, L"Client");
        item(kTree)->insertTreeItem(root, L"Server");
        item(kRows)->insertColumn(0, L"Name", 100);
        // Row -1 appends, which makes "second" row 1, the row clicked later.
        item(kRows)->insertRow(-1, L"first");
        item(kRows)->insertRow(-1, L"second");
        // Leaves "command 5001 768" in the journal while the page is being created, which is why
        // many tests call take() right after showPage().
        item(kEdit)->setText(L"initial");  // notifies, even here
        return true;
    }
    bool onCommand(int id, int code) override {
        journal_.add(L"command " + std::to_wstring(id) + L" " + std::to_wstring(code));
        if (id == kCancel) {
            CancelBox box;
            // doModal() returns when the box ends, so this handler stays on the stack meanwhile.
            // The command line is therefore written before the box opens and the confirmation line
            // after it closes.
            journal_.add(L"confirmation " + std::to_wstring(box.doModal()));
            return true;
        }
        return Dialog::onCommand(id, code);
    }
    bool onNotify(Notification& n) override {
        journal_.add(L"notify " + std::to_wstring(n.controlId) + L" " + std::to_wstring(n.code) + L" " +
                     (n.item != kTreeRoot ? item(n.controlId)->treeItemText(n.item) : std::to_wstring(n.row)) +
                     (n.hitFlags == kHitOnItemStateIcon ? L" state-icon" : L"") + n.address);
        // The answer goes back through the notification itself: an address that starts with
        // "http:" is refused and a "file:" address goes ahead.
        if (n.code == kBrowserBeforeNavigate) n.cancel = n.address.starts_with(L"http:");
        return true;
    }
    void onTimer(std::uint32_t id) override {
        journal_.add(L"timer " + std::to_wstring(id) + L" at " + std::to_wstring(clock ? clock->now().count() : -1));
        // Kills the timer from inside its own tick, so it must be possible to remove a timer while
        // it is firing.
        if (id == 6) killTimer(6);  // a one-shot delay
    }
    // Does not call the base class, so Escape and Close leave the page open and a test can use
    // them more than once.
    void onCancel() override { journal_.add(L"cancel"); }
    void onDestroy() override { journal_.add(L"destroy"); }
    bool onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t, const std::shared_ptr<void>& payload) override {
        journal_.add(L"message " + std::to_wstring(message) + L" " + std::to_wstring(wParam) +
                     (payload ? L" with payload" : L""));
        return true;
    }

private:
    Journal& journal_;
};

// Pages made and driven on a UI thread that also routes key input to the active page.
class PageModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        thread_ = std::make_unique<testsupport::UiJobThread>();
        user_.install();
    }
    void TearDown() override {
        // The order matters: the page is destroyed on the UI thread that made it, then the thread
        // ends, and then the clock is put back so that no virtual clock reaches the next test.
        run([this] { page_.reset(); });
        thread_.reset();
        setUiClock(nullptr);
    }

    // Runs `work` on the UI thread and waits for it.
    void run(const std::function<void()>& work) { ASSERT_TRUE(thread_->run(work)); }

    void showPage(std::wstring name = L"Test.dialog") {
        run([&] {
            page_ = std::make_unique<TestPage>(journal_);
            // The name is set before the page is created and shown, since scripts and recorded
            // boxes know the page by it. The clock is read here too, so a test that wants a
            // virtual one installs it before showPage().
            page_->setName(name);
            page_->clock = uiClock();
            ASSERT_TRUE(page_->create());
            page_->show(true);
        });
    }

    // Declared before page_ because the page refers to it; members are destroyed in reverse order.
    Journal journal_;
    ScriptedUser user_;
    std::unique_ptr<TestPage> page_;
    std::unique_ptr<testsupport::UiJobThread> thread_;
};

TEST_F(PageModelTest, PagesAreDataThatSnapshotsCopy) {
    showPage();
    // Kept in a local variable while the control pointers taken from it are in use.
    const auto page = user_.active();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name, L"Test.dialog");
    EXPECT_EQ(page->templateId, 500u);
    EXPECT_TRUE(page->hasCloseCommand);
    const ControlState* list = page->control(kCheckList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, ControlKind::CheckList);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_EQ(list->items[0].text, L"de") << "a sorted list keeps its items in order";
    EXPECT_FALSE(list->items[1].enabled);
    const ControlState* tree = page->control(kTree);
    ASSERT_EQ(tree->tree.size(), 3u);
    EXPECT_EQ(tree->tree[2].text, L"Server");
    EXPECT_EQ(tree->tree[2].depth, 1);
    EXPECT_EQ(page->control(kEdit)->text, L"initial");
    EXPECT_EQ(page->control(kRows)->columns.size(), 1u);
    EXPECT_EQ(page->control(kLabel)->className, L"Static");
    // One line and no more: filling the lists, the tree and the rows during initialisation does
    // not notify, while setting the edit's text does.
    EXPECT_EQ(journal_.take(), std::vector<std::wstring>{L"command 5001 768"})
        << "the program's own text change notifies as the user's does";
}

TEST_F(PageModelTest, ARendererFollowsEveryChangeThroughTheListeners) {
    std::mutex mutex;
    std::vector<std::pair<ModelEvent::Kind, int>> events;
    // Events arrive from the UI thread and are read on the test's thread, hence the lock. The
    // listener refers to locals of this test, so it has to be removed before they go.
    const int listener = addModelListener([&](const ModelEvent& e) {
        if (e.kind == ModelEvent::Kind::BoxAsked || e.kind == ModelEvent::Kind::FolderAsked) return;
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(e.kind, e.controlId);
    });
    showPage();
    auto seen = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    };
    const auto made = seen();
    ASSERT_FALSE(made.empty());
    // The first and last events are pinned down; what comes between them while the page fills its
    // controls is left open.
    EXPECT_EQ(made.front().first, ModelEvent::Kind::WindowCreated);
    EXPECT_EQ(made.back().first, ModelEvent::Kind::WindowShown);
    run([&] {
        page_->item(kLabel)->setText(L"label");  // unchanged: nothing to draw
        page_->item(kLabel)->setText(L"new label");
        page_->setCaption(L"Setup");
        page_->item(kCheckBox)->enable(false);
    });
    ASSERT_TRUE(user_.click(kCancel));
    ASSERT_TRUE(user_.click(kExit));
    using K = ModelEvent::Kind;
    // Three events come from the changes above and five from opening and ending the confirmation.
    // Events about a whole window have -1 as control id. The unchanged label text has no entry.
    const std::vector<std::pair<K, int>> expected{
        {K::ControlChanged, kLabel}, {K::WindowChanged, -1},  {K::ControlChanged, kCheckBox},
        {K::WindowCreated, -1},      {K::ModalStarted, -1},   {K::WindowShown, -1},
        {K::WindowDestroyed, -1},    {K::ModalEnded, -1}};
    EXPECT_EQ(seen(), expected);
    removeModelListener(listener);
    run([&] { page_->item(kLabel)->setText(L"unseen"); });
    EXPECT_TRUE(seen().empty());
}

TEST_F(PageModelTest, AModalPageInsideAModelessOneTakesTheUsersInputUntilItEnds) {
    showPage();
    journal_.take();
    // click() returns while the page's handler is still inside doModal(), otherwise the test could
    // not go on to press a button in the confirmation.
    ASSERT_TRUE(user_.click(kCancel));
    auto active = user_.active();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->templateId, 4100u);
    EXPECT_TRUE(active->modal);
    EXPECT_FALSE(user_.click(kNext)) << "the page under the modal one cannot be reached";
    ASSERT_TRUE(user_.click(kExit));
    EXPECT_EQ(user_.active()->templateId, 500u);
    // The refused click on Next left no line.
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"command 4002 0", L"confirmation 1"}));

    // Escape and the title bar's Close inside the confirmation both mean resume.
    ASSERT_TRUE(user_.click(kCancel));
    ASSERT_TRUE(user_.escape());
    ASSERT_TRUE(user_.click(kCancel));
    ASSERT_TRUE(user_.close());
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"command 4002 0", L"confirmation 2", L"command 4002 0",
                                                         L"confirmation 2"}));
    EXPECT_EQ(windows().size(), 1u) << "each confirmation's window is gone with its loop";
}

TEST_F(PageModelTest, EscapeReachesTheShownPageAndCloseFollowsTheSystemMenu) {
    showPage();
    journal_.take();
    ASSERT_TRUE(user_.escape());
    ASSERT_TRUE(user_.close());
    // Both ways arrive as command 2, the cancel id, and the base class turns that into onCancel().
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"command 2 0", L"cancel", L"command 2 0", L"cancel"}));

    ASSERT_TRUE(user_.key(kKeyReturn));
    EXPECT_EQ(journal_.take(), std::vector<std::wstring>{L"command 4000 0"}) << "Return presses the default button";

    run([&] { page_->enableCloseCommand(false); });
    EXPECT_FALSE(user_.close()) << "a greyed Close cannot be chosen";
    run([&] { page_->removeCloseCommand(); });
    EXPECT_FALSE(user_.close());
    EXPECT_TRUE(journal_.take().empty());
    // After the close command is removed the user's log says why nothing happened; the page's
    // journal stays empty in both refused cases.
    EXPECT_NE(user_.log().back().find(L"the page has no Close"), std::wstring::npos);
}

TEST_F(PageModelTest, TheUsersInputNotifiesThePageAsTheSystemsControlsDo) {
    showPage();
    journal_.take();
    EXPECT_TRUE(user_.type(kEdit, L"C:\\Program Files"));
    EXPECT_TRUE(user_.check(kCheckBox, 1));
    EXPECT_TRUE(user_.click(kRadioA));
    EXPECT_TRUE(user_.click(kRadioB));
    // One tick of a list item sends two notifications, codes 40 and 1, and they must come in that
    // order.
    EXPECT_TRUE(user_.checkItem(kCheckList, 0, true));
    EXPECT_FALSE(user_.checkItem(kCheckList, 1, false)) << "a disabled item keeps its box";
    // The choice ignores case, and the combo then shows the item's own spelling, "Deutsch".
    EXPECT_TRUE(user_.selectText(kCombo, L"deutsch"));
    // Items are named by their path from the root with backslashes between the levels. The click
    // sends two notifications, the second marked as a hit on the state icon.
    EXPECT_TRUE(user_.clickStateIcon(kTree, L"Product\\Server"));
    EXPECT_TRUE(user_.clickRow(kRows, 1));
    EXPECT_TRUE(user_.followLink(kBrowser, L"file:///C:/steps.html"));
    // The page cancels this navigation in onNotify(), yet the call returns true because the link
    // was followed as far as the user is concerned. The list of navigations below shows the
    // difference.
    EXPECT_TRUE(user_.followLink(kBrowser, L"http://example.com"));
    EXPECT_FALSE(user_.click(kLabel)) << "a static text takes no click";
    // Thirteen lines from eleven accepted actions and two refused ones: the refused item and the
    // click on the label leave nothing, while the list, tree and row clicks give more than one
    // line.
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{
                                   L"command 5001 768",
                                   L"command 5121 0",
                                   L"command 5250 0",
                                   L"command 5251 0",
                                   L"command 6001 40",
                                   L"command 6001 1",
                                   L"command 6002 1",
                                   L"notify 6003 -451 Server",
                                   L"notify 6003 -2 Server state-icon",
                                   L"notify 6004 -101 1",
                                   L"notify 6004 -2 1",
                                   L"notify 6006 250 -1file:///C:/steps.html",
                                   L"notify 6006 250 -1http://example.com",
                               }));
    const auto page = user_.active();
    EXPECT_EQ(page->control(kEdit)->text, L"C:\\Program Files");
    EXPECT_EQ(page->control(kCheckBox)->check, 1);
    EXPECT_EQ(page->control(kRadioA)->check, 0) << "the group's other radio button is unchecked";
    EXPECT_EQ(page->control(kRadioB)->check, 1);
    EXPECT_EQ(page->control(kCheckList)->items[0].check, 1);
    EXPECT_EQ(page->control(kCombo)->text, L"Deutsch");
    EXPECT_EQ(page->control(kBrowser)->navigations, std::vector<std::wstring>{L"file:///C:/steps.html"})
        << "a cancelled navigation is not shown";

    // A static subclassed as a link takes the click itself; the focus shows in the snapshot.
    struct Link : ControlHandler {
        Journal& journal;
        explicit Link(Journal& j) : journal(j) {}
        // The handler sees the message before the page does. It returns true, and the journal then
        // has the "open" line but no command for the label.
        bool onControlMessage(Control& control, std::uint32_t message, std::uintptr_t, std::intptr_t) override {
            if (message == kMessageCommand) journal.add(L"open " + control.linkTarget());
            return true;
        }
    } link(journal_);
    run([&] {
        Control* label = page_->item(kLabel);
        // The same static refused a click above; changing its kind to a link is what makes it
        // clickable.
        label->setKind(ControlKind::Link);
        label->setLinkTarget(L"C:\\Logs\\ErrorsAndWarnings.log");
        label->subclass(&link);
        EXPECT_TRUE(page_->setFocus(kRows));
        // An unknown id is refused and the focus stays on the rows, as the snapshot shows further
        // down.
        EXPECT_FALSE(page_->setFocus(9999));
    });
    EXPECT_TRUE(user_.click(kLabel));
    EXPECT_EQ(journal_.take(), std::vector<std::wstring>{L"open C:\\Logs\\ErrorsAndWarnings.log"});
    EXPECT_EQ(user_.active()->focus, kRows);
    EXPECT_EQ(user_.active()->control(kLabel)->kind, ControlKind::Link);
    // The control has been given the address of a local handler, so it must let go of it before
    // the test ends.
    run([&] { page_->item(kLabel)->subclass(nullptr); });

    // Disabled and hidden controls are out of the user's reach.
    run([&] {
        page_->item(kNext)->enable(false);
        page_->item(kCheckBox)->show(false);
    });
    EXPECT_FALSE(user_.click(kNext));
    EXPECT_FALSE(user_.check(kCheckBox, 0));
    EXPECT_TRUE(journal_.take().empty());
}

TEST_F(PageModelTest, TimersFireInOrderOfDueTimeOnTheVirtualClock) {
    // Installed before the page is made, because showPage() copies the current clock into the
    // page.
    auto clock = std::make_shared<VirtualClock>();
    setUiClock(clock);
    showPage();
    journal_.take();
    run([&] {
        page_->setTimer(6, UiTime(500));
        page_->setTimer(7, UiTime(200));
    });
    // Timer 7 repeats every 200 and fires at 200 and 400. Timer 6 is due at 500, one past the end
    // of this step.
    clock->advance(UiTime(499));
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"timer 7 at 200", L"timer 7 at 400"}));
    // From 499 to 800. A timer due exactly at the end of a step still fires, and a handler reads
    // its own due time from the clock, not the time the step is heading for.
    clock->advance(UiTime(301));
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"timer 6 at 500", L"timer 7 at 600", L"timer 7 at 800"}))
        << "the delay timer killed itself at its first tick";
    EXPECT_EQ(clock->now(), UiTime(800));
    run([&] { EXPECT_TRUE(page_->killTimer(7)); });
    clock->advance(UiTime(1000));
    EXPECT_TRUE(journal_.take().empty());

    // A control's timer reaches the handler that subclassed it.
    struct Blinker : ControlHandler {
        Journal& journal;
        explicit Blinker(Journal& j) : journal(j) {}
        // The second parameter carries the timer's id, and the control tells which window it
        // belongs to.
        bool onControlMessage(Control& control, std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override {
            if (message == kMessageTimer) journal.add(L"control " + std::to_wstring(control.id()) + L" timer " + std::to_wstring(wParam));
            return true;
        }
    } blinker(journal_);
    run([&] {
        Control* wait = page_->createControl({7133, L"Static", kStaticBitmap | kStaticNotify, L"", {0, 0, 100, 100}, ControlKind::Plain, 0, true});
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(page_->createControl({7133, L"Static", 0, L"", {}}), nullptr) << "the id is taken";
        wait->subclass(&blinker);
        // A control has timer ids of its own, so 7 does not clash with the page's timer 7. Of the
        // next 250, ticks fall at 100 and 200; the third would come at 300.
        wait->setTimer(7, UiTime(100));
    });
    clock->advance(UiTime(250));
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"control 7133 timer 7", L"control 7133 timer 7"}));

    // A destroyed window's timers go with it, its controls' too.
    run([&] {
        // The control's timer is still running too. After the window is destroyed, 1000 more must
        // bring neither timer 8 nor the control's ticks.
        page_->setTimer(8, UiTime(100));
        page_->destroyWindow();
    });
    clock->advance(UiTime(1000));
    EXPECT_EQ(journal_.take(), std::vector<std::wstring>{L"destroy"});
}

TEST_F(PageModelTest, PostedMessagesArriveInOrderAndAreDroppedWhenThePageIsGone) {
    showPage();
    journal_.take();
    const WindowHandle handle = user_.active()->handle;
    auto payload = std::make_shared<int>(42);
    // Watches the payload without keeping it alive, so it shows when the last owner has let go.
    std::weak_ptr<int> watch = payload;
    std::thread worker([&] {
        // Moved into the call so that the test holds no share of the payload; otherwise the weak
        // pointer could not expire.
        EXPECT_TRUE(postWindowMessage(handle, kCostResult, 1, 0, std::move(payload)));
        EXPECT_TRUE(postWindowMessage(handle, kCostResult, 2));
    });
    worker.join();
    EXPECT_TRUE(user_.settle());
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"message 1132 1 with payload", L"message 1132 2"}));
    EXPECT_TRUE(watch.expired()) << "the payload goes once the message was handled";

    // A message queued before the page closed is dropped with its payload.
    auto late = std::make_shared<int>(7);
    watch = late;
    run([&] {
        // Posted from the UI thread itself within one job, so the message cannot be handled before
        // the window is destroyed on the next line.
        EXPECT_TRUE(postWindowMessage(handle, kCostResult, 3, 0, std::move(late)));
        page_->destroyWindow();
    });
    EXPECT_TRUE(waitUntilIdle(thread_->threadId()));
    EXPECT_TRUE(watch.expired());
    // The handle is no longer valid, and posting to it reports failure instead of queueing a
    // message.
    EXPECT_FALSE(postWindowMessage(handle, kCostResult, 4));
    EXPECT_EQ(journal_.take(), std::vector<std::wstring>{L"destroy"});
}

TEST(PageModelThreadTest, MessagesForAPageWhoseThreadEndedReleaseTheirPayloads) {
    Journal journal;
    // Lives outside the thread so that it can be used after the thread has ended.
    std::unique_ptr<TestPage> page;
    auto queued = std::make_shared<int>(1);
    std::weak_ptr<int> watchQueued = queued;
    platform::UiThread thread([&](const ThreadMessage&) {
        page = std::make_unique<TestPage>(journal);
        ASSERT_TRUE(page->create());
        // The quit message comes first: the loop ends with this message still queued.
        platform::UiThread::PostQuit();
        EXPECT_TRUE(page->postMessage(kCostResult, 1, 0, std::move(queued)));
    });
    thread.Start();
    // Starts the handler above, which creates the page on the UI thread.
    ASSERT_TRUE(thread.Post(platform::kFirstUserMessage));
    ASSERT_TRUE(thread.Join());
    EXPECT_TRUE(watchQueued.expired()) << "the thread's queue went, and the work with it";

    auto late = std::make_shared<int>(2);
    std::weak_ptr<int> watchLate = late;
    EXPECT_FALSE(page->postMessage(kCostResult, 2, 0, std::move(late))) << "the window's thread has no queue";
    // A failed post must release its payload as well, or work handed over with it would stay
    // alive.
    EXPECT_TRUE(watchLate.expired());
    // Neither posted message reached the page; the single line comes from its initialisation.
    EXPECT_EQ(journal.take(), std::vector<std::wstring>{L"command 5001 768"});
    page.reset();
}

TEST_F(PageModelTest, BoxesAndFolderBrowsersTakeTheScriptedAnswersAndAreRecorded) {
    showPage();
    // Answers are button indexes: 1 picks "No" and 0 picks "Yes". The third box has no answer of
    // its own left.
    user_.answerBoxes({1, 0});
    // An empty answer stands for a cancelled folder browser.
    user_.answerFolders({L"D:\\Apps", std::nullopt});
    EXPECT_EQ(platform::askMessageBox("Setup", "Go on?", platform::MessageBoxIcon::Warning, {"Yes", "No"}, 0), 1);
    EXPECT_EQ(platform::askMessageBox("Setup", "Sure?", platform::MessageBoxIcon::Warning, {"Yes", "No"}, 1), 0);
    EXPECT_EQ(platform::askMessageBox("Setup", "Again?", platform::MessageBoxIcon::Warning, {"Yes", "No"}, 1), 0)
        << "the last answer repeats";
    EXPECT_EQ(browseForFolder(L"Choose", L"C:\\Program Files", kBrowseNewDialogStyle), std::optional<std::wstring>(L"D:\\Apps"));
    EXPECT_EQ(browseForFolder(L"Choose", L"D:\\Apps", 0), std::nullopt);
    const auto boxes = user_.boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, L"Go on?");
    // The box records which page was in front when it was asked, so the page must be shown
    // beforehand.
    EXPECT_EQ(boxes[0].overName, L"Test.dialog");
    EXPECT_EQ(boxes[1].defaultButton, 1);
    ASSERT_EQ(user_.folders().size(), 2u);
    EXPECT_EQ(user_.folders()[1].startFolder, L"D:\\Apps");

    // A script's answers for the page in front come before the C++ ones.
    ASSERT_TRUE(user_.loadScriptText("[Test.dialog#1]\nanswer 2\n"));
    run([&] {
        page_->destroyWindow();
        ASSERT_TRUE(page_->create());
        page_->show(true);
    });
    // Index 2 can come from the script alone, as the C++ answers hold just 1 and 0.
    EXPECT_EQ(platform::askMessageBox("Setup", "Which?", platform::MessageBoxIcon::None, {"a", "b", "c"}, 0), 2);
}

TEST_F(PageModelTest, AScriptFileDrivesPagesModalsAndTheirRearming) {
    // The process id keeps test runs that go on at the same time from using the same file.
    const auto file = std::filesystem::temp_directory_path() / ("page-script-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file);
        // The lines up to "then" are played when the page is first ready and those after it at the
        // next readiness. "item 6001 2 1" ticks index 2, which is "fr". The first confirmation
        // uses [4100#1]; the plain [4100] section is for other showings.
        out << "# the user of one page\n"
               "[Test.dialog]\n"
               "type 5001=C:\\Apps\n"
               "check 5121\n"
               "item 6001 2 1\n"
               "tree 6003 Product\\Client\n"
               "click 4002\n"
               "output Ignored=by the model\n"
               "then\n"
               "click 4000\n"
               "[4100#1]\n"
               "click 4004\n"
               "[4100]\n"
               "escape\n";
    }
    std::wstring error;
    ASSERT_TRUE(user_.loadScript(file, &error)) << platform::toUtf8(error);
    // The script has been read completely by now, so the file is not needed while the page is
    // driven.
    std::filesystem::remove(file);
    showPage();
    // The script plays on the UI thread once the page is shown, so the test waits for the last
    // expected line and takes the lock to look at the list.
    ASSERT_TRUE(user_.waitFor([&] {
        std::lock_guard<std::mutex> lock(journal_.mutex);
        return !journal_.lines.empty() && journal_.lines.back() == L"confirmation 2";
    }));
    // The first text change comes from onInitDialog() and the second from the script.
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"command 5001 768", L"command 5001 768", L"command 5121 0",
                                                         L"command 6001 40", L"command 6001 1",
                                                         L"notify 6003 -451 Client",
                                                         L"notify 6003 -2 Client state-icon", L"command 4002 0",
                                                         L"confirmation 2"}));
    // The page is re-armed: the press after "then" runs; a second readiness has none left.
    run([&] { page_->readyForInput(); });
    ASSERT_TRUE(user_.settle());
    EXPECT_EQ(journal_.take(), std::vector<std::wstring>{L"command 4000 0"});
    run([&] { page_->readyForInput(); });
    ASSERT_TRUE(user_.settle());
    EXPECT_EQ(user_.log().back(), L"Test.dialog: no press left");
    EXPECT_EQ(user_.active()->control(kEdit)->text, L"C:\\Apps");
}

// A number edit keeps only the digits a user types; what is typed into a password edit reaches
// the page but never the user's log, from a call or from a script line.
TEST_F(PageModelTest, NumberAndPasswordEditsTakeTypingAsTheSystemsDo) {
    showPage();
    journal_.take();
    // The letter and the space are dropped and 6, 4, 0, 0 remain. The whole text counts as one
    // change and gives one notification.
    EXPECT_TRUE(user_.type(kPort, L"64a0 0"));
    EXPECT_EQ(user_.active()->control(kPort)->text, L"6400");
    EXPECT_FALSE(user_.type(kPort, L"http")) << "nothing but refused characters";
    EXPECT_EQ(user_.active()->control(kPort)->text, L"6400") << "the field keeps its text";
    // Typing nothing is accepted and clears the field, unlike typing that consists of refused
    // characters.
    EXPECT_TRUE(user_.type(kPort, L""));
    EXPECT_EQ(user_.active()->control(kPort)->text, L"");
    run([&] { page_->item(kPort)->setText(L" 80x"); });
    EXPECT_EQ(user_.active()->control(kPort)->text, L" 80x") << "the program's own text is not filtered";

    EXPECT_TRUE(user_.type(kSecret, L"Hunter2-x"));
    EXPECT_EQ(user_.active()->control(kSecret)->text, L"Hunter2-x");
    // Three changes of the number edit, typed, cleared and set by the program, then one of the
    // password edit. The refused text gives no line.
    EXPECT_EQ(journal_.take(), (std::vector<std::wstring>{L"command 5003 768", L"command 5003 768",
                                                         L"command 5003 768", L"command 5002 768"}));
    ASSERT_TRUE(user_.loadScriptText("[Scripted.dialog]\ntype 5002=Zebra-9\ntype 5001=visible\n"));
    // The old page is destroyed on its own thread before the next one is shown under the name that
    // the script's section uses.
    run([&] { page_.reset(); });
    showPage(L"Scripted.dialog");
    ASSERT_TRUE(user_.settle());
    EXPECT_EQ(user_.active()->control(kSecret)->text, L"Zebra-9");
    std::wstring lines;
    for (const auto& line : user_.log()) lines += line + L"\n";
    // The mask has eight stars for a text of seven characters, so it does not give away the
    // length.
    EXPECT_NE(lines.find(L"type 5002=********"), std::wstring::npos) << platform::toUtf8(lines);
    EXPECT_NE(lines.find(L"Scripted.dialog: type 5001=visible"), std::wstring::npos) << platform::toUtf8(lines);
    // Looks for a part of each typed text, so a log line that leaked a piece of it would be found
    // as well.
    EXPECT_EQ(lines.find(L"Hunter2"), std::wstring::npos) << platform::toUtf8(lines);
    EXPECT_EQ(lines.find(L"Zebra"), std::wstring::npos) << platform::toUtf8(lines);
}

// A whole program driven by the script its environment names, as an engine run is.
TEST(UiScriptProcessTest, TheScriptNamedByTheEnvironmentDrivesAProgramsPagesAndBoxes) {
    const auto file = std::filesystem::temp_directory_path() / ("child-script-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file);
        // The child reads this by itself at start. Its two answers must come back in order as "box
        // 1" and "box 0" in the output compared below.
        out << "[Child.dialog]\n"
               "type 5001=D:\\Data\n"
               "check 5121\n"
               "click 4002\n"
               "escape\n"
               "click 4000\n"
               "click 4000\n"
               "answer 1\n"
               "answer 0\n"
               "[4100]\n"
               "click 4004\n";
    }
    // The variable is taken out so that a value in the tester's environment cannot reach the
    // child. The quotes allow for spaces in the paths, and error output is dropped because just
    // the standard output is compared.
    const std::string command = "env -u ZAVREL_MESSAGE_BOX_ANSWER ZAVREL_UI_SCRIPT='" + file.string() + "' '" +
                                (testprograms::buildFolder() / "zavrel_page_script_child").string() + "' 2>/dev/null";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
    // Called after the output has been read to its end. The value is the child's wait status, so 0
    // means that it exited by itself with code 0.
    const int status = ::pclose(child);
    std::filesystem::remove(file);
    EXPECT_EQ(output, "confirmation 2\nescape\nbox 1\nbox 0\nnext D:\\Data 1\n");
    EXPECT_EQ(status, 0);
}

TEST(UiScriptTest, SectionsPressesAndErrors) {
    std::wstring error;
    // Mixes both line endings, a blank line and a comment, none of which may end up as a command.
    // Section A is opened twice with B in between.
    auto script = UiScript::parse("[A]\r\nclick 1\nthen\nclick 2\n\n# note\n[B#2]\nanswer 1\n[A]\nanswer 0\n", &error);
    ASSERT_TRUE(script);
    const ScriptSection* a = script->find(L"A", 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pressCount(), 2u);
    // Presses count from 0. Press 1 holds "click 2" from before the B section and "answer 0" from
    // after it.
    ASSERT_EQ(a->press(1).size(), 2u) << "a repeated section continues the first";
    EXPECT_EQ(a->press(1)[0].rest, L"2");
    EXPECT_EQ(a->values(L"answer"), std::vector<std::wstring>{L"0"});
    // A numbered section applies to that showing alone, so the first showing of B finds nothing.
    EXPECT_EQ(script->find(L"B", 1), nullptr);
    EXPECT_NE(script->find(L"B", 2), nullptr);
    // A command before the first header makes the whole script fail, and the error counts lines
    // from 1.
    EXPECT_FALSE(UiScript::parse("click 1\n[A]\n", &error));
    EXPECT_EQ(error, L"line 1 is outside any section");
}

TEST(PageResourcesTest, TheModuleStateChoosesTemplatesAndImagesComeWithTheirSize) {
    auto resources = std::make_shared<ResourceSet>();
    resources->moduleName = L"Pages";
    DialogTemplate t = cancelTemplate();
    // The control names bitmap 7125, and its last value makes it start hidden, as the checks on
    // the picture show.
    t.controls.push_back({7133, L"Static", kStaticBitmap, L"", {}, ControlKind::Plain, 7125, true});
    resources->dialogs[4100] = t;
    resources->bitmaps[7125] = Image{true, 100, 100, {}};
    resources->strings[12] = L"twelve";
    // The set is filled but not yet current, so the template cannot be found.
    EXPECT_FALSE(findDialogTemplate(4100));
    std::unique_ptr<Dialog> page;
    {
        ModuleStateScope scope(resources);
        EXPECT_EQ(loadResourceString(12), std::optional<std::wstring>(L"twelve"));
        // The template is looked up by number in the constructor, so this has to run inside the
        // scope.
        page = std::make_unique<Dialog>(4100u);
    }
    EXPECT_EQ(currentResources(), nullptr) << "the scope switches back";
    // Runs outside the scope, yet the bitmap is still found because the page holds on to its
    // resource set.
    ASSERT_TRUE(page->create()) << "the page keeps the library it was made under";
    const ControlState picture = page->item(7133)->state();
    EXPECT_EQ(picture.kind, ControlKind::Picture);
    EXPECT_FALSE(picture.visible);
    // The stored image has no source text; the name is made up of the module name and the bitmap's
    // number when it is loaded.
    EXPECT_EQ(picture.image, (Image{true, 100, 100, L"resource:Pages/7125"}));
    EXPECT_TRUE(page->destroyWindow());

    const auto folder = std::filesystem::temp_directory_path() / ("page-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        std::vector<unsigned char> head;
        int width, height;
    };
    // Only the head of each image file is written, without pixels, so the loader has to get the
    // size from the header alone.
    std::vector<unsigned char> bmp(26, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[18] = 0x4A;  // 330
    bmp[19] = 0x01;
    bmp[22] = 0x88;  // -120: a top-down bitmap
    bmp[23] = 0xFF;
    bmp[24] = 0xFF;
    bmp[25] = 0xFF;
    std::vector<unsigned char> ico{0, 0, 1, 0, 1, 0, 16, 0};
    ico.resize(22, 0);
    std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                   0, 0, 1, 0, 0, 0, 0, 32};
    // A size of 0 by 0 marks content that is no image. The bitmap's stored height of -120 is
    // expected back as 120.
    const std::vector<Case> cases{{"banner.bmp", bmp, 330, 120}, {"icon.ico", ico, 16, 256},
                                  {"logo.png", png, 256, 32}, {"text.txt", {'h', 'i'}, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is loaded.
        std::ofstream(folder / c.name, std::ios::binary).write(reinterpret_cast<const char*>(c.head.data()),
                                                                 static_cast<std::streamsize>(c.head.size()));
        const Image image = loadImageFile(folder / c.name);
        EXPECT_EQ(image.loaded, c.width != 0);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    EXPECT_FALSE(loadImageFile(folder / "missing.bmp").loaded);
    std::filesystem::remove_all(folder);
}

// A page's handlers run under the resources it was made under, as a library's window procedure
// switches to its module state: its own images are found whoever creates and drives it.
TEST(PageResourcesTest, APageHandlesItsMessagesUnderTheResourcesItWasMadeUnder) {
    constexpr int kGo = 100;
    class IconPage : public Dialog {
    public:
        using Dialog::Dialog;
        // Gets one entry during initialisation and one from the click, so the two kinds of handler
        // can be told apart.
        std::vector<bool> found;

    protected:
        bool onInitDialog() override {
            found.push_back(loadIconResource(5).loaded);
            return true;
        }
        bool onCommand(int id, int code) override {
            if (id == kGo) found.push_back(loadIconResource(5).loaded);
            return Dialog::onCommand(id, code);
        }
    };
    auto resources = std::make_shared<ResourceSet>();
    resources->moduleName = L"Pages";
    resources->dialogs[10] = DialogTemplate{
        10, L"page", kStylePopup | kStyleVisible, {0, 0, 100, 100}, L"",
        {{kGo, L"Button", kStyleChild | kStyleVisible | kStyleTabStop, L"go", {1, 1, 20, 10}}}};
    resources->icons[5] = Image{true, 16, 16, {}};
    std::unique_ptr<IconPage> page;
    {
        ModuleStateScope scope(resources);
        // Only the construction happens inside the scope; creating and clicking follow after the
        // caller's resources are back.
        page = std::make_unique<IconPage>(10u);
    }
    ASSERT_TRUE(page->create());
    // Clicks the page directly on the test's thread, without a scripted user or a UI thread.
    ASSERT_TRUE(page->userClick(kGo));
    // No resources are current for the caller at this point, so both lookups can succeed only
    // through the set the page was made under.
    EXPECT_EQ(page->found, (std::vector<bool>{true, true}));
    EXPECT_EQ(currentResources(), nullptr) << "the caller's resources are back after each handler";
    EXPECT_TRUE(page->destroyWindow());
}

}  // namespace
