// DlgBase2Test.cpp — the page base on the engine's UI thread: the cancel confirmation by button,
// Escape and Close, greying with the wait picture on the model's clock, validation messages,
// texts and banner, and the background disk costing (also when the page goes first).
#include "PageTestSupport.h"
#include "TestBitmap.h"

#include "FrollinModule.h"
#include "PageTemplates.h"
#include "UpgradePages.h"

#include <platform/HostPath.h>

#include "TempSystemRoot.h"

#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using pagetest::PageMachine;
using platform::ui::ControlState;
using platform::ui::WindowState;

// TestPage's constructor passes this same number to the base, so the registration below and the
// page have to agree on it.
constexpr std::uint32_t kTestTemplate = 9000;
constexpr int kEditId = 100;
constexpr int kDisabledCheckId = 101;
constexpr int kStaticId = 102;
constexpr int kCostButtonId = 103;

// Built during static initialization, so the template is registered before a test makes a page.
// The check box is the one control here that starts with the disabled style, which the greying
// test needs.
const frollin::TemplateRegistration kTestPageTemplate(frollin::WizardPageTemplate(
    kTestTemplate, {
                       {kEditId, L"Edit", platform::ui::kStyleChild | platform::ui::kStyleVisible, L"", {10, 60, 100, 12}},
                       {kDisabledCheckId, L"Button",
                        platform::ui::kStyleChild | platform::ui::kStyleVisible | platform::ui::kStyleDisabled |
                            platform::ui::kButtonAutoCheckBox,
                        L"", {10, 80, 100, 12}},
                       frollin::StaticText(kStaticId, {10, 100, 100, 12}),
                       {kCostButtonId, L"Button", platform::ui::kStyleChild | platform::ui::kStyleVisible, L"cost",
                        {10, 120, 50, 14}},
                   }));

// What a test page saw; outlives the page.
struct Seen {
    // Guards diskCosts, which the page fills from its own callback while the test thread polls it.
    std::mutex mutex;
    // One entry per delivered result, so an empty vector means that no result has reached a page.
    std::vector<std::map<std::wstring, std::uint64_t>> diskCosts;
};

// MakeTestPage has no parameter for options, so they travel through gOptions. A test sets them
// before MakeShown, because the page reads them once, in its constructor.
struct TestPageOptions {
    bool skipCancelConfirmation = false;
    int bannerStyle = DlgBase2::kBannerTop;
};
TestPageOptions gOptions;
// The record of the running test. Each TestPage takes its own shared pointer to it, so the record
// stays valid whichever of page and test lets go first.
std::shared_ptr<Seen> gSeen;

// A page of the base alone: Next stores the edit's text as "Value"; button 103 starts the
// disk costing.
class TestPage final : public DlgBase2 {
public:
    TestPage(std::wstring id, std::shared_ptr<IProductContext> context, std::shared_ptr<Seen> seen)
        : DlgBase2(std::move(id), std::move(context), kTestTemplate), seen_(std::move(seen)) {
        SetSkipCancelConfirmation(gOptions.skipCancelConfirmation);
        SetBannerStyle(gOptions.bannerStyle);
    }

protected:
    // Nothing is trimmed here, yet a property of "  C:\Tally  " has to show up in the edit as
    // "C:\Tally"; the calls below this one see to that.
    void LoadValues() override { SetControlTextFromProperty(kEditId, L"Value"); }
    void StoreValues() override { SetPropertyValue(L"Value", GetControlText(kEditId)); }
    // Commands other than the cost button's go on to the base, which would otherwise never see the
    // clicks on its own Next, Back and Cancel. Returning true marks the command as handled.
    bool onCommand(int id, int code) override {
        if (id != kCostButtonId) return DlgBase2::onCommand(id, code);
        StartDiskCosting();
        return true;
    }
    // Takes the map by value and moves it into the record, so the lock is held just for the push.
    void OnDiskCostResult(std::map<std::wstring, std::uint64_t> bytesByDrive) override {
        std::lock_guard<std::mutex> lock(seen_->mutex);
        seen_->diskCosts.push_back(std::move(bytesByDrive));
    }

private:
    std::shared_ptr<Seen> seen_;
};

