// ProgressMonitorTest.cpp — the progress windows on the engine's road: the built library bound
// by the UI session from a UI binary folder, beginTask and done on the session's thread, the
// other calls from engine threads, the bar on the virtual clock, and the cancel confirmation
// answered by the scripted user while an engine thread waits in isCanceled.
#include <zavrel/core/progress/IProgressMonitor.h>
#include <zavrel/core/ui/UISession.h>

#include <platform/PageModel.h>
#include <platform/ScriptedUser.h>
#include <platform/UiClock.h>
#include <platform/Utf8.h>

#include "LogCapture.h"
#include "TempSystemRoot.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::ui::ControlState;
using platform::ui::WindowState;

constexpr int kTaskName = 5240;
constexpr int kSubTaskName = 5241;
constexpr int kBanner = 5242;
constexpr int kBar = 5243;
constexpr int kCancel = 4002;
constexpr int kResume = 4004;
constexpr int kExitSetup = 4006;

// A bitmap file's first bytes, enough for its size to be read.
std::string BitmapBytes(int width, int height) {
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(18 + i)] = static_cast<char>((width >> (8 * i)) & 0xFF);
        bytes[static_cast<std::size_t>(22 + i)] = static_cast<char>((height >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The engine's side: a temporary machine whose UI binary folder holds the built library as
// "Frollin.dll", the virtual clock, the scripted user, and a started UI session.
class ProgressMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::setUiClock(clock);
        user.install();
        const auto bin = root.path() / "drives/c/ui";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(testprograms::buildFolder() / "libFrollin.so", bin / "libFrollin.so");
        testsupport::writeFile(root.path() / "drives/c/res/board.bmp", BitmapBytes(490, 180));
        session = CreateMFCUISession(false);
        ASSERT_EQ(session->Start(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(session->Stop(), 0);
        user.uninstall();
        platform::ui::setUiClock(nullptr);
    }

    static ProgressMonitorArguments Arguments() {
        ProgressMonitorArguments arguments;
        arguments.uiBinaryFolder = L"C:\\ui\\";
        arguments.title = L"Tally Setup";
        arguments.uiResourceFolder = L"C:\\res\\";
        arguments.billboardFile = L"board.bmp";
        arguments.cancelButtonText = L"Stop";
        arguments.cancelCaption = L"Stop setup?";
        arguments.cancelMessage = L"Quit now?\\nNothing is installed.";
        arguments.cancelAndResumeText = L"Go on";
        arguments.cancelAndExitText = L"Quit";
        return arguments;
    }

    std::shared_ptr<IProgressMonitor> Monitor(int style = 0, ProgressMonitorArguments arguments = Arguments()) {
        return session->CreateProgressMonitor(arguments, style);
    }

    // The progress window as the user sees it; fails the test when it is not there.
    WindowState Window(const wchar_t* templateId = L"4521") {
        EXPECT_TRUE(user.settle());
        const auto window = user.find(templateId);
        EXPECT_TRUE(window.has_value()) << "no window of template " << templateId;
        return window.value_or(WindowState{});
    }
    static ControlState Control(const WindowState& window, int id) {
        for (const ControlState& control : window.controls)
            if (control.id == id) return control;
        ADD_FAILURE() << "no control " << id;
        return {};
    }
    int BarPosition() { return Control(Window(), kBar).position; }

    // Runs `calls` on an engine thread of its own and waits for it.
    static void OnEngineThread(const std::function<void()>& calls) { std::thread(calls).join(); }

    testsupport::TempSystemRoot root;
    testsupport::LogCapture log{root.path()};
    std::shared_ptr<platform::ui::VirtualClock> clock = std::make_shared<platform::ui::VirtualClock>();
    platform::ui::ScriptedUser user;
    std::shared_ptr<IUISession> session;
};

TEST_F(ProgressMonitorTest, ShowsTheTaskWithBannerCaptionAndCancelText) {
    const auto monitor = Monitor();
    OnEngineThread([&] { monitor->beginTask(L"Installing Tally", 100); });
    WindowState window = Window();
    EXPECT_EQ(window.caption, L"Tally Setup");
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.hasCloseCommand);
    EXPECT_EQ(Control(window, kTaskName).text, L"Installing Tally");
    EXPECT_EQ(Control(window, kSubTaskName).text, L"");
    EXPECT_TRUE(Control(window, kBanner).image.loaded);
    EXPECT_EQ(Control(window, kBanner).image.width, 490);
    EXPECT_EQ(Control(window, kCancel).text, L"Stop");
    EXPECT_EQ(Control(window, kBar).rangeMax, 100);

    // Texts come from the engine's thread and reach the window on its own.
    OnEngineThread([&] {
        monitor->subTask(L"Copying files");
        monitor->worked(30);
    });
    EXPECT_EQ(Control(Window(), kSubTaskName).text, L"Copying files");
    OnEngineThread([&] { monitor->setTaskName(L"Registering"); });
    window = Window();
    EXPECT_EQ(Control(window, kTaskName).text, L"Registering");
    EXPECT_EQ(Control(window, kSubTaskName).text, L"");  // a new task name empties the sub-task
    EXPECT_EQ(monitor->remainingWork(), 70);

    // A second task shows nothing new and changes neither texts nor totals.
    monitor->beginTask(L"Other", 5);
    window = Window();
    EXPECT_EQ(Control(window, kTaskName).text, L"Registering");
    EXPECT_EQ(Control(window, kBar).rangeMax, 100);
    EXPECT_EQ(monitor->remainingWork(), 70);
    EXPECT_EQ(user.shown().size(), 1u);
    monitor->done();
    EXPECT_FALSE(user.find(L"4521").has_value());
}

TEST_F(ProgressMonitorTest, LoadsNoBannerWithoutAnImageFolder) {
    for (const auto& [folder, file] : {std::pair{L"", L"board.bmp"}, std::pair{L"C:\\res\\", L"missing.bmp"}}) {
        SCOPED_TRACE(platform::toUtf8(std::wstring(folder) + file));
        ProgressMonitorArguments arguments = Arguments();
        arguments.uiResourceFolder = folder;
        arguments.billboardFile = file;
        const auto monitor = Monitor(0, arguments);
        monitor->beginTask(L"Installing", 10);
        EXPECT_FALSE(Control(Window(), kBanner).image.loaded);
        monitor->done();
    }
}

// The bar covers a fifth of the distance to the reported work once per second of the clock;
// worked itself draws nothing.
TEST_F(ProgressMonitorTest, MovesTheBarOnlyOnTheTimer) {
    const auto monitor = Monitor();
    monitor->beginTask(L"Installing", 200);
    OnEngineThread([&] {
        for (int i = 0; i < 100; ++i) monitor->worked(1);
    });
    EXPECT_EQ(BarPosition(), 0);
    clock->advance(1000ms);
    EXPECT_EQ(BarPosition(), 20);  // 0.2 x 100
    clock->advance(1000ms);
    EXPECT_EQ(BarPosition(), 36);  // 20 + 0.2 x 80
    OnEngineThread([&] { monitor->worked(400); });  // beyond the total: counted, the bar limited
    clock->advance(10000ms);
    EXPECT_EQ(BarPosition(), 200);
    EXPECT_EQ(monitor->remainingWork(), -300);
    // Sums beyond an int are still counted: far beyond the total, never wrapped round to ahead.
    OnEngineThread([&] {
        monitor->worked(std::numeric_limits<int>::max());
        monitor->worked(std::numeric_limits<int>::max());
    });
    EXPECT_EQ(monitor->remainingWork(), std::numeric_limits<int>::min());
    clock->advance(1000ms);
    EXPECT_EQ(BarPosition(), 200);
    monitor->done();
}

TEST_F(ProgressMonitorTest, FillsTheBarWhenDone) {
    const auto monitor = Monitor();
    monitor->beginTask(L"Installing", 1000);
    monitor->worked(100);
    clock->advance(1000ms);
    const auto window = Window().handle;
    std::atomic<int> highest{0};
    std::atomic<int> changes{0};
    const int listener = platform::ui::addModelListener([&](const platform::ui::ModelEvent& event) {
        // A control's change names the control's own window.
        if (event.kind != platform::ui::ModelEvent::Kind::ControlChanged || event.controlId != kBar) return;
        ++changes;
        if (const auto state = platform::ui::windowState(window))
            for (const ControlState& control : state->controls)
                if (control.id == kBar) highest = std::max(highest.load(), control.position);
    });
    monitor->done();
    platform::ui::removeModelListener(listener);
    EXPECT_EQ(highest.load(), 1000);
    EXPECT_LE(changes.load(), 250);  // 0.4 % of the range per step
    EXPECT_FALSE(user.find(L"4521").has_value());
}

// A total of 0 keeps the bar empty (and finite) however much work is reported.
TEST_F(ProgressMonitorTest, KeepsTheBarEmptyForATotalOfZero) {
    const auto monitor = Monitor();
    monitor->beginTask(L"Nothing to do", 0);
    OnEngineThread([&] { monitor->worked(25); });
    clock->advance(5000ms);
    const ControlState bar = Control(Window(), kBar);
    EXPECT_EQ(bar.position, 0);
    EXPECT_EQ(bar.rangeMax, 0);
    EXPECT_EQ(monitor->remainingWork(), -25);
    monitor->done();
    EXPECT_FALSE(user.find(L"4521").has_value());
}

// Counters written by several engine threads at once lose nothing.
TEST_F(ProgressMonitorTest, CountsWorkFromSeveralThreads) {
    const auto monitor = Monitor();
    monitor->beginTask(L"Installing", 40000);
    std::vector<std::thread> engines;
    for (int t = 0; t < 4; ++t)
        engines.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) monitor->worked(1);
        });
    for (int step = 0; step < 20; ++step) clock->advance(50ms);  // the timer reads meanwhile
    for (auto& engine : engines) engine.join();
    EXPECT_EQ(monitor->remainingWork(), 0);
    monitor->done();
}

