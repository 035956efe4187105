// WinUIThreadTest.cpp — the pages' UI thread for real, with pages of the headless library
// loaded by name: every request runs on the UI thread, keys reach the shown page first,
// requests it cannot carry out release their waiter with a log line, and no wait outlives the
// stopped thread.
#include "uilayer/PageRoadTestSupport.h"
#include "uilayer/WinUIThread.h"

#include <zavrel/core/util/DynamicLibrary.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using Lines = std::vector<std::string>;

constexpr std::uint32_t kKeyDown = 0x0100;
constexpr std::uintptr_t kEscapeKey = 0x1B;

class WinUIThreadTest : public ::testing::Test {
protected:
    WinUIThreadTest() { thread.Start(); }

    std::shared_ptr<IMFCDialog> Create(const std::wstring& id) {
        CreatePageRequest request;
        request.dialogId = std::make_shared<std::wstring>(id);
        request.factory = DynamicLibrary(headlessui::kBinaryFolder + L"Frollin.dll", L"GetSharedDialog")
                              .as<PageFactoryFunction>();
        request.context = machine.context();
        request.goingBack = 1;
        EXPECT_TRUE(thread.Send(PageRequestKind::kCreatePage, request, {&request.done}));
        return request.page;
    }
    bool Page(unsigned kind, const std::shared_ptr<IMFCDialog>& page, bool awaitButton = false) {
        PageRequest request(page);
        if (kind == PageRequestKind::kClose) return thread.Send(kind, request, {&request.handled, &request.closed});
        if (awaitButton) return thread.Send(kind, request, {&request.handled, &request.completion});
        return thread.Send(kind, request, {&request.handled});
    }
    // A key pressed on the UI thread; the next request waited out has seen it handled.
    void PressEscape() { ASSERT_TRUE(platform::postThreadMessage(thread.threadId(), kKeyDown, kEscapeKey)); }

    pageroad::PageRoadMachine machine;
    WinUIThread thread{std::make_shared<MFCDialogsMessageHandler>()};
};

TEST_F(WinUIThreadTest, RequestsRunOnTheUIThreadAndKeysReachTheShownPageFirst) {
    machine.script("[Welcome]\nbutton escape\n[License]\noutput Accepted=yes\n");
    const auto welcome = Create(L"Welcome");
    ASSERT_NE(welcome, nullptr);
    // The page sends itself Escape when shown: only the thread's handing of keys to the shown
    // page ends the wait on its completion.
    ASSERT_TRUE(Page(PageRequestKind::kShow, welcome, true));
    EXPECT_EQ(welcome->GetResult(), 2);
    ASSERT_TRUE(Page(PageRequestKind::kDisable, welcome));
    ASSERT_TRUE(Page(PageRequestKind::kEnable, welcome));

    ValidationMessageRequest message;
    message.page = welcome;
    message.caption = L"Check";
    message.text = L"Odd";
    message.isWarning = true;
    ASSERT_TRUE(thread.Send(PageRequestKind::kValidationMessage, message, {&message.done}));
    EXPECT_FALSE(message.answer);

    // A page that is not the shown one is closed all the same, and no page takes keys after it.
    const auto license = Create(L"License");
    ASSERT_TRUE(Page(PageRequestKind::kClose, license));
    PressEscape();
    ASSERT_TRUE(Page(PageRequestKind::kDisable, welcome));

    EXPECT_EQ(machine.entries(thread.threadId()),
              (Lines{"GetSharedDialog Welcome back=1", "SetCompletionEvent Welcome", "Show Welcome",
                     "PreTranslateMessage Welcome escape", "DisableControls Welcome wait", "EnableControls Welcome",
                     "ShowValidationMessage Welcome Check: Odd", "GetSharedDialog License back=1", "Close License",
                     "DisableControls Welcome wait"}));
}