// Dereferences id, so the caller must pass a non-null pointer; the last argument is ignored. gSeen
// is read at the call, which ties the new page to the record of the test now running.
std::shared_ptr<IMFCDialog> MakeTestPage(std::shared_ptr<std::wstring> id, std::shared_ptr<IProductContext> context,
                                         std::int32_t) {
    const frollin::ModuleScope module;
    return std::make_shared<TestPage>(*id, context, gSeen);
}

// Members are destroyed in reverse order: the request and the page go before the machine they ran
// on, and the record goes last. Keep that order when adding members.
class DlgBase2Test : public ::testing::Test {
protected:
    // Members are initialized before this body runs, so seen already holds its record. Resetting
    // gOptions keeps one test's settings from leaking into the next.
    DlgBase2Test() {
        gOptions = {};
        gSeen = seen;
    }
    // The destructor's body runs before the members are destroyed, so workers still running are
    // joined while the machine, its context and the record exist. A test that holds a worker must
    // release it first, or this waits on it.
    ~DlgBase2Test() override { frollin::LibraryWorkers().JoinAll(); }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. It overwrites page
    // and shown, so tests that loop call Close before making the next page.
    std::shared_ptr<IMFCDialog> MakeShown(const std::wstring& id, PageFactoryFunction factory = &MakeTestPage) {
        page = machine.Make(id, factory);
        EXPECT_NE(page, nullptr);
        shown = machine.Show(page);
        return page;
    }
    // Returns a copy taken at the moment of the call; after a click or a clock step the tests ask
    // again instead of reusing an old one.
    WindowState State() const { return PageMachine::State(page); }
    // The result is a reference tied to the state passed in. Control(State(), id).visible works
    // because the temporary lives to the end of the full expression; keeping the reference longer
    // needs a named state.
    const ControlState& Control(const WindowState& state, int id) const { return PageMachine::Control(state, id); }
    // With 0 it merely polls. Tests pass a long limit where completion must come and a short one
    // where it must not.
    bool Completed(int waitMs = 0) { return shown->completion.tryWait(waitMs); }
    // Drops the fixture's pointer once the request has succeeded. A failed ASSERT here leaves this
    // helper, not the test that called it.
    void Close() {
        ASSERT_TRUE(machine.Send(PageRequestKind::kClose, page));
        page.reset();
    }

    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    PageMachine machine;
    std::shared_ptr<IMFCDialog> page;
    std::unique_ptr<PageRequest> shown;
};

// ---------------------------------------------------------------------------------------------

TEST_F(DlgBase2Test, ShowFillsCaptionButtonsAndValues) {
    // Set before the page is shown, because the edit is filled from it then.
    machine.context->properties[L"Value"] = L"  C:\\Tally  ";
    MakeShown(L"Test.dialog");
    const WindowState state = State();
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.name, L"Test.dialog");
    EXPECT_EQ(state.caption, L"Tally Setup");  // two spaces collapsed
    EXPECT_EQ(Control(state, DlgBase2::kNextButtonId).text, L"Next >");  // trimmed
    EXPECT_EQ(Control(state, DlgBase2::kBackButtonId).text, L"< Back");
    EXPECT_EQ(Control(state, kEditId).text, L"C:\\Tally");
    EXPECT_FALSE(Control(state, WaitLoopStaticCtrl::kControlId).visible);
    EXPECT_FALSE(Completed());
    Close();
}

// Next writes the page's values; Back writes nothing. The result is there when the event is.
TEST_F(DlgBase2Test, NextStoresTheValuesAndBackStoresNothing) {
    for (const int button : {DlgBase2::kBackButtonId, DlgBase2::kNextButtonId}) {
        SCOPED_TRACE(button);
        // Cleared in each round, so that has() below speaks for this button alone.
        machine.context->properties.erase(L"Value");
        MakeShown(L"Test.dialog");
        ASSERT_TRUE(machine.user.type(kEditId, L"D:\\Data"));
        ASSERT_TRUE(machine.user.click(button));
        // Wait first: the result and the stored value are checked only after the completion event.
        ASSERT_TRUE(Completed(10000));
        const bool next = button == DlgBase2::kNextButtonId;
        EXPECT_EQ(page->GetResult(), next ? DlgBase2::kResultNext : DlgBase2::kResultBack);
        EXPECT_EQ(machine.context->has(L"Value"), next);
        if (next) {
            EXPECT_EQ(machine.context->get(L"Value"), L"D:\\Data");
        }
        Close();
    }
}