// While the confirmation is open the engine's isCanceled waits for the user's answer.
TEST_F(ProgressMonitorTest, EngineWaitsForTheCancelConfirmation) {
    const auto monitor = Monitor();
    monitor->beginTask(L"Installing", 100);
    ASSERT_TRUE(user.waitForActive(L"4521"));

    struct Case { int answer; bool canceled; bool cancelEnabledAfter; };
    for (const Case c : {Case{kResume, false, true}, Case{kExitSetup, true, false}}) {
        SCOPED_TRACE(c.answer);
        ASSERT_TRUE(user.click(kCancel));
        ASSERT_TRUE(user.waitForActive(L"4100"));
        const WindowState confirmation = *user.active();
        EXPECT_EQ(confirmation.caption, L"Stop setup?");
        EXPECT_EQ(Control(confirmation, 4101).text, L"Quit now?\nNothing is installed.");
        EXPECT_EQ(Control(confirmation, kResume).text, L"Go on");
        EXPECT_EQ(Control(confirmation, kExitSetup).text, L"Quit");
        EXPECT_FALSE(Control(*user.find(L"4521"), kCancel).enabled);

        auto answer = std::async(std::launch::async, [&] { return monitor->isCanceled(); });
        EXPECT_EQ(answer.wait_for(200ms), std::future_status::timeout);
        ASSERT_TRUE(user.click(c.answer));
        EXPECT_EQ(answer.get(), c.canceled);
        EXPECT_EQ(Control(Window(), kCancel).enabled, c.cancelEnabledAfter);
    }
    // A cancel that is no longer allowed is not reported.
    OnEngineThread([&] { monitor->enableCancel(false); });
    EXPECT_FALSE(monitor->isCanceled());
    EXPECT_FALSE(Control(Window(), kCancel).enabled);
    OnEngineThread([&] { monitor->enableCancel(true); });
    EXPECT_TRUE(monitor->isCanceled());
    monitor->done();
}