TEST_F(WinUIThreadTest, RequestsItCannotCarryOutReleaseTheirWaiterAndAreLogged) {
    machine.script("[Welcome]\n");
    const auto welcome = Create(L"Welcome");
    struct Case {
        const char* name;
        unsigned kind;
        std::shared_ptr<IMFCDialog> page;
        const char* line;
    } cases[] = {
        {"unknown kind", 9, welcome, "UI Thread recieved a bad message: 9"},
        {"kind 0", 0, welcome, "UI Thread recieved a bad message: 0"},
        {"no page", PageRequestKind::kShow, nullptr, "UI Thread recieved a bad message: 1 (the request names no page)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRequest request(c.page);
        EXPECT_FALSE(thread.Send(c.kind, request, {&request.handled, &request.completion, &request.closed}));
        EXPECT_TRUE(machine.log().contains(c.line));
    }
    // A record of another kind than its message says is never read as that kind.
    PageRequest wrongRecord(welcome);
    EXPECT_FALSE(thread.Send(PageRequestKind::kValidationMessage, wrongRecord, {&wrongRecord.handled}));
    EXPECT_TRUE(machine.log().contains("UI Thread recieved a bad message: 6 (the record is not a validation message)"));
    EXPECT_EQ(machine.entries(thread.threadId()), (Lines{"GetSharedDialog Welcome back=1"}));
}

TEST_F(WinUIThreadTest, NoWaitOutlivesTheStoppedThread) {
    machine.script("[Welcome]\nbutton wait\n");
    const auto welcome = Create(L"Welcome");
    // The main thread waits for a button that nobody presses; another thread stops the UI thread.
    bool shown = true;
    PageRequest show(welcome);
    std::thread waiter([&] { shown = thread.Send(PageRequestKind::kShow, show, {&show.handled, &show.completion}); });
    for (int i = 0; i < 500; ++i) {
        std::ifstream record(machine.root() / "pages-record.txt");
        const std::string text((std::istreambuf_iterator<char>(record)), std::istreambuf_iterator<char>());
        if (text.find("Show Welcome") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread.Stop();
    waiter.join();
    EXPECT_FALSE(shown) << "the wait ends without a button, as not carried out";
    EXPECT_TRUE(machine.log().contains("Windows UI thread is shutdown"));

    // After Stop nothing is posted and nothing waits.
    PageRequest late(welcome);
    EXPECT_FALSE(thread.Post(PageRequestKind::kDisable, late));
    EXPECT_FALSE(thread.Send(PageRequestKind::kShow, late, {&late.handled, &late.completion}));
    EXPECT_FALSE(thread.started());

    // Before Start nothing is posted; Stop on a thread never started does nothing.
    WinUIThread never(std::make_shared<MFCDialogsMessageHandler>());
    EXPECT_FALSE(never.Post(PageRequestKind::kDisable, late));
    never.Stop();
    EXPECT_EQ(machine.log().count("Windows UI thread is shutdown"), 1);
}

TEST_F(WinUIThreadTest, AQuitFromElsewhereReleasesTheWaiterWithoutStop) {
    machine.script("[Welcome]\nbutton wait\n");
    const auto welcome = Create(L"Welcome");
    PageRequest show(welcome);
    // The page waits for a button; the thread's loop is ended by a quit message nobody here sent.
    ASSERT_TRUE(thread.Post(PageRequestKind::kShow, show));
    ASSERT_TRUE(platform::postThreadMessage(thread.threadId(), platform::kQuitMessage));
    PageRequest waited(welcome);
    EXPECT_FALSE(thread.Send(PageRequestKind::kShow, waited, {&waited.handled, &waited.completion}))
        << "a request after the quit is refused or released, never left waiting";
    thread.Stop();
    EXPECT_TRUE(machine.log().contains("Windows UI thread has not shutdown cleanly"));
}

TEST(WinUIThreadQuitTest, AQuitBeforeAnyRequestStillReleasesTheWaiter) {
    // The loop's first message is a quit nobody here handles; a request posted right behind it
    // is never carried out, and its waiter must be released without a Stop from elsewhere.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        WinUIThread thread(std::make_shared<MFCDialogsMessageHandler>());
        thread.Start();
        ASSERT_TRUE(platform::postThreadMessage(thread.threadId(), platform::kQuitMessage));
        PageRequest request(nullptr);
        // Should the wait never end, a watchdog stops the thread, which releases it.
        std::promise<void> returned;
        auto watchdog = std::async(std::launch::async, [&, done = returned.get_future()] {
            const bool released = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
            if (!released) thread.Stop();
            return released;
        });
        EXPECT_FALSE(thread.Send(PageRequestKind::kDisable, request, {&request.handled}));
        returned.set_value();
        EXPECT_TRUE(watchdog.get()) << "the waiter stayed blocked after the loop ended";
    }
}

}  // namespace