// Every way to cancel asks first; Resume leaves the page as it was (Next stays disabled on a page
// without a choice), Exit setup ends it with 2.
TEST_F(DlgBase2Test, CancelButtonEscapeAndCloseAskTheConfirmationAnsweredBothWays) {
    const char* ways[] = {"button", "escape", "close"};
    for (const char* way : ways) {
        for (const bool exit : {false, true}) {
            SCOPED_TRACE(testing::Message() << way << (exit ? " exit" : " resume"));
            // A library page instead of TestPage: its Next is disabled until a choice is made. A
            // cancel that simply enabled every button afterwards would fail the check on Next
            // below.
            MakeShown(L"ChooseInstallUpgrade.dialog", &GetSharedDialog);
            ASSERT_FALSE(Control(State(), DlgBase2::kNextButtonId).enabled);
            const std::string how = way;
            const bool acted = how == "button" ? machine.user.click(DlgBase2::kCancelButtonId)
                               : how == "escape" ? machine.user.escape()
                                                 : machine.user.close();
            ASSERT_TRUE(acted);
            ASSERT_TRUE(machine.user.waitForActive(L"4100"));
            const auto confirmation = machine.user.active();
            ASSERT_TRUE(confirmation.has_value());
            EXPECT_TRUE(confirmation->modal);
            EXPECT_EQ(confirmation->caption, L"Tally Setup");
            EXPECT_EQ(Control(*confirmation, Dlg_Cancel2::kMessageId).text, L"Quit now?\nNothing is installed.");
            EXPECT_EQ(Control(*confirmation, Dlg_Cancel2::kResumeButtonId).text, L"Resume");
            EXPECT_EQ(Control(*confirmation, Dlg_Cancel2::kExitButtonId).text, L"Exit Setup");
            // Meanwhile the page's buttons and its Close are off.
            const WindowState under = State();
            for (const int id : {DlgBase2::kNextButtonId, DlgBase2::kBackButtonId, DlgBase2::kCancelButtonId})
                EXPECT_FALSE(Control(under, id).enabled) << id;
            EXPECT_FALSE(under.closeEnabled);

            ASSERT_TRUE(machine.user.click(exit ? Dlg_Cancel2::kExitButtonId : Dlg_Cancel2::kResumeButtonId));
            // Both answers bring the page back to the front; even after Exit Setup it stays until
            // Close, so its state can still be read.
            ASSERT_TRUE(machine.user.waitForActive(L"ChooseInstallUpgrade.dialog"));
            const WindowState after = State();
            EXPECT_FALSE(Control(after, DlgBase2::kNextButtonId).enabled);
            EXPECT_TRUE(Control(after, DlgBase2::kBackButtonId).enabled);
            EXPECT_TRUE(Control(after, DlgBase2::kCancelButtonId).enabled);
            EXPECT_TRUE(after.closeEnabled);
            // For exit, completion must come within 10 seconds; for resume, 100 ms must pass
            // without it.
            EXPECT_EQ(Completed(exit ? 10000 : 100), exit);
            if (exit) {
                EXPECT_EQ(page->GetResult(), DlgBase2::kResultCancel);
            }
            EXPECT_FALSE(machine.context->has(L"InstallCompatibilityMode"));
            Close();
        }
    }
}

