// PageScriptChild.cpp — a program whose only user is the one its environment names: it shows
// one page on a UI thread and writes what the page saw to standard output, one line each,
// until the page ends with Next or Cancel (or nothing happens for 10 seconds: "timeout").
// The tests run it with ZAVREL_UI_SCRIPT set, as a whole engine run is driven.
#include <platform/MessageBox.h>
#include <platform/PageModel.h>
#include <platform/UiThread.h>
#include <platform/Utf8.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

using namespace platform::ui;

// Guards g_done, which the UI thread sets and main waits on.
std::mutex g_mutex;
std::condition_variable g_ended;
bool g_done = false;

void say(const std::wstring& line) {
    std::printf("%s\n", platform::toUtf8(line).c_str());
    // Standard output is usually fully buffered when it goes to a pipe, so without the flush a
    // reader would not see each line as it happens.
    std::fflush(stdout);
}

class Confirmation : public Dialog {
public:
    Confirmation() : Dialog(makeTemplate()) {}

private:
    static DialogTemplate makeTemplate() {
        DialogTemplate t;
        t.id = 4100;
        t.style = kStylePopup | kStyleSysMenu;
        t.controls = {{4004, L"Button", kButtonDefaultPush, L"resume", {}}, {4006, L"Button", kButtonPush, L"exit", {}}};
        return t;
    }
    // The exit button gives kIdOk, which Page takes as consent to cancel; resume gives kIdCancel
    // and leaves the page up.
    bool onCommand(int id, int code) override {
        if (id == 4006) endDialog(kIdOk);
        if (id == 4004) endDialog(kIdCancel);
        return Dialog::onCommand(id, code);
    }
};

class Page : public Dialog {
public:
    Page() : Dialog(makeTemplate()) { setName(L"Child.dialog"); }

private:
    static DialogTemplate makeTemplate() {
        DialogTemplate t;
        t.id = 700;
        t.style = kStylePopup | kStyleSysMenu;
        t.controls = {{4000, L"Button", kButtonDefaultPush, L"Next", {}},
                      {4002, L"Button", kButtonPush, L"Cancel", {}},
                      {5001, L"Edit", 0, L"", {}},
                      {5121, L"Button", kButtonAutoCheckBox, L"check", {}}};
        return t;
    }
    // Writes the final line before setting g_done, so it is out before main can wake and finish.
    // With "abc" in the edit and a check state of 1, Next gives "next abc 1". The page itself
    // stays until main posts its removal.
    void end(const std::wstring& how) {
        say(how + L" " + item(5001)->text() + L" " + std::to_wstring(item(5121)->check()));
        std::lock_guard<std::mutex> lock(g_mutex);
        g_done = true;
        g_ended.notify_all();
    }
    bool onCommand(int id, int code) override {
        if (id == 4000) {
            const int answer = platform::askMessageBox("Child", "Really?", platform::MessageBoxIcon::Warning, {"Yes", "No"}, 1);
            say(L"box " + std::to_wstring(answer));
            // Answer 0 is the first button, Yes. Any other answer only prints its "box" line, and
            // the page goes on waiting for input.
            if (answer == 0) end(L"next");
            return true;
        }
        if (id == 4002) {
            Confirmation confirmation;
            // Runs the second dialog to its end inside this command, so its result is known before
            // deciding whether the page ends.
            const int result = confirmation.doModal();
            say(L"confirmation " + std::to_wstring(result));
            if (result == kIdOk) end(L"cancel");
            return true;
        }
        return Dialog::onCommand(id, code);
    }
    // Only reports the cancel: g_done stays false, so main keeps waiting.
    void onCancel() override { say(L"escape"); }
};

}  // namespace

int main() {
    // Declared before the thread because the handler captures it by reference and must not outlive
    // it. The handler creates and resets the page on the UI thread; main only posts messages.
    std::unique_ptr<Page> page;
    platform::UiThread thread([&](const platform::ThreadMessage& message) {
        if (message.message == platform::kFirstUserMessage) {
            page = std::make_unique<Page>();
            if (page->create()) page->show(true);
        } else if (message.message == platform::kFirstUserMessage + 1) {
            page.reset();
        } else {
            (void)routeKeyboardMessage(message);
        }
    });
    thread.Start();
    if (!thread.Post(platform::kFirstUserMessage)) return 2;
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        // The predicate covers a page that ended before the wait began, as well as spurious
        // wakeups.
        done = g_ended.wait_for(lock, std::chrono::seconds(10), [] { return g_done; });
    }
    if (!done) say(L"timeout");
    (void)thread.Post(platform::kFirstUserMessage + 1);
    thread.Stop();
    // Next and Cancel both exit with 0, so only the printed lines tell them apart; a timeout gives
    // 1.
    return done ? 0 : 1;
}
