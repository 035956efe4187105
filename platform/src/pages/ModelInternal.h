// ModelInternal.h — what the page model's parts share inside the platform library: the
// carrier of the model's messages, the UI thread's handler for nested loops, the queue length
// behind waitUntilIdle, the user's input as the model carries it out, and the scripted user's
// answers to boxes and folder browsers. Nothing here is exported.
#pragma once

#include <platform/MessageBox.h>
#include <platform/PageModel.h>
#include <platform/ThreadMessages.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// The number of messages queued to a thread and not yet taken (0 without a queue).
std::size_t pendingThreadMessages(std::uint32_t threadId);

}  // namespace platform

namespace platform::ui {

/// The thread message that carries the model's work (WM_APP range); lParam names the work.
inline constexpr std::uint32_t kModelCarrierMessage = 0xBF7E;

/// Queues `work` to run on thread `threadId` when its loop takes the carrier; false (and the
/// work dropped) when the thread has no queue.
bool postWork(std::uint32_t threadId, std::function<void()> work);
/// Drops the work queued to a thread whose queue is going (the thread ends).
void dropWorkOf(std::uint32_t threadId);

/// The handler of the calling thread's UiThread, which a modal loop hands the thread's other
/// messages to; null on other threads.
using ThreadHandler = std::function<void(const ThreadMessage&)>;
void setThreadHandler(const ThreadHandler* handler);
const ThreadHandler* threadHandler();

/// Called when the user's action passed its checks, before the page handles it (a handler may
/// open a modal page and so return late).
using Accepted = std::function<void()>;

/// The user's input, carried out on the page's thread. Each answers false, with the reason in
/// `why`, when a person could not do it.
struct ModelAccess {
    static Dialog::Impl& impl(Dialog& page) { return *page.impl_; }
    static Control::Impl& impl(Control& control) { return *control.impl_; }
    static Dialog* page(WindowHandle window);
    static bool userClick(Dialog& page, int controlId, const Accepted& accepted, std::wstring& why);
    static bool userCheck(Dialog& page, int controlId, int state, const Accepted& accepted, std::wstring& why);
    static bool userType(Dialog& page, int controlId, std::wstring text, const Accepted& accepted, std::wstring& why);
    static bool userSelect(Dialog& page, int controlId, int index, const std::wstring* text, const Accepted& accepted,
                           std::wstring& why);
    static bool userCheckItem(Dialog& page, int controlId, int index, bool checked, const Accepted& accepted,
                              std::wstring& why);
    enum class TreeInput { StateIcon, Select, Key };
    static bool userTree(Dialog& page, int controlId, std::wstring_view path, TreeInput input, std::uint32_t key,
                         const Accepted& accepted, std::wstring& why);
    static bool userRow(Dialog& page, int controlId, int row, const Accepted& accepted, std::wstring& why);
    static bool userLink(Dialog& page, int controlId, std::wstring address, const Accepted& accepted, std::wstring& why);
    static bool userSysCommand(Dialog& page, std::uint32_t command, const Accepted& accepted, std::wstring& why);
    static bool userMove(Dialog& page, int left, int top, const Accepted& accepted, std::wstring& why);

    /// Hands a message to a window on its thread: a queued one (posted, timers) first to its
    /// page's preTranslateMessage, a sent one straight to the handler. kMessageNotify carries
    /// its Notification as the payload.
    static void dispatch(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                         const std::shared_ptr<void>& payload, bool queued = false);
};

/// Tells the listeners of a change.
void emitModelEvent(ModelEvent::Kind kind, WindowHandle window, int controlId = -1);

/// Installs the user of ZAVREL_UI_SCRIPT when nobody is installed (once per process).
void ensureScriptedUser();
/// The installed user's answer to a box; nothing when no user (or no answer) is there.
std::optional<int> scriptedBoxAnswer();
/// Keeps the box as the installed user met it (a box with one OK button answers 0).
void recordBox(std::string_view caption, std::string_view text, MessageBoxIcon icon,
               const std::vector<std::string>& buttons, int defaultButton, int answer);
/// The installed user's answer to a folder browser (an empty inner value: cancelled); nothing
/// when the user has no answer for it.
std::optional<std::optional<std::wstring>> scriptedFolderAnswer();
/// Keeps the folder browser as the installed user met it, with the answer it got.
void recordFolder(const std::wstring& title, const std::wstring& startFolder, std::uint32_t flags,
                  const std::optional<std::wstring>& answer);

/// Fires the timers due up to `target` on the virtual clock `clock` (the installed one), in
/// order, moving its time to each; see VirtualClock::advance.
void advanceTimers(const UiClock& clock, UiTime target, const std::function<void(UiTime)>& setNow);

}  // namespace platform::ui