TEST_F(DlgBase2Test, ClosingTheConfirmationByItsTitleBarMeansResume) {
    MakeShown(L"Test.dialog");
    ASSERT_TRUE(machine.user.escape());
    ASSERT_TRUE(machine.user.waitForActive(L"4100"));
    // Input goes to the active window, which is now the confirmation, so this closes the question
    // and not the page.
    ASSERT_TRUE(machine.user.close());
    ASSERT_TRUE(machine.user.waitForActive(L"Test.dialog"));
    EXPECT_FALSE(Completed(100));
    // The page takes its buttons again.
    ASSERT_TRUE(machine.user.click(DlgBase2::kBackButtonId));
    ASSERT_TRUE(Completed(10000));
    EXPECT_EQ(page->GetResult(), DlgBase2::kResultBack);
    Close();
}

TEST_F(DlgBase2Test, APageThatSkipsTheConfirmationEndsAtTheFirstCancel) {
    // Has to come before MakeShown, since the page copies the option when it is constructed.
    gOptions.skipCancelConfirmation = true;
    for (const char* way : {"escape", "close", "button"}) {
        SCOPED_TRACE(way);
        MakeShown(L"Test.dialog");
        const std::string how = way;
        ASSERT_TRUE(how == "escape"  ? machine.user.escape()
                    : how == "close" ? machine.user.close()
                                     : machine.user.click(DlgBase2::kCancelButtonId));
        ASSERT_TRUE(Completed(10000));
        EXPECT_EQ(page->GetResult(), DlgBase2::kResultCancel);
        EXPECT_EQ(machine.user.active()->name, L"Test.dialog");  // no confirmation was asked
        Close();
    }
}

// Greying skips statics and keeps what was disabled before; the wait picture shows only after
// 500 ms of the model's clock and turns every 100 ms.
TEST_F(DlgBase2Test, GreyingKeepsDisabledControlsAndShowsTheWaitPictureAfterItsDelay) {
    MakeShown(L"Test.dialog");
    ASSERT_TRUE(machine.Send(PageRequestKind::kDisable, page));
    WindowState state = State();
    for (const int id : {kEditId, kDisabledCheckId, kCostButtonId, DlgBase2::kNextButtonId})
        EXPECT_FALSE(Control(state, id).enabled) << id;
    EXPECT_TRUE(Control(state, kStaticId).enabled);
    EXPECT_FALSE(Control(state, WaitLoopStaticCtrl::kControlId).visible);

    // The two steps pin the delay's edge: at 499 ms the picture is still hidden, at 500 ms it
    // shows. Only advance moves this clock, so the test doesn't depend on real time.
    machine.clock->advance(499ms);
    EXPECT_FALSE(Control(State(), WaitLoopStaticCtrl::kControlId).visible);
    machine.clock->advance(1ms);
    state = State();
    EXPECT_TRUE(Control(state, WaitLoopStaticCtrl::kControlId).visible);
    EXPECT_EQ(Control(state, WaitLoopStaticCtrl::kControlId).image.source, L"resource:Frollin/7125");
    // Without wrapping, nine steps from 7125 would give 7134; the expected 7126 shows that the
    // pictures start over.
    machine.clock->advance(100ms * 9);  // nine frames on: frame 1 again
    EXPECT_EQ(Control(State(), WaitLoopStaticCtrl::kControlId).image.source, L"resource:Frollin/7126");

    ASSERT_TRUE(machine.Send(PageRequestKind::kEnable, page));
    state = State();
    EXPECT_TRUE(Control(state, kEditId).enabled);
    EXPECT_FALSE(Control(state, kDisabledCheckId).enabled);
    EXPECT_TRUE(Control(state, DlgBase2::kNextButtonId).enabled);
    EXPECT_FALSE(Control(state, WaitLoopStaticCtrl::kControlId).visible);

    // Greyed without the wait, and ungreyed before 500 ms: the picture never shows.
    machine.OnUi([&] { dynamic_cast<DlgBase2&>(*page).DisableControls(false); });
    machine.clock->advance(2000ms);
    EXPECT_FALSE(Control(State(), WaitLoopStaticCtrl::kControlId).visible);
    ASSERT_TRUE(machine.Send(PageRequestKind::kEnable, page));
    // Ungreying must also cancel the pending delay. If it kept running, the picture would appear
    // 200 ms into the following 2000 ms, at 300 + 200 = 500.
    ASSERT_TRUE(machine.Send(PageRequestKind::kDisable, page));
    machine.clock->advance(300ms);
    ASSERT_TRUE(machine.Send(PageRequestKind::kEnable, page));
    machine.clock->advance(2000ms);
    EXPECT_FALSE(Control(State(), WaitLoopStaticCtrl::kControlId).visible);
    Close();
}