// done arriving on the window's thread while the confirmation is open goes on: the lock is the
// window thread's own.
TEST_F(ProgressMonitorTest, EndsWhileTheConfirmationIsOpen) {
    const auto monitor = Monitor();
    monitor->beginTask(L"Installing", 100);
    ASSERT_TRUE(user.click(kCancel));
    ASSERT_TRUE(user.waitForActive(L"4100"));
    auto ended = std::async(std::launch::async, [&] { monitor->done(); });
    EXPECT_EQ(ended.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(user.click(kExitSetup));
    ended.get();
    EXPECT_TRUE(user.settle());
    EXPECT_FALSE(user.find(L"4521").has_value());
    EXPECT_TRUE(monitor->isCanceled());
}

// The engine may end the task and let go of the monitor before the user answers the
// confirmation: the answer still lands in a live monitor.
TEST_F(ProgressMonitorTest, OutlivesTheConfirmationWhenTheEngineLetsGo) {
    auto monitor = Monitor();
    monitor->beginTask(L"Installing", 100);
    ASSERT_TRUE(user.click(kCancel));
    ASSERT_TRUE(user.waitForActive(L"4100"));
    OnEngineThread([&] {
        monitor->done();
        monitor.reset();
    });
    ASSERT_TRUE(user.click(kExitSetup));
    EXPECT_TRUE(user.settle());
    EXPECT_FALSE(user.find(L"4521").has_value());
    EXPECT_FALSE(user.find(L"4100").has_value());
}

// A monitor the engine drops without done (its work failed) ends its window on the window's
// own thread, never on the engine's while the window's timer and messages run there.
TEST_F(ProgressMonitorTest, EndsAWindowLeftOpenOnItsOwnThread) {
    for (const int style : {0, 1}) {
        SCOPED_TRACE(style);
        auto monitor = Monitor(style);
        monitor->beginTask(L"Installing", 100);
        const WindowState window = Window(style == 1 ? L"7091" : L"4521");
        std::atomic<std::uint32_t> destroyedOn{0};
        const int listener = platform::ui::addModelListener([&](const platform::ui::ModelEvent& event) {
            if (event.kind == platform::ui::ModelEvent::Kind::WindowDestroyed && event.window == window.handle)
                destroyedOn = event.threadId;
        });
        OnEngineThread([&] {
            monitor->worked(10);
            monitor->subTask(L"Copying");
            monitor.reset();
        });
        clock->advance(100ms);
        EXPECT_TRUE(user.settle());
        // The model drops the window's state before it tells its listeners; wait for the word.
        for (int i = 0; i < 500 && destroyedOn.load() == 0; ++i) std::this_thread::sleep_for(10ms);
        platform::ui::removeModelListener(listener);
        EXPECT_FALSE(platform::ui::windowState(window.handle).has_value());
        EXPECT_EQ(destroyedOn.load(), window.threadId);
    }
}

TEST_F(ProgressMonitorTest, StyleOneIsTheSmallWindowAnyOtherTheFullOne) {
    for (const int style : {0, 2, -1, 7}) {
        SCOPED_TRACE(style);
        const auto monitor = Monitor(style);
        monitor->beginTask(L"Installing", 10);
        EXPECT_EQ(Window().templateId, 4521u);
        monitor->done();
    }

    const auto mini = Monitor(1);
    mini->beginTask(L"Preparing", 10);
    WindowState window = Window(L"7091");
    EXPECT_EQ(window.caption, L"Tally Setup");
    EXPECT_EQ(Control(window, kTaskName).text, L"Preparing");
    EXPECT_FALSE(window.hasCloseCommand && window.closeEnabled);
    EXPECT_TRUE(std::none_of(window.controls.begin(), window.controls.end(),
                             [](const ControlState& c) { return c.id == kCancel; }));

    // The wait picture turns every 100 ms.
    const auto picture = [&] {
        const WindowState now = Window(L"7091");
        const auto isPicture = [](const ControlState& c) { return c.kind == platform::ui::ControlKind::Picture; };
        const auto found = std::find_if(now.controls.begin(), now.controls.end(), isPicture);
        return found == now.controls.end() ? std::wstring() : found->image.source;
    };
    const std::wstring first = picture();
    EXPECT_NE(first.find(L"7115"), std::wstring::npos);
    clock->advance(100ms);
    EXPECT_NE(picture().find(L"7116"), std::wstring::npos);

    mini->beginTask(L"Other", 5);
    OnEngineThread([&] {
        mini->worked(5);
        mini->setTaskName(L"Checking");
        EXPECT_EQ(mini->remainingWork(), 1);
        EXPECT_FALSE(mini->isCanceled());
    });
    EXPECT_EQ(Control(Window(L"7091"), kTaskName).text, L"Checking");
    EXPECT_EQ(user.shown().size(), 1u);

    // setCanceled(true) from the engine ends the window, on the window's own thread.
    OnEngineThread([&] {
        mini->setCanceled(false);
        mini->setCanceled(true);
    });
    EXPECT_TRUE(user.settle());
    EXPECT_FALSE(user.find(L"7091").has_value());
    mini->done();
}

}  // namespace