// A warning answered No goes on (true); Yes and every error keep the page (false). The heading
// comes from the texts; the wait picture of a greyed page is back at once after the box.
TEST_F(DlgBase2Test, ValidationMessagesAnswerTrueOnlyForAWarningAnsweredNo) {
    struct Case {
        bool isWarning;
        int answer;  // button index: Yes 0, No 1
        bool expected;
        const wchar_t* text;
    };
    // A warning offers Yes and No, an error a single button, so the error case can only be
    // answered with 0. The heading depends on the kind and is set off from the text by a blank
    // line.
    const Case cases[] = {{true, 0, false, L"Please check:\n\nThe folder is not empty."},
                          {true, 1, true, L"Please check:\n\nThe folder is not empty."},
                          {false, 0, false, L"Cannot go on:\n\nThe folder is not empty."}};
    MakeShown(L"Test.dialog");
    // Greys the page and passes the 500 ms delay, so the wait picture is already up when the first
    // box opens.
    ASSERT_TRUE(machine.Send(PageRequestKind::kDisable, page));
    machine.clock->advance(500ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isWarning << " " << c.answer);
        // Queued before the call, because ShowValidationMessage returns only once its box has been
        // answered.
        machine.user.answerBoxes({c.answer});
        ValidationMessageRequest message;
        message.page = page;
        message.caption = L"Check your entries";
        message.text = L"The folder is not empty.";
        message.isWarning = c.isWarning;
        // Carries the answer from the UI thread to the test thread; get() waits until it is set.
        std::promise<bool> answered;
        machine.OnUi([&] { answered.set_value(page->ShowValidationMessage(message.caption, message.text, c.isWarning)); });
        EXPECT_EQ(answered.get_future().get(), c.expected);
        // Boxes from earlier cases stay in the list, so the last one belongs to this case.
        const auto box = machine.user.boxes().back();
        EXPECT_EQ(box.caption, L"Check your entries");
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.icon, c.isWarning ? platform::MessageBoxIcon::Warning : platform::MessageBoxIcon::Error);
        EXPECT_EQ(box.buttons.size(), c.isWarning ? 2u : 1u);
        EXPECT_TRUE(Control(State(), WaitLoopStaticCtrl::kControlId).visible);
    }
    Close();
}

// The UI thread keeps answering while a slow disk cost runs; the result ungreys the page and
// sums the kilobytes per drive.
TEST_F(DlgBase2Test, DiskCostingRunsBesideTheUiThreadAndSumsPerDrive) {
    // Makes the context's cost call wait for releaseDiskCost, standing in for a slow disk.
    machine.context->holdDiskCost = true;
    machine.context->diskCost = {{L"C:\\Program Files\\Tally", 10}, {L"D:\\Data", 7}, {L"C:\\Windows", 5}};
    MakeShown(L"Test.dialog");
    ASSERT_TRUE(machine.user.click(kCostButtonId));
    // Waits until the worker has reached the cost call, so the checks below run while it is held
    // there.
    ASSERT_TRUE(machine.context->diskCostAsked.tryWait(10000));
    // The page is greyed and the thread still takes requests and input.
    EXPECT_FALSE(Control(State(), kEditId).enabled);
    machine.clock->advance(500ms);
    EXPECT_TRUE(Control(State(), WaitLoopStaticCtrl::kControlId).visible);
    bool answered = false;
    // The check on the next line relies on OnUi returning only after the function has run, which
    // it can't do if the cost call blocks the UI thread.
    machine.OnUi([&] { answered = true; });
    EXPECT_TRUE(answered);
    {
        // The lock ends with this block. Held any longer, it would block OnDiskCostResult and the
        // wait below would never see a result.
        std::lock_guard<std::mutex> lock(seen->mutex);
        EXPECT_TRUE(seen->diskCosts.empty());
    }

    machine.context->releaseDiskCost.set();
    ASSERT_TRUE(machine.user.waitFor([&] {
        std::lock_guard<std::mutex> lock(seen->mutex);
        return !seen->diskCosts.empty();
    }));
    // The recorded result alone doesn't show that the page is done with it; let the UI thread
    // finish before its controls are read.
    machine.user.settle();
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        // Folders are grouped under their drive's root: C: gets 10 + 5 = 15 KB, so 15 * 1024 =
        // 15360 bytes, and D: gets 7 * 1024 = 7168.
        const std::map<std::wstring, std::uint64_t> expected{{L"C:\\", 15u * 1024u}, {L"D:\\", 7u * 1024u}};
        EXPECT_EQ(seen->diskCosts.front(), expected);
    }
    const WindowState state = State();
    EXPECT_TRUE(Control(state, kEditId).enabled);
    EXPECT_FALSE(Control(state, WaitLoopStaticCtrl::kControlId).visible);
    Close();
}

// A page closed (and deleted) while its worker runs never receives the result; the request and
// its context copy are released, and the worker is joined.
TEST_F(DlgBase2Test, APageClosedWhileItsDiskCostRunsNeverReceivesTheResult) {
    machine.context->holdDiskCost = true;
    machine.context->diskCost = {{L"C:\\Tally", 1}};
    MakeShown(L"Test.dialog");
    ASSERT_TRUE(machine.user.click(kCostButtonId));
    ASSERT_TRUE(machine.context->diskCostAsked.tryWait(10000));
    // The request may hold the page too, so it has to go first for Close to drop the last pointer.
    shown.reset();
    Close();  // the last pointer to the page goes here
    // Released only after the page is gone, which is the case under test, and before JoinAll,
    // which would otherwise wait forever for the held worker.
    machine.context->releaseDiskCost.set();
    frollin::LibraryWorkers().JoinAll();
    machine.user.settle();
    // An empty call through the UI thread: whatever the joined worker had queued there is dealt
    // with before the checks.
    machine.OnUi([] {});
    // Only the machine's own pointer may be left. A request or worker still holding the context
    // would raise the count.
    EXPECT_EQ(machine.context.use_count(), 1);
    std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_TRUE(seen->diskCosts.empty());
}

TEST(WorkerRegistryTest, NoWorkerOutlivesItsRegistry) {
    Poco::Event release;
    std::atomic<bool> jobEnded{false};
    // Held by pointer so that the test can start the destructor itself and time it. The event and
    // the flag are declared earlier and so outlive the job that refers to them.
    auto registry = std::make_unique<frollin::WorkerRegistry>();
    ASSERT_TRUE(registry->Start([&] {
        release.wait();
        // Gives a destructor that doesn't wait for its worker time to return early; jobEnded would
        // then still be false at the last check.
        std::this_thread::sleep_for(20ms);
        jobEnded = true;
    }));
    EXPECT_EQ(registry->Count(), 1u);
    // Runs on another thread because the destructor blocks until the job ends, and the job ends
    // only after this thread sets release.
    auto gone = std::async(std::launch::async, [&] { registry.reset(); });
    EXPECT_EQ(gone.wait_for(100ms), std::future_status::timeout);  // held by the running worker
    release.set();
    gone.get();
    EXPECT_TRUE(jobEnded);
}

// The banner by style: from "$ui.resources.dir", else below the current folder.
TEST_F(DlgBase2Test, TheBannerComesByStyleFromTheResourceFolderOrTheCurrentOne) {
    using pagetest::WriteBitmap;
    // Each file has a height of its own, so the height alone tells which one was loaded.
    WriteBitmap(L"C:\\res\\dialogFull.bmp", 500, 300);
    WriteBitmap(L"C:\\res\\dialogTop.bmp", 500, 60);
    WriteBitmap(L"C:\\res\\dialogProgressBar.bmp", 500, 20);
    const std::wstring current = platform::currentFolder();
    // The doubled backslash before the file name is intended: the source is compared character by
    // character with the path the page builds.
    const std::wstring fallback = current + L"\\setup.ui.framework\\resources\\\\dialogTop.bmp";
    WriteBitmap(fallback, 400, 50);

    struct Case {
        const wchar_t* resources;
        int style;
        int height;  // 0: no banner
        std::wstring source;
    };
    // Styles 0, 1 and 2 each pick a file, and 3 gives no banner. A folder without the file doesn't
    // fall back: the image isn't loaded but still names the path tried. Only the empty property
    // leads to the current folder, where the height of 50 tells the file from the 60 of C:\res.
    const Case cases[] = {{L"C:\\res", 0, 300, L"C:\\res\\dialogFull.bmp"},
                          {L"C:\\res", 1, 60, L"C:\\res\\dialogTop.bmp"},
                          {L"C:\\res", 2, 20, L"C:\\res\\dialogProgressBar.bmp"},
                          {L"C:\\res", 3, 0, L""},
                          {L"C:\\nothing", 1, 0, L"C:\\nothing\\dialogTop.bmp"},
                          {L"", 1, 50, fallback}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::toUtf8(c.resources) << " " << c.style);
        machine.context->properties[L"$ui.resources.dir"] = c.resources;
        gOptions.bannerStyle = c.style;
        MakeShown(L"Test.dialog");
        const auto& banner = dynamic_cast<DlgBase2&>(*page).bannerImage();
        EXPECT_EQ(banner.loaded, c.height != 0);
        if (c.height != 0) {
            EXPECT_EQ(banner.height, c.height);
        }
        // With style 3 no file is looked for, so the source is left unchecked.
        if (c.style != 3) {
            EXPECT_EQ(banner.source, c.source);
        }
        Close();
    }
}

// The library keeps a banner it read; a banner file that changed afterwards, or that is gone, is
// read again (a file is kept only once it has been quiet for a second, hence the wait).
TEST_F(DlgBase2Test, AKeptBannerIsReadAgainOnceItsFileChanges) {
    using pagetest::WriteBitmap;
    machine.context->properties[L"$ui.resources.dir"] = L"C:\\kept";
    WriteBitmap(L"C:\\kept\\dialogTop.bmp", 500, 60);
    // Real time, not the model's clock, since the age of a file on disk is what counts.
    std::this_thread::sleep_for(2100ms);
    // Copies the image because Close drops the page it came from. An image that isn't loaded
    // counts as 0, a height none of the written files has.
    auto bannerHeight = [&] {
        MakeShown(L"Test.dialog");
        const platform::ui::Image banner = dynamic_cast<DlgBase2&>(*page).bannerImage();
        Close();
        return banner.loaded ? banner.height : 0;
    };
    EXPECT_EQ(bannerHeight(), 60);
    EXPECT_EQ(bannerHeight(), 60);  // kept
    // The new height of 70 shows that the file was read again and the kept 60 was not used.
    WriteBitmap(L"C:\\kept\\dialogTop.bmp", 500, 70);
    EXPECT_EQ(bannerHeight(), 70);
    // The file really lies at a host path, so the drive path has to be translated before the
    // standard library can remove it.
    std::filesystem::remove(platform::toHostPath(L"C:\\kept\\dialogTop.bmp"));
    EXPECT_EQ(bannerHeight(), 0);
}

TEST(PageTextTest, IsTrueTextAndSplitText) {
    for (const wchar_t* text : {L"1", L"true", L"TRUE", L"Good", L"yes"}) EXPECT_TRUE(DlgBase2::IsTrueText(text));
    // Surrounding space isn't trimmed: " yes" is false although "yes" is true.
    for (const wchar_t* text : {L"", L"0", L"no", L" yes", L"on"}) EXPECT_FALSE(DlgBase2::IsTrueText(text));
    // Each character of the second argument separates by itself, and empty pieces are dropped: the
    // leading, doubled and trailing ";" add nothing, leaving a, b and c.
    EXPECT_EQ(DlgBase2::SplitText(L";a;;b,c;", L";,"), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_TRUE(DlgBase2::SplitText(L"", L";").empty());
}

}  // namespace
