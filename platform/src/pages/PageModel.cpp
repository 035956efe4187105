// PageModel.cpp — pages and controls as data, their messages on their owner thread, modal
// loops, timers on the UI clock, and the user's input as the model carries it out.
//
// Invariants:
//   1. Every field of a window or control is read and written under Model::mutex; no handler of
//      a page, no control handler and no listener is ever called with it held, so a handler
//      may run a modal loop while other threads take snapshots.
//   2. A handle is in Model::windows exactly from the window's creation to its destruction;
//      work for a window finds it through the handle on the owner thread, so work queued for a
//      window that is gone finds nothing and is dropped (its payload released with it).
//   3. A timer belongs to a window handle; destroying the window removes its timers and those
//      of its controls. At most one timer message per timer is queued (Timer::pending).
//   4. Modal pages of a thread form a stack (Model::modalStacks): the innermost is the
//      thread's active page until its loop ends.
//   5. Work is entered in Model::work before its carrier is posted and leaves it when taken,
//      when the post fails, or when its thread's queue goes (dropWorkOf), so work for a thread
//      that ended releases what it holds instead of waiting for the process to end.
#include "pages/ModelInternal.h"

#include <platform/PageModel.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace platform::ui {

// The state behind a Control. `data` is what a snapshot copies, while tree items are kept in
// `nodes` and flattened only when a snapshot is taken, so a change to one item does not rebuild
// the whole list.
struct Control::Impl {
    Dialog* owner = nullptr;
    ControlState data;  // id, handle, class, kind, style, texts and kind data (tree excluded)
    struct Node {
        TreeItem parent = kTreeRoot;
        std::vector<TreeItem> children;
        std::wstring text;
        int stateImage = 0;
        int image = -1;
        bool bold = false;
        bool expanded = false;
        std::uintptr_t data = 0;
    };
    // Items are linked both ways: a node names its parent, and the parent's `children` (or
    // `topItems` under kTreeRoot) lists the node. Both sides must change together, because
    // flattenTree and nextSiblingItem look ids up with at(), which throws when one is missing.
    std::map<TreeItem, Node> nodes;
    std::vector<TreeItem> topItems;
    TreeItem selectedItem = kTreeRoot;
    Hit lastHit;
    // Not owned: subclass stores the bare pointer, so the handler has to outlive the control or be
    // taken off with a null one.
    ControlHandler* handler = nullptr;
};

// This outlives the window. The page object exists before create and after destroyWindow with
// `handle` at 0, and makeWindow fills the window's fields anew from the template each time.
struct Dialog::Impl {
    std::uint32_t templateId = 0;
    std::optional<DialogTemplate> given;
    std::shared_ptr<const ResourceSet> resources;
    std::wstring name;
    // The window (invariant 1).
    WindowHandle handle = 0;
    std::uint32_t threadId = 0;
    std::wstring caption;
    std::uint32_t style = 0;
    bool visible = false;
    bool modal = false;
    bool hasClose = false;
    bool closeEnabled = false;
    // True from the start of destroyWindow until the fields are cleared; meanwhile a second
    // destroy and a new makeWindow are both refused.
    bool destroying = false;
    // The flag doModal looks at between messages. endDialog sets it for a modal page, and
    // destroyWindow sets it too, so a loop whose page is gone does not wait on.
    bool modalEnded = false;
    bool everShown = false;
    int result = 0;
    // The value of Model::activations when the page last came to the front; among visible pages
    // the highest one is active.
    std::uint64_t activation = 0;
    int focus = -1;
    // The window's top-left corner on the screen, in pixels.
    int left = 0;
    int top = 0;
    // The template's size (dialog units) and font, for a renderer.
    int width = 0;
    int height = 0;
    std::wstring font;
    std::vector<std::unique_ptr<Control>> controls;
};

namespace {

// Pages and controls share one handle space. For a control both pointers are set, so a control's
// handle also leads to its page. The pointers are not owned: destroyWindow erases the records
// before it frees the controls.
struct WindowRecord {
    Dialog* page = nullptr;
    Control* control = nullptr;  // null for the page itself
    std::uint32_t threadId = 0;
};

struct Model {
    // Recursive because locked code calls members that lock again: windows() holds it while
    // Dialog::state takes it for each page.
    std::recursive_mutex mutex;
    std::map<WindowHandle, WindowRecord> windows;
    std::vector<WindowHandle> pages;  // top-level windows, oldest first
    // Counts up from 1 for pages and controls alike; 0 is kept to mean that there is no window.
    WindowHandle nextHandle = 1;
    TreeItem nextTreeItem = 1;
    std::uint64_t activations = 0;
    // By thread id, outermost page first. destroyWindow removes an empty stack, and activeLocked
    // also copes with one that is empty.
    std::map<std::uint32_t, std::vector<WindowHandle>> modalStacks;

    // Separate from `mutex`, so queuing work or cleaning up after a thread does not wait for
    // someone who is reading pages.
    std::mutex workMutex;
    struct Work {
        std::uint32_t threadId = 0;
        std::function<void()> run;
    };
    // The key travels as the carrier's lParam, and dispatchModelMessage uses it to find the work
    // again.
    std::map<std::intptr_t, Work> work;  // queued, not yet taken (invariant 5)
    std::intptr_t nextWork = 1;

    std::mutex listenerMutex;
    std::map<int, ModelListener> listeners;
    int nextListener = 1;
};

Model& model() {
    static Model instance;
    return instance;
}

using Lock = std::lock_guard<std::recursive_mutex>;

// Points at the handler inside the UiThread's state and is set only while that thread's loop runs,
// so a modal loop on any other thread finds null.
thread_local const ThreadHandler* t_handler = nullptr;
// Points at the payload of the message in hand, which belongs to the caller of dispatch; it is
// null while this thread handles no message.
thread_local const std::shared_ptr<void>* t_payload = nullptr;

// Keeps the payload of the message being handled for Dialog::currentPayload.
struct PayloadScope {
    // Scopes nest with modal loops: while a handler for message A runs a loop that handles B, B's
    // payload is current, and A's comes back when B's scope ends.
    explicit PayloadScope(const std::shared_ptr<void>& payload) : previous(std::exchange(t_payload, &payload)) {}
    ~PayloadScope() { t_payload = previous; }
    const std::shared_ptr<void>* previous;
};

bool isKeyboard(std::uint32_t message) {
    return message == kMessageKeyDown || message == kMessageKeyUp || message == kMessageChar;
}

bool isButton(const ControlState& c) { return c.className == L"Button"; }

std::uint32_t buttonType(const ControlState& c) { return c.style & kButtonTypeMask; }

// ---- timers (invariant 3) --------------------------------------------------------------

struct Timer {
    WindowHandle window = 0;
    std::uint32_t id = 0;
    UiTime interval{0};
    UiTime due{0};
    // Settles which of two timers due at the same virtual time fires first: the one that was set
    // up earlier.
    std::uint64_t order = 0;
    // True from the queuing of the timer's message until the owner thread takes it. A slow thread
    // therefore finds one message waiting, however many ticks have passed.
    bool pending = false;
    std::uint32_t threadId = 0;
};

struct Timers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Timer> list;
    std::uint64_t nextOrder = 1;
    std::shared_ptr<UiClock> clock;
    std::thread thread;  // fires the timers of the system clock
    bool stopping = false;

    // The thread has to be told to stop and then joined, since destroying a joinable std::thread
    // ends the process. The lock is released before the join because the loop needs it to see
    // `stopping`.
    ~Timers() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

Timers& timers() {
    static Timers instance;
    return instance;
}

// The installed clock; made on first use. Call with Timers::mutex held.
UiClock& clockLocked(Timers& t) {
    if (!t.clock) t.clock = systemUiClock();
    return *t.clock;
}

// Queues the timer's message when none is queued; the timer is due again one interval later.
// Call with Timers::mutex held. False when the window's thread has no queue any more.
bool fireLocked(Timer& timer) {
    // With a message still queued, this tick only moves the due time on and counts as fired.
    if (!timer.pending) {
        const WindowHandle window = timer.window;
        const std::uint32_t id = timer.id;
        timer.pending = postWork(timer.threadId, [window, id] {
            {
                Timers& t = timers();
                std::lock_guard<std::mutex> lock(t.mutex);
                for (Timer& each : t.list) {
                    // Cleared before the page is called, so that a handler which opens a modal
                    // loop can still get this timer's next ticks there.
                    if (each.window == window && each.id == id) each.pending = false;
                }
            }
            // Runs without Timers::mutex, because the handler may set or kill timers. The list was
            // searched only to clear the flag, so a tick already queued is delivered even when its
            // timer was killed in the meantime.
            ModelAccess::dispatch(window, kMessageTimer, id, 0, {}, true);
        });
        // The post was refused, so the due time stays as it was and the caller removes the timer.
        if (!timer.pending) return false;
    }
    timer.due += timer.interval;
    return true;
}

void systemTimerLoop() {
    Timers& t = timers();
    std::unique_lock<std::mutex> lock(t.mutex);
    while (!t.stopping) {
        UiClock& clock = clockLocked(t);
        // A virtual clock moves only through advanceTimers, so there is nothing to wait for by
        // time. A new timer or another clock wakes the thread through `changed`.
        if (clock.isVirtual() || t.list.empty()) {
            t.changed.wait(lock);
            continue;
        }
        const UiTime now = clock.now();
        auto earliest = std::min_element(t.list.begin(), t.list.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
        if (earliest->due > now) {
            // The wait gives up the lock and may end early, for instance when a nearer timer was
            // added, so the loop starts over and picks the earliest again.
            t.changed.wait_for(lock, earliest->due - now);
            continue;
        }
        for (auto it = t.list.begin(); it != t.list.end();) {
            if (it->due <= now) {
                if (!fireLocked(*it)) {
                    it = t.list.erase(it);
                    continue;
                }
                // With interval 10, due 100 and now 135, fireLocked moves the due time to 110,
                // which is still past, so it becomes 145. Without this the loop would run through
                // 120 and 130 with no pause.
                if (it->due <= now) it->due = now + it->interval;  // a late thread skips the missed ticks
            }
            ++it;
        }
    }
}

void setTimerFor(WindowHandle window, std::uint32_t id, UiTime interval, std::uint32_t threadId) {
    // A page without a window has handle 0, and a timer for it would have nobody to reach.
    if (window == 0) return;
    // The system's shortest timer interval; also keeps a zero interval from firing forever.
    interval = std::max(interval, UiTime(10));
    Timers& t = timers();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        const UiTime now = clockLocked(t).now();
        auto it = std::find_if(t.list.begin(), t.list.end(),
                               [&](const Timer& each) { return each.window == window && each.id == id; });
        if (it == t.list.end()) {
            t.list.push_back(Timer{window, id, interval, now + interval, t.nextOrder++, false, threadId});
        } else {
            // Setting a timer that exists restarts its wait and keeps its place in the order, its
            // thread and any message already queued.
            it->interval = interval;
            it->due = now + interval;
        }
        // The thread starts with the first timer on the system clock, so a process that stays on a
        // virtual clock never has one.
        if (!t.clock->isVirtual() && !t.thread.joinable()) t.thread = std::thread(systemTimerLoop);
    }
    t.changed.notify_all();
}

bool killTimerFor(WindowHandle window, std::uint32_t id) {
    Timers& t = timers();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The count before and after tells the caller whether such a timer existed.
    const auto before = t.list.size();
    std::erase_if(t.list, [&](const Timer& each) { return each.window == window && each.id == id; });
    return t.list.size() != before;
}

void killTimersOf(const std::vector<WindowHandle>& windows) {
    Timers& t = timers();
    std::lock_guard<std::mutex> lock(t.mutex);
    // One pass for the page and its controls under a single lock, so no timer of theirs fires
    // halfway through.
    std::erase_if(t.list, [&](const Timer& each) {
        return std::find(windows.begin(), windows.end(), each.window) != windows.end();
    });
}

// ---- windows ---------------------------------------------------------------------------

Dialog::Impl& implOf(Dialog& page) { return ModelAccess::impl(page); }

// Finds the page that takes input. With a thread id, that thread's innermost modal page wins, else
// its most recently activated visible page. With 0 the search covers all threads. The result is 0
// when nothing qualifies. Call with the model's lock held.
WindowHandle activeLocked(Model& m, std::uint32_t threadId) {
    auto activeOf = [&m](std::uint32_t thread) -> WindowHandle {
        auto stack = m.modalStacks.find(thread);
        return stack != m.modalStacks.end() && !stack->second.empty() ? stack->second.back() : 0;
    };
    if (threadId != 0) {
        if (WindowHandle modal = activeOf(threadId)) return modal;
    }
    WindowHandle best = 0;
    std::uint64_t bestActivation = 0;
    for (WindowHandle handle : m.pages) {
        // Every handle in `pages` is also in `windows`, so operator[] finds the record here and
        // does not add an empty one.
        Dialog::Impl& page = implOf(*m.windows[handle].page);
        if (!page.visible || (threadId != 0 && page.threadId != threadId)) continue;
        if (best == 0 || page.activation > bestActivation) {
            best = handle;
            bestActivation = page.activation;
        }
    }
    // Across all threads the latest page picks the thread, but a modal page there blocks the
    // others, so the innermost modal one is returned instead.
    if (best != 0 && threadId == 0) {
        if (WindowHandle modal = activeOf(m.windows[best].threadId)) return modal;
    }
    return best;
}

std::vector<TreeItemState> flattenTree(const Control::Impl& c) {
    std::vector<TreeItemState> out;
    // Walks each item before its children: A with child B, followed by C, comes out as A at depth
    // 0, B at depth 1, C at depth 0. A parent therefore always precedes its children in the list.
    std::function<void(TreeItem, int)> walk = [&](TreeItem item, int depth) {
        const auto& node = c.nodes.at(item);
        out.push_back(TreeItemState{item, node.parent, depth, node.text, node.stateImage, node.image, node.bold,
                                    node.expanded, item == c.selectedItem, node.data});
        for (TreeItem child : node.children) walk(child, depth + 1);
    };
    for (TreeItem top : c.topItems) walk(top, 0);
    return out;
}

}  // namespace

// ---- carriers ----------------------------------------------------------------------------

bool postWork(std::uint32_t threadId, std::function<void()> work) {
    Model& m = model();
    std::intptr_t id = 0;
    {
        // The work goes in before the carrier is posted: the other thread may take the carrier at
        // once and would otherwise find nothing under its id.
        std::lock_guard<std::mutex> lock(m.workMutex);
        id = m.nextWork++;
        m.work.emplace(id, Model::Work{threadId, std::move(work)});
    }
    if (postThreadMessage(threadId, kModelCarrierMessage, 0, id)) return true;
    std::function<void()> dropped;  // released outside the lock: its payload may be anything
    {
        std::lock_guard<std::mutex> lock(m.workMutex);
        auto it = m.work.find(id);
        // The entry may be gone already, when the thread ended in between and dropWorkOf took it.
        if (it != m.work.end()) {
            dropped = std::move(it->second.run);
            m.work.erase(it);
        }
    }
    return false;
}

void dropWorkOf(std::uint32_t threadId) {
    Model& m = model();
    std::vector<std::function<void()>> dropped;  // released outside the lock
    // Declared after `dropped`, so it is destroyed first: the lock is released before the dropped
    // functions and their payloads are destroyed, and a payload's destructor may itself post work.
    std::lock_guard<std::mutex> lock(m.workMutex);
    for (auto it = m.work.begin(); it != m.work.end();) {
        if (it->second.threadId == threadId) {
            dropped.push_back(std::move(it->second.run));
            it = m.work.erase(it);
        } else {
            ++it;
        }
    }
}

bool isModelMessage(const ThreadMessage& message) { return message.message == kModelCarrierMessage; }

void dispatchModelMessage(const ThreadMessage& message) {
    if (!isModelMessage(message)) return;
    Model& m = model();
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> lock(m.workMutex);
        auto it = m.work.find(message.lParam);
        // The work was dropped after its carrier had been queued; the carrier alone means nothing.
        if (it == m.work.end()) return;
        work = std::move(it->second.run);
        // Removed before it runs, so the work runs once even if it opens a modal loop that takes
        // further carriers.
        m.work.erase(it);
    }
    // Called with no lock held: the work may post more work, change pages or stay in a modal loop
    // for a long time.
    work();
}

void setThreadHandler(const ThreadHandler* handler) { t_handler = handler; }

const ThreadHandler* threadHandler() { return t_handler; }

// ---- listeners ---------------------------------------------------------------------------

int addModelListener(ModelListener listener) {
    Model& m = model();
    std::lock_guard<std::mutex> lock(m.listenerMutex);
    // Ids count up and the map is ordered by them, so listeners are told in the order they were
    // added.
    const int id = m.nextListener++;
    m.listeners.emplace(id, std::move(listener));
    return id;
}

void removeModelListener(int listenerId) {
    Model& m = model();
    std::lock_guard<std::mutex> lock(m.listenerMutex);
    m.listeners.erase(listenerId);
}

void emitModelEvent(ModelEvent::Kind kind, WindowHandle window, int controlId) {
    // Comes before the listeners are copied, so one that is added by this call still hears of the
    // page being shown.
    if (kind == ModelEvent::Kind::WindowShown) ensureScriptedUser();
    Model& m = model();
    std::vector<ModelListener> listeners;
    {
        std::lock_guard<std::mutex> lock(m.listenerMutex);
        if (m.listeners.empty()) return;  // nobody watches: no event to make
        listeners.reserve(m.listeners.size());
        // Calling copies lets a listener add or remove listeners without a deadlock. The price is
        // that a listener removed during an event may still get that one event.
        for (const auto& [id, listener] : m.listeners) listeners.push_back(listener);
    }
    const ModelEvent event{kind, window, controlId, currentThreadId()};
    for (const auto& listener : listeners) listener(event);
}

// ---- queries -----------------------------------------------------------------------------

const ControlState* WindowState::control(int id) const {
    // The first match wins. Several controls may have the id -1, so looking up -1 gives the first
    // of them.
    for (const auto& c : controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

namespace {

ControlState snapshotLocked(const Control::Impl& c) {
    ControlState state = c.data;
    // Only here does the flat tree come into being; `c.data.tree` itself is not kept up to date.
    if (state.kind == ControlKind::Tree) state.tree = flattenTree(c);
    return state;
}

}  // namespace

std::vector<WindowState> windows() {
    Model& m = model();
    std::vector<Dialog*> pages;
    {
        Lock lock(m.mutex);
        // The lock is held over all pages, so the list shows them at one moment and no page can be
        // destroyed between being listed and being read.
        for (WindowHandle handle : m.pages) pages.push_back(m.windows[handle].page);
        std::vector<WindowState> out;
        for (Dialog* page : pages) out.push_back(page->state());
        return out;
    }
}

std::optional<WindowState> windowState(WindowHandle window) {
    Model& m = model();
    Lock lock(m.mutex);
    auto it = m.windows.find(window);
    // A control's handle is known too but does not name a page, so it gives nothing, as an unknown
    // handle does.
    if (it == m.windows.end() || it->second.control != nullptr) return std::nullopt;
    return it->second.page->state();
}

WindowHandle activeWindow(std::uint32_t threadId) {
    Model& m = model();
    Lock lock(m.mutex);
    return activeLocked(m, threadId);
}

bool waitUntilIdle(std::uint32_t threadId, std::chrono::milliseconds timeout) {
    // Waiting on one's own thread would block the very loop that has to answer, so the call
    // returns at once without checking the queue.
    if (threadId == currentThreadId()) return true;
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        bool idle = false;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Shared with the queued work, since this function may time out and return before the
        // other thread gets to the probe.
        auto probe = std::make_shared<Probe>();
        const bool posted = postWork(threadId, [probe] {
            // Counts what was queued behind the probe. With three messages ahead, those run first;
            // if one of them posted two more, the answer is "not idle" and the next probe goes
            // behind those two.
            const bool idle = pendingThreadMessages(currentThreadId()) == 0;
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->idle = idle;
            probe->answered = true;
            probe->done.notify_all();
        });
        // The thread has no queue, so it cannot be waited for; this gives false, as running out of
        // time does.
        if (!posted) return false;
        std::unique_lock<std::mutex> lock(probe->mutex);
        // The deadline is fixed before the first round, so a thread that keeps posting to itself
        // cannot stretch the wait.
        if (!probe->done.wait_until(lock, deadline, [&] { return probe->answered; })) return false;
        if (probe->idle) return true;
    }
}

bool routeKeyboardMessage(const ThreadMessage& message) {
    if (!isKeyboard(message.message)) return false;
    Dialog* page = nullptr;
    {
        Model& m = model();
        Lock lock(m.mutex);
        const WindowHandle active = activeLocked(m, currentThreadId());
        if (active == 0) return false;
        page = m.windows[active].page;
    }
    // Called after the lock is released, because Escape or Return may run the page's commands.
    // True means the page took the key and the caller should do nothing more with it.
    return page->preTranslateMessage(message);
}

bool postWindowMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                       std::shared_ptr<void> payload) {
    std::uint32_t threadId = 0;
    {
        Model& m = model();
        Lock lock(m.mutex);
        auto it = m.windows.find(window);
        if (it == m.windows.end()) return false;
        threadId = it->second.threadId;
    }
    // Only the handle is captured, not the page: the window may be destroyed before the work runs,
    // and dispatch then finds nothing. The payload is released with the work.
    return postWork(threadId, [window, message, wParam, lParam, payload = std::move(payload)] {
        ModelAccess::dispatch(window, message, wParam, lParam, payload, true);
    });
}

// ---- the clock -----------------------------------------------------------------------------

namespace {

class SystemUiClock final : public UiClock {
public:
    UiTime now() const override {
        // The steady clock does not jump when the system time is set, so timers keep their
        // intervals.
        return std::chrono::duration_cast<UiTime>(std::chrono::steady_clock::now().time_since_epoch());
    }
    bool isVirtual() const override { return false; }
};

}  // namespace

std::shared_ptr<UiClock> systemUiClock() {
    static const std::shared_ptr<UiClock> clock = std::make_shared<SystemUiClock>();
    return clock;
}

std::shared_ptr<UiClock> uiClock() {
    Timers& t = timers();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Makes the system clock when none is installed yet, so the returned pointer is not null.
    clockLocked(t);
    return t.clock;
}

void setUiClock(std::shared_ptr<UiClock> clock) {
    Timers& t = timers();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        // A null clock brings the system clock back.
        t.clock = clock ? std::move(clock) : systemUiClock();
        // The due times were counted on the old clock and mean nothing on the new one, so pages
        // have to set their timers again.
        t.list.clear();
    }
    t.changed.notify_all();
}

void advanceTimers(const UiClock& clock, UiTime target, const std::function<void(UiTime)>& setNow) {
    Timers& t = timers();
    for (;;) {
        std::uint32_t threadId = 0;
        {
            std::lock_guard<std::mutex> lock(t.mutex);
            // Checked again on every round, as a handler may install another clock; a clock that
            // is not installed fires nothing.
            if (t.clock.get() != &clock) return;
            auto next = t.list.end();
            for (auto it = t.list.begin(); it != t.list.end(); ++it) {
                if (it->due > target) continue;
                // The earliest due time goes first, then the older timer. With A every 100 (set
                // first) and B every 50, advancing from 0 to 100 fires B at 50, then A at 100,
                // then B at 100.
                if (next == t.list.end() || it->due < next->due || (it->due == next->due && it->order < next->order)) {
                    next = it;
                }
            }
            if (next == t.list.end()) return;
            // The clock moves before the message is queued, so a handler that asks for the time
            // sees the moment its timer was due. The clock's own mutex is taken here inside
            // Timers::mutex, the same order as in setTimerFor.
            setNow(next->due);
            threadId = next->threadId;
            if (!fireLocked(*next)) t.list.erase(next);
        }
        // Lets the owner finish this tick before the next timer is chosen, since its handler may
        // set or kill timers. For timers of the calling thread the messages only queue up, and
        // they run once that thread is back in its loop.
        if (threadId != currentThreadId()) (void)waitUntilIdle(threadId);
    }
}

struct VirtualClock::State {
    mutable std::mutex mutex;
    UiTime now{0};
};

VirtualClock::VirtualClock() : state_(std::make_unique<State>()) {}

VirtualClock::~VirtualClock() = default;

UiTime VirtualClock::now() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->now;
}

void VirtualClock::advance(UiTime step) {
    // A negative step counts as 0: time never runs backwards, but timers already due still fire.
    const UiTime target = now() + std::max(step, UiTime(0));
    advanceTimers(*this, target, [this](UiTime at) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->now = at;
    });
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The last timer may have been due before the target, or there may have been none, so the
    // remaining time is added here.
    state_->now = target;
}

// ---- controls ------------------------------------------------------------------------------

namespace {

// Runs `change` on the control's data under the model's lock and tells the listeners when it
// returned true.
template <typename Change>
bool changeControl(Control::Impl& c, Change&& change) {
    bool changed = false;
    {
        Lock lock(model().mutex);
        changed = change(c);
    }
    // Told after the lock is released, so a listener may take snapshots or change controls. A
    // change that returned false stays silent, which keeps setters that change nothing from
    // causing events.
    if (changed) emitModelEvent(ModelEvent::Kind::ControlChanged, c.data.handle, c.data.id);
    return changed;
}

template <typename Read>
auto readControl(const Control::Impl& c, Read&& read) {
    Lock lock(model().mutex);
    // The return type is a plain `auto`, so the caller gets a copy made under the lock and not a
    // reference into data that another thread may change.
    return read(c);
}

bool isList(const ControlState& d) {
    // List views keep their rows in `items` as well but are left out here: they go through the row
    // methods, and the string methods refuse them.
    return d.kind == ControlKind::ListBox || d.kind == ControlKind::CheckList || d.kind == ControlKind::Combo;
}

bool inRange(const std::vector<ListItem>& items, int index) {
    // The sign is tested first, because a negative index would turn into a huge unsigned number in
    // the comparison.
    return index >= 0 && static_cast<std::size_t>(index) < items.size();
}

bool lessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
    });
}

bool equalIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// Sends one of the control's notifications to its page, on the page's thread; the page's
// answer (cancel, result) is in the notification returned.
std::shared_ptr<Notification> notifyPage(const Control::Impl& c, int code, TreeItem item = kTreeRoot, int row = -1,
                                         std::uint32_t hitFlags = 0, std::uint32_t key = 0, std::wstring address = {}) {
    auto n = std::make_shared<Notification>();
    n->controlId = c.data.id;
    n->code = code;
    n->item = item;
    n->row = row;
    n->hitFlags = hitFlags;
    n->key = key;
    n->address = std::move(address);
    // dispatch calls the page directly, so its answer is complete when this returns. With no
    // window, or on a thread other than the page's, nobody is asked and the notification comes
    // back as it was filled.
    if (c.owner->isWindow()) ModelAccess::dispatch(c.owner->handle(), kMessageNotify, 0, 0, n);
    return n;
}

}  // namespace

Control::Control(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Control::~Control() = default;

int Control::id() const { return impl_->data.id; }
WindowHandle Control::handle() const { return impl_->data.handle; }
const std::wstring& Control::className() const { return impl_->data.className; }
ControlKind Control::kind() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.kind; });
}
void Control::setKind(ControlKind kind) {
    // exchange stores the new value and gives back the old one, so the comparison is true only for
    // a real change. The other one-line setters work the same way.
    changeControl(*impl_, [&](Impl& c) { return std::exchange(c.data.kind, kind) != kind; });
}
std::uint32_t Control::style() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.style; });
}
Dialog& Control::dialog() const { return *impl_->owner; }

ControlState Control::state() const {
    return readControl(*impl_, [](const Impl& c) { return snapshotLocked(c); });
}

std::wstring Control::text() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.text; });
}

void Control::setText(std::wstring text) {
    const bool changed = changeControl(*impl_, [&](Impl& c) {
        // Setting the same text again does nothing, which also ends the recursion when a page
        // answers an edit's change by setting that edit's text.
        if (c.data.text == text) return false;
        c.data.text = std::move(text);
        return true;
    });
    // An edit tells its page of every change of its text, the program's included.
    if (changed && (impl_->data.className == L"Edit") && impl_->owner->isWindow()) {
        // Goes straight to the page on this thread: id in the low 16 bits, kEditChange above them,
        // as dispatch takes them apart again.
        ModelAccess::dispatch(impl_->owner->handle(), kMessageCommand,
                              static_cast<std::uintptr_t>(static_cast<std::uint16_t>(impl_->data.id)) |
                                  (static_cast<std::uintptr_t>(kEditChange) << 16),
                              0, {});
    }
}

bool Control::enabled() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.enabled; });
}
void Control::enable(bool enabled) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.enabled == enabled) return false;
        c.data.enabled = enabled;
        // The style bit follows the flag, so code that reads style() and code that reads enabled()
        // agree; show() does the same for the visible bit.
        c.data.style = enabled ? (c.data.style & ~kStyleDisabled) : (c.data.style | kStyleDisabled);
        return true;
    });
}
bool Control::visible() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.visible; });
}
void Control::show(bool visible) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.visible == visible) return false;
        c.data.visible = visible;
        c.data.style = visible ? (c.data.style | kStyleVisible) : (c.data.style & ~kStyleVisible);
        return true;
    });
}
int Control::check() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.check; });
}
void Control::setCheck(int check) {
    changeControl(*impl_, [&](Impl& c) { return std::exchange(c.data.check, check) != check; });
}
Rect Control::rect() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.rect; });
}
void Control::setRect(Rect rect) {
    changeControl(*impl_, [&](Impl& c) { return !(std::exchange(c.data.rect, rect) == rect); });
}
int Control::fontWeight() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.fontWeight; });
}
void Control::setFontWeight(int weight) {
    changeControl(*impl_, [&](Impl& c) { return std::exchange(c.data.fontWeight, weight) != weight; });
}

Image Control::image() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.image; });
}
void Control::setImage(Image image) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.image == image) return false;
        c.data.image = std::move(image);
        return true;
    });
}
std::wstring Control::linkTarget() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.linkTarget; });
}
void Control::setLinkTarget(std::wstring target) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.linkTarget == target) return false;
        c.data.linkTarget = std::move(target);
        return true;
    });
}

int Control::addString(std::wstring text) {
    int index = -1;
    changeControl(*impl_, [&](Impl& c) {
        if (!isList(c.data)) return false;
        auto& items = c.data.items;
        // List boxes and combos have different style bits for sorting; without the bit the item
        // goes to the end.
        const bool sorted = (c.data.kind == ControlKind::Combo ? (c.data.style & kComboSort)
                                                                 : (c.data.style & kListSort)) != 0;
        auto at = items.end();
        if (sorted) {
            // upper_bound puts an equal text behind those already there: adding "b" to "a", "B",
            // "c" gives index 2. This relies on the items being in order already, which
            // insertString does not see to.
            at = std::upper_bound(items.begin(), items.end(), text,
                                  [](const std::wstring& t, const ListItem& item) { return lessIgnoringCase(t, item.text); });
        }
        // Worked out before the insertion, which makes the iterator invalid.
        index = static_cast<int>(at - items.begin());
        ListItem item;
        item.text = std::move(text);
        items.insert(at, std::move(item));
        // The selection follows its item.
        if (c.data.selection >= index) ++c.data.selection;
        return true;
    });
    return index;
}

int Control::insertString(int index, std::wstring text) {
    int at = -1;
    changeControl(*impl_, [&](Impl& c) {
        if (!isList(c.data)) return false;
        auto& items = c.data.items;
        // A negative index appends, while one beyond the end is refused with -1. The sort style is
        // ignored here.
        if (index < 0) index = static_cast<int>(items.size());
        if (static_cast<std::size_t>(index) > items.size()) return false;
        ListItem item;
        item.text = std::move(text);
        items.insert(items.begin() + index, std::move(item));
        // With item 2 selected, inserting at 1 moves the selection to 3, so the same item stays
        // selected. No selection (-1) is less than any index and stays as it is.
        if (c.data.selection >= index) ++c.data.selection;
        at = index;
        return true;
    });
    return at;
}

bool Control::deleteString(int index) {
    return changeControl(*impl_, [&](Impl& c) {
        if (!isList(c.data) || !inRange(c.data.items, index)) return false;
        c.data.items.erase(c.data.items.begin() + index);
        // Deleting the selected item leaves nothing selected; deleting one before it moves the
        // selection down by one.
        if (c.data.selection == index) c.data.selection = -1;
        else if (c.data.selection > index) --c.data.selection;
        return true;
    });
}

void Control::resetContent() {
    changeControl(*impl_, [&](Impl& c) {
        if (!isList(c.data)) return false;
        c.data.items.clear();
        c.data.selection = -1;
        return true;
    });
}

int Control::count() const {
    // -1 says that the control is not a list, which an empty list's 0 does not.
    return readControl(*impl_, [](const Impl& c) { return isList(c.data) ? static_cast<int>(c.data.items.size()) : -1; });
}

std::wstring Control::itemText(int index) const {
    return readControl(*impl_, [&](const Impl& c) {
        return isList(c.data) && inRange(c.data.items, index) ? c.data.items[static_cast<std::size_t>(index)].text
                                                               : std::wstring();
    });
}

int Control::findStringExact(std::wstring_view text) const {
    return readControl(*impl_, [&](const Impl& c) {
        if (!isList(c.data)) return -1;
        for (std::size_t i = 0; i < c.data.items.size(); ++i) {
            // Compares whole texts without regard to case, and the first of several equal items
            // wins.
            if (equalIgnoringCase(c.data.items[i].text, text)) return static_cast<int>(i);
        }
        return -1;
    });
}

namespace {

// Changes one field of a list item; false for other kinds or an index out of range.
template <typename Field>
bool changeItem(Control::Impl& impl, int index, Field&& field) {
    return changeControl(impl, [&](Control::Impl& c) {
        if (!isList(c.data) || !inRange(c.data.items, index)) return false;
        field(c.data.items[static_cast<std::size_t>(index)]);
        // Reports a change even when the field already had that value, so each successful call
        // tells the listeners.
        return true;
    });
}

template <typename Read, typename Value>
Value readItem(const Control::Impl& impl, int index, Read&& read, Value otherwise) {
    return readControl(impl, [&](const Control::Impl& c) {
        return isList(c.data) && inRange(c.data.items, index) ? read(c.data.items[static_cast<std::size_t>(index)])
                                                                : otherwise;
    });
}

}  // namespace

bool Control::setItemData(int index, std::uintptr_t data) {
    return changeItem(*impl_, index, [&](ListItem& item) { item.data = data; });
}
std::uintptr_t Control::itemData(int index) const {
    return readItem(*impl_, index, [](const ListItem& item) { return item.data; }, std::uintptr_t{0});
}
bool Control::setItemCheck(int index, int check) {
    return changeItem(*impl_, index, [&](ListItem& item) { item.check = check; });
}
int Control::itemCheck(int index) const {
    return readItem(*impl_, index, [](const ListItem& item) { return item.check; }, 0);
}
bool Control::enableItem(int index, bool enabled) {
    return changeItem(*impl_, index, [&](ListItem& item) { item.enabled = enabled; });
}
bool Control::itemEnabled(int index) const {
    return readItem(*impl_, index, [](const ListItem& item) { return item.enabled; }, false);
}

bool Control::setCurSel(int index) {
    bool ok = false;
    changeControl(*impl_, [&](Impl& c) {
        // -1 is allowed and clears the selection; a combo's text then stays as it was.
        if (!isList(c.data) || (index != -1 && !inRange(c.data.items, index))) return false;
        ok = true;
        const int old = std::exchange(c.data.selection, index);
        // A combo shows the chosen item's text as its own. The page gets no message from this
        // method; userSelect sends one when a person makes the choice.
        if (c.data.kind == ControlKind::Combo && index >= 0) {
            c.data.text = c.data.items[static_cast<std::size_t>(index)].text;
        }
        return old != index;
    });
    // Tells whether the index was valid, not whether the selection moved: choosing the selected
    // item again is a success without an event.
    return ok;
}

int Control::curSel() const {
    return readControl(*impl_, [](const Impl& c) { return isList(c.data) ? c.data.selection : -1; });
}

int Control::insertColumn(int index, std::wstring text, int width, int align) {
    int at = -1;
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::ListView) return false;
        auto& columns = c.data.columns;
        // Unlike insertString, an index out of range appends. insertRow treats its row the same
        // way.
        if (index < 0 || static_cast<std::size_t>(index) > columns.size()) index = static_cast<int>(columns.size());
        columns.insert(columns.begin() + index, ListColumn{std::move(text), width, align});
        at = index;
        return true;
    });
    return at;
}

int Control::columnCount() const {
    return readControl(*impl_, [](const Impl& c) {
        return c.data.kind == ControlKind::ListView ? static_cast<int>(c.data.columns.size()) : -1;
    });
}

int Control::insertRow(int row, std::wstring text, int image) {
    int at = -1;
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::ListView) return false;
        auto& rows = c.data.items;
        if (row < 0 || static_cast<std::size_t>(row) > rows.size()) row = static_cast<int>(rows.size());
        ListItem item;
        item.text = std::move(text);
        item.image = image;
        rows.insert(rows.begin() + row, std::move(item));
        // In a list view `selection` holds the selection mark, which has to move with its row. The
        // `selected` flag lies in the row itself and needs no adjusting.
        if (c.data.selection >= row) ++c.data.selection;
        at = row;
        return true;
    });
    return at;
}

bool Control::setCellText(int row, int column, std::wstring text) {
    return changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::ListView || !inRange(c.data.items, row) || column < 0) return false;
        ListItem& item = c.data.items[static_cast<std::size_t>(row)];
        if (column == 0) {
            item.text = std::move(text);
        } else {
            // Column 0 is the row's own text, so column n is kept in cells[n - 1]. Writing column
            // 3 of a row without cells makes three and fills the last, leaving columns 1 and 2
            // empty. The column does not have to exist in `columns`.
            if (item.cells.size() < static_cast<std::size_t>(column)) item.cells.resize(static_cast<std::size_t>(column));
            item.cells[static_cast<std::size_t>(column - 1)] = std::move(text);
        }
        return true;
    });
}

std::wstring Control::cellText(int row, int column) const {
    return readControl(*impl_, [&](const Impl& c) {
        if (c.data.kind != ControlKind::ListView || !inRange(c.data.items, row) || column < 0) return std::wstring();
        const ListItem& item = c.data.items[static_cast<std::size_t>(row)];
        if (column == 0) return item.text;
        // Column n needs at least n cells; one that was never written reads as empty.
        return static_cast<std::size_t>(column) <= item.cells.size() ? item.cells[static_cast<std::size_t>(column - 1)]
                                                                      : std::wstring();
    });
}

int Control::rowCount() const {
    return readControl(*impl_, [](const Impl& c) {
        return c.data.kind == ControlKind::ListView ? static_cast<int>(c.data.items.size()) : -1;
    });
}

void Control::deleteAllRows() {
    changeControl(*impl_, [](Impl& c) {
        if (c.data.kind != ControlKind::ListView) return false;
        c.data.items.clear();
        c.data.selection = -1;
        return true;
    });
}

bool Control::setRowData(int row, std::uintptr_t data) {
    return changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::ListView || !inRange(c.data.items, row)) return false;
        c.data.items[static_cast<std::size_t>(row)].data = data;
        return true;
    });
}

std::uintptr_t Control::rowData(int row) const {
    return readControl(*impl_, [&](const Impl& c) {
        return c.data.kind == ControlKind::ListView && inRange(c.data.items, row)
                   ? c.data.items[static_cast<std::size_t>(row)].data
                   : std::uintptr_t{0};
    });
}

bool Control::selectRow(int row) {
    bool ok = false;
    const bool changed = changeControl(*impl_, [&](Impl& c) {
        // -1 matches no row in the loop below, so it clears the selection.
        if (c.data.kind != ControlKind::ListView || (row != -1 && !inRange(c.data.items, row))) return false;
        ok = true;
        bool any = false;
        for (std::size_t i = 0; i < c.data.items.size(); ++i) {
            const bool selected = static_cast<int>(i) == row;
            any = any || c.data.items[i].selected != selected;
            c.data.items[i].selected = selected;
        }
        return any;
    });
    // Sent after the lock is released and only when a row's flag changed, so a page that selects
    // the same row again from its handler does not loop.
    if (changed) (void)notifyPage(*impl_, kListViewItemChanged, kTreeRoot, row);
    return ok;
}

int Control::selectedRow() const {
    return readControl(*impl_, [](const Impl& c) {
        if (c.data.kind != ControlKind::ListView) return -1;
        for (std::size_t i = 0; i < c.data.items.size(); ++i) {
            if (c.data.items[i].selected) return static_cast<int>(i);
        }
        return -1;
    });
}

void Control::setSelectionMark(int row) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::ListView) return false;
        // The row is stored without a range check, and the mark does not affect which row is
        // selected.
        return std::exchange(c.data.selection, row) != row;
    });
}

int Control::selectionMark() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.kind == ControlKind::ListView ? c.data.selection : -1; });
}

TreeItem Control::insertTreeItem(TreeItem parent, std::wstring text, std::uintptr_t data) {
    TreeItem item = kTreeRoot;
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::Tree) return false;
        if (parent != kTreeRoot && !c.nodes.contains(parent)) return false;
        // Drawn from the model's counter, which the lock held by changeControl protects, so ids
        // are unique across all trees. A refused insertion returns kTreeRoot.
        item = model().nextTreeItem++;
        Impl::Node node;
        node.parent = parent;
        node.text = std::move(text);
        node.data = data;
        c.nodes.emplace(item, std::move(node));
        (parent == kTreeRoot ? c.topItems : c.nodes[parent].children).push_back(item);
        return true;
    });
    return item;
}

void Control::deleteAllTreeItems() {
    changeControl(*impl_, [](Impl& c) {
        if (c.data.kind != ControlKind::Tree) return false;
        c.nodes.clear();
        c.topItems.clear();
        c.selectedItem = kTreeRoot;
        return true;
    });
}

namespace {

template <typename Read, typename Value>
Value readNode(const Control::Impl& impl, TreeItem item, Read&& read, Value otherwise) {
    return readControl(impl, [&](const Control::Impl& c) {
        auto it = c.nodes.find(item);
        return c.data.kind == ControlKind::Tree && it != c.nodes.end() ? read(it->second) : otherwise;
    });
}

template <typename Field>
bool changeNode(Control::Impl& impl, TreeItem item, Field&& field) {
    // Two answers are kept apart: the caller learns whether the item exists, and the listeners
    // hear only of a value that changed.
    bool found = false;
    changeControl(impl, [&](Control::Impl& c) {
        auto it = c.nodes.find(item);
        if (c.data.kind != ControlKind::Tree || it == c.nodes.end()) return false;
        found = true;
        return field(it->second);
    });
    return found;
}

}  // namespace

TreeItem Control::rootItem() const {
    return readControl(*impl_, [](const Impl& c) {
        return c.data.kind == ControlKind::Tree && !c.topItems.empty() ? c.topItems.front() : kTreeRoot;
    });
}

TreeItem Control::childItem(TreeItem item) const {
    return readNode(*impl_, item, [](const Impl::Node& n) { return n.children.empty() ? kTreeRoot : n.children.front(); },
                    kTreeRoot);
}

TreeItem Control::nextSiblingItem(TreeItem item) const {
    return readControl(*impl_, [&](const Impl& c) {
        auto it = c.nodes.find(item);
        if (c.data.kind != ControlKind::Tree || it == c.nodes.end()) return kTreeRoot;
        // A top-level item has no parent node, so its siblings are in `topItems`.
        const auto& siblings = it->second.parent == kTreeRoot ? c.topItems : c.nodes.at(it->second.parent).children;
        auto at = std::find(siblings.begin(), siblings.end(), item);
        return at != siblings.end() && std::next(at) != siblings.end() ? *std::next(at) : kTreeRoot;
    });
}

TreeItem Control::parentItem(TreeItem item) const {
    return readNode(*impl_, item, [](const Impl::Node& n) { return n.parent; }, kTreeRoot);
}

std::wstring Control::treeItemText(TreeItem item) const {
    return readNode(*impl_, item, [](const Impl::Node& n) { return n.text; }, std::wstring());
}

bool Control::setTreeItemText(TreeItem item, std::wstring text) {
    return changeNode(*impl_, item, [&](Impl::Node& n) {
        if (n.text == text) return false;
        n.text = std::move(text);
        return true;
    });
}

std::uintptr_t Control::treeItemData(TreeItem item) const {
    return readNode(*impl_, item, [](const Impl::Node& n) { return n.data; }, std::uintptr_t{0});
}

bool Control::setTreeItemData(TreeItem item, std::uintptr_t data) {
    return changeNode(*impl_, item, [&](Impl::Node& n) { return std::exchange(n.data, data) != data; });
}

int Control::stateImage(TreeItem item) const {
    return readNode(*impl_, item, [](const Impl::Node& n) { return n.stateImage; }, 0);
}

bool Control::setStateImage(TreeItem item, int index) {
    return changeNode(*impl_, item, [&](Impl::Node& n) { return std::exchange(n.stateImage, index) != index; });
}

bool Control::setTreeItemBold(TreeItem item, bool bold) {
    return changeNode(*impl_, item, [&](Impl::Node& n) { return std::exchange(n.bold, bold) != bold; });
}

bool Control::expandTreeItem(TreeItem item, bool expand) {
    return changeNode(*impl_, item, [&](Impl::Node& n) { return std::exchange(n.expanded, expand) != expand; });
}

bool Control::selectTreeItem(TreeItem item) {
    bool ok = false;
    const bool changed = changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::Tree || (item != kTreeRoot && !c.nodes.contains(item))) return false;
        // kTreeRoot is accepted and clears the selection, although no node has that id.
        ok = true;
        return std::exchange(c.selectedItem, item) != item;
    });
    if (changed) (void)notifyPage(*impl_, kTreeSelectionChanged, item);
    return ok;
}

TreeItem Control::selectedTreeItem() const {
    return readControl(*impl_, [](const Impl& c) { return c.selectedItem; });
}

Control::Hit Control::lastHit() const {
    return readControl(*impl_, [](const Impl& c) { return c.lastHit; });
}

void Control::setImages(std::vector<Image> images) {
    changeControl(*impl_, [&](Impl& c) {
        // The pictures are not compared with the old ones, so each call counts as a change.
        c.data.images = std::move(images);
        return true;
    });
}

std::vector<Image> Control::images() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.images; });
}

void Control::setRange(int low, int high) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::Progress) return false;
        c.data.rangeMin = low;
        c.data.rangeMax = high;
        // The range may be given in reverse, but std::clamp needs its lower bound first. With 100
        // to 0 and position 150, the position becomes 100.
        c.data.position = std::clamp(c.data.position, std::min(low, high), std::max(low, high));
        return true;
    });
}

std::pair<int, int> Control::range() const {
    return readControl(*impl_, [](const Impl& c) { return std::make_pair(c.data.rangeMin, c.data.rangeMax); });
}

void Control::setPosition(int position) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::Progress) return false;
        // The bar keeps its position inside its range, as the system's bar does.
        position = std::clamp(position, std::min(c.data.rangeMin, c.data.rangeMax),
                              std::max(c.data.rangeMin, c.data.rangeMax));
        return std::exchange(c.data.position, position) != position;
    });
}

int Control::position() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.position; });
}

void Control::setRtf(std::string rtf) {
    changeControl(*impl_, [&](Impl& c) {
        if (c.data.kind != ControlKind::RichText) return false;
        c.data.rtf = std::move(rtf);
        return true;
    });
}

std::string Control::rtf() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.rtf; });
}

bool Control::navigate(std::wstring address) {
    if (impl_->data.kind != ControlKind::Browser) return false;
    // The page is asked first and may cancel, in which case neither the address nor the list of
    // navigations changes.
    if (notifyPage(*impl_, kBrowserBeforeNavigate, kTreeRoot, -1, 0, 0, address)->cancel) return false;
    changeControl(*impl_, [&](Impl& c) {
        // Copied here before the next statement moves the address away. Going to the same address
        // again adds another entry.
        c.data.navigations.push_back(address);
        c.data.address = std::move(address);
        return true;
    });
    return true;
}

std::wstring Control::address() const {
    return readControl(*impl_, [](const Impl& c) { return c.data.address; });
}

void Control::setTimer(std::uint32_t timerId, UiTime interval) {
    setTimerFor(impl_->data.handle, timerId, interval, impl_->owner->threadId());
}

bool Control::killTimer(std::uint32_t timerId) { return killTimerFor(impl_->data.handle, timerId); }

void Control::subclass(ControlHandler* handler) {
    Lock lock(model().mutex);
    impl_->handler = handler;
}

// ---- pages ---------------------------------------------------------------------------------

namespace {

std::uintptr_t commandParameter(int id, int code) {
    // Id 5 with code 1 gives 0x00010005. Cutting the id to 16 bits turns -1 into 0xFFFF, and
    // dispatch reads that back as -1 through a signed 16-bit cast.
    return static_cast<std::uintptr_t>(static_cast<std::uint16_t>(id)) |
           (static_cast<std::uintptr_t>(static_cast<std::uint16_t>(code)) << 16);
}

// Adds a control made from `t` to the page's window. Call with the model's lock held and the
// page's resources current.
Control* addControlLocked(Dialog& page, Dialog::Impl& d, const ControlTemplate& t) {
    Model& m = model();
    auto impl = std::make_unique<Control::Impl>();
    impl->owner = &page;
    ControlState& c = impl->data;
    c.id = t.id;
    c.handle = m.nextHandle++;
    c.className = t.className;
    // Plain means that the template named no special kind, so class and style decide.
    c.kind = t.kind == ControlKind::Plain ? kindOfClass(t.className, t.style) : t.kind;
    // `hidden` decides alone: the visible bit is set or cleared to match it, whatever the
    // template's style says.
    c.style = t.hidden ? (t.style & ~kStyleVisible) : (t.style | kStyleVisible);
    c.text = t.text;
    c.enabled = (t.style & kStyleDisabled) == 0;
    c.visible = !t.hidden;
    c.rect = t.rect;
    if (c.kind == ControlKind::Picture && t.imageId != 0) {
        c.image = (t.style & kStaticTypeMask) == kStaticIcon ? loadIconResource(t.imageId) : loadBitmapResource(t.imageId);
    }
    auto control = std::make_unique<Control>(std::move(impl));
    Control* made = control.get();
    // `c` is still valid after the move above: only the owning pointer moved, while the data
    // stayed where it is on the heap.
    m.windows[c.handle] = WindowRecord{&page, made, d.threadId};
    d.controls.push_back(std::move(control));
    return made;
}

// Makes the page's window on the calling thread from its template; false when there is no
// template or the window exists.
bool makeWindow(Dialog& page, bool modal) {
    Dialog::Impl& d = implOf(page);
    // Pictures named by the template are loaded while the controls are made, and must come from
    // the page's own library.
    ModuleStateScope scope(d.resources);
    // The template is read where it lies (the page's own, or its library's, which the page keeps
    // alive), not copied.
    const DialogTemplate* t = d.given ? &*d.given : nullptr;
    if (t == nullptr && d.resources) {
        const auto found = d.resources->dialogs.find(d.templateId);
        if (found != d.resources->dialogs.end()) t = &found->second;
    }
    if (t == nullptr) return false;
    ensureThreadMessageQueue();  // the window's messages come through the thread's queue
    Model& m = model();
    Lock lock(m.mutex);
    // One page object has at most one window. A page that is being destroyed is refused as well,
    // since destroyWindow still has to clear these fields.
    if (d.handle != 0 || d.destroying) return false;
    d.handle = m.nextHandle++;
    d.threadId = currentThreadId();
    d.caption = t->caption;
    d.style = t->style;
    d.left = t->rect.left;
    d.top = t->rect.top;
    d.width = t->rect.width;
    d.height = t->rect.height;
    d.font = t->font;
    d.hasClose = (t->style & kStyleSysMenu) != 0;
    d.closeEnabled = d.hasClose;
    d.modal = modal;
    d.modalEnded = false;
    d.result = 0;
    d.visible = modal || (t->style & kStyleVisible) != 0;
    // Only a visible page moves to the front; a hidden one gets its rank when show() is called.
    if (d.visible) d.activation = ++m.activations;
    m.windows[d.handle] = WindowRecord{&page, nullptr, d.threadId};
    m.pages.push_back(d.handle);
    // The page's handle and thread id have to be set by now, as each control's record copies the
    // thread id.
    for (const auto& control : t->controls) addControlLocked(page, d, control);
    // From here on activeLocked names this page for the thread, and the pages under it take no
    // input.
    if (modal) m.modalStacks[d.threadId].push_back(d.handle);
    return true;
}

// While a page handles a message, the current resources are those of the library that made it
// (as a library's window procedure switches to its module state), so the images, strings and
// templates it loads come from its own library whoever drives it. A page made without a
// library's resources leaves the caller's current.
class LibraryScope {
public:
    explicit LibraryScope(Dialog& page) {
        if (auto resources = implOf(page).resources) scope_.emplace(std::move(resources));
    }

private:
    std::optional<ModuleStateScope> scope_;
};

// Tells the listeners that the page shows (the first time also enables readyForInput).
void announceShown(Dialog::Impl& d) {
    {
        Lock lock(model().mutex);
        d.everShown = true;
    }
    emitModelEvent(ModelEvent::Kind::WindowShown, d.handle);
}

}  // namespace

Dialog::Dialog(std::uint32_t templateId) : impl_(std::make_unique<Impl>()) {
    impl_->templateId = templateId;
    // Remembers the resources current at construction, so the template is looked up there even if
    // another library's are current when the window is made.
    impl_->resources = currentResources();
}

Dialog::Dialog(DialogTemplate dialogTemplate) : impl_(std::make_unique<Impl>()) {
    // The id is read before the template is moved from. Such a page has no library resources of
    // its own.
    impl_->templateId = dialogTemplate.id;
    impl_->given = std::move(dialogTemplate);
}

// By now the derived part of the object is gone, so this runs Dialog's empty onDestroy. A class
// that needs its own onDestroy has to have its window destroyed earlier.
Dialog::~Dialog() { (void)destroyWindow(); }

std::uint32_t Dialog::templateId() const { return impl_->templateId; }

void Dialog::setName(std::wstring name) {
    Lock lock(model().mutex);
    impl_->name = std::move(name);
}

std::wstring Dialog::name() const {
    Lock lock(model().mutex);
    return impl_->name;
}

bool Dialog::create() {
    if (!makeWindow(*this, false)) return false;
    emitModelEvent(ModelEvent::Kind::WindowCreated, impl_->handle);
    {
        const LibraryScope module(*this);
        (void)onInitDialog();
    }
    // Asked after onInitDialog, which may have shown or hidden the page.
    if (visible()) announceShown(*impl_);
    return true;
}

int Dialog::doModal() {
    // -1 stands for a window that could not be made, and also for a loop ended by the quit
    // message.
    if (!makeWindow(*this, true)) return -1;
    const WindowHandle handle = impl_->handle;
    emitModelEvent(ModelEvent::Kind::WindowCreated, handle);
    {
        const LibraryScope module(*this);
        (void)onInitDialog();
    }
    emitModelEvent(ModelEvent::Kind::ModalStarted, handle);
    announceShown(*impl_);
    bool quit = false;
    for (;;) {
        {
            Lock lock(model().mutex);
            // Looked at before each wait, so an endDialog inside onInitDialog ends the loop
            // without taking a message. The handle is compared too, in case a handler destroyed
            // the window and made a new one.
            if (impl_->modalEnded || impl_->handle != handle) break;
        }
        ThreadMessage message;
        if (getThreadMessage(message) == 0) {
            quit = true;
            break;
        }
        if (isModelMessage(message)) {
            dispatchModelMessage(message);
        } else if (isKeyboard(message.message)) {
            (void)routeKeyboardMessage(message);  // the innermost modal page is the active one
        } else if (const ThreadHandler* handler = threadHandler(); handler != nullptr && *handler) {
            (*handler)(message);
        }
    }
    // The outer loop must still see the quit message, as after the system's modal loops.
    if (quit) (void)postThreadMessage(currentThreadId(), kQuitMessage);
    int result = -1;
    {
        Lock lock(model().mutex);
        // Read before destroyWindow, so an endDialog called from onDestroy no longer changes the
        // answer. A window destroyed without endDialog leaves the 0 set by makeWindow.
        if (!quit) result = impl_->result;
    }
    (void)destroyWindow();
    // Comes after WindowDestroyed and uses the handle kept from the start, since the page's own is
    // 0 by now.
    emitModelEvent(ModelEvent::Kind::ModalEnded, handle);
    return result;
}

void Dialog::endDialog(int result) {
    std::uint32_t wake = 0;
    {
        Lock lock(model().mutex);
        impl_->result = result;
        // A modeless page only stores the result: its window stays until someone destroys it.
        if (!impl_->modal || impl_->handle == 0) return;
        impl_->modalEnded = true;
        // Another thread's loop may be asleep in getThreadMessage and would not see the flag. On
        // the page's own thread the loop looks again as soon as the running handler returns.
        if (impl_->threadId != currentThreadId()) wake = impl_->threadId;
    }
    if (wake != 0) (void)postWork(wake, [] {});  // the loop looks at its flag after each message
}

bool Dialog::destroyWindow() {
    Model& m = model();
    {
        Lock lock(m.mutex);
        // A call from inside onDestroy, or on a page without a window, ends here.
        if (impl_->handle == 0 || impl_->destroying) return false;
        impl_->destroying = true;
    }
    // Runs before anything is taken apart and without the lock, so the page can still read its
    // controls.
    onDestroy();
    WindowHandle handle = 0;
    std::vector<WindowHandle> handles;
    std::vector<std::unique_ptr<Control>> controls;
    {
        Lock lock(m.mutex);
        handle = impl_->handle;
        handles.push_back(handle);
        for (const auto& control : impl_->controls) handles.push_back(control->handle());
        // From here on, work already queued for these handles finds nothing and is dropped.
        for (WindowHandle each : handles) m.windows.erase(each);
        std::erase(m.pages, handle);
        auto stack = m.modalStacks.find(impl_->threadId);
        if (stack != m.modalStacks.end()) {
            std::erase(stack->second, handle);
            if (stack->second.empty()) m.modalStacks.erase(stack);
        }
        // Taken out under the lock but destroyed after it. Pointers handed out by item(),
        // children() and createControl() are dead from then on.
        controls = std::move(impl_->controls);
        impl_->controls.clear();
        impl_->handle = 0;
        impl_->visible = false;
        impl_->focus = -1;
        impl_->modalEnded = true;
        impl_->destroying = false;
    }
    // Done after the model's lock is released, so Timers::mutex is not taken inside it.
    killTimersOf(handles);
    controls.clear();
    emitModelEvent(ModelEvent::Kind::WindowDestroyed, handle);
    return true;
}

bool Dialog::isWindow() const {
    Lock lock(model().mutex);
    return impl_->handle != 0;
}

WindowHandle Dialog::handle() const {
    Lock lock(model().mutex);
    return impl_->handle;
}

bool Dialog::isModal() const {
    Lock lock(model().mutex);
    return impl_->modal && impl_->handle != 0;
}

std::uint32_t Dialog::threadId() const {
    Lock lock(model().mutex);
    return impl_->threadId;
}

WindowState Dialog::state() const {
    Lock lock(model().mutex);
    WindowState s;
    // Without a window the snapshot is an empty one.
    if (impl_->handle == 0) return s;
    s.handle = impl_->handle;
    s.name = impl_->name;
    s.templateId = impl_->templateId;
    s.caption = impl_->caption;
    s.visible = impl_->visible;
    s.modal = impl_->modal;
    s.hasCloseCommand = impl_->hasClose;
    // Close counts as enabled only while the command is there, whatever the other flag says.
    s.closeEnabled = impl_->hasClose && impl_->closeEnabled;
    s.threadId = impl_->threadId;
    s.focus = impl_->focus;
    s.left = impl_->left;
    s.top = impl_->top;
    s.width = impl_->width;
    s.height = impl_->height;
    s.font = impl_->font;
    for (const auto& control : impl_->controls) s.controls.push_back(snapshotLocked(ModelAccess::impl(*control)));
    return s;
}

void Dialog::show(bool visible) {
    bool changed = false;
    {
        Model& m = model();
        Lock lock(m.mutex);
        if (impl_->handle == 0) return;
        changed = impl_->visible != visible;
        impl_->visible = visible;
        // Showing a visible page again still brings it to the front, but without an event.
        if (visible) impl_->activation = ++m.activations;
    }
    if (!changed) return;
    if (visible) {
        announceShown(*impl_);
    } else {
        emitModelEvent(ModelEvent::Kind::WindowHidden, impl_->handle);
    }
}

bool Dialog::visible() const {
    Lock lock(model().mutex);
    return impl_->visible;
}

void Dialog::setForeground() {
    {
        Model& m = model();
        Lock lock(m.mutex);
        // A hidden page cannot come to the front; it has to be shown first.
        if (impl_->handle == 0 || !impl_->visible) return;
        impl_->activation = ++m.activations;
    }
    emitModelEvent(ModelEvent::Kind::WindowChanged, impl_->handle);
}

void Dialog::moveWindow(int left, int top) {
    {
        Lock lock(model().mutex);
        if (impl_->handle == 0 || (impl_->left == left && impl_->top == top)) return;
        impl_->left = left;
        impl_->top = top;
    }
    emitModelEvent(ModelEvent::Kind::WindowChanged, impl_->handle);
}

std::pair<int, int> Dialog::windowPosition() const {
    Lock lock(model().mutex);
    return {impl_->left, impl_->top};
}

void Dialog::setCaption(std::wstring caption) {
    {
        Lock lock(model().mutex);
        if (impl_->caption == caption) return;
        impl_->caption = std::move(caption);
    }
    emitModelEvent(ModelEvent::Kind::WindowChanged, impl_->handle);
}

std::wstring Dialog::caption() const {
    Lock lock(model().mutex);
    return impl_->caption;
}

Control* Dialog::item(int id) const {
    Lock lock(model().mutex);
    for (const auto& control : impl_->controls) {
        // The page keeps ownership, and the pointer is good until the window is destroyed. With a
        // repeated id of -1 the first control is returned.
        if (control->id() == id) return control.get();
    }
    return nullptr;
}

std::vector<Control*> Dialog::children() const {
    Lock lock(model().mutex);
    std::vector<Control*> out;
    for (const auto& control : impl_->controls) out.push_back(control.get());
    return out;
}

Control* Dialog::createControl(const ControlTemplate& control) {
    Control* made = nullptr;
    {
        Lock lock(model().mutex);
        if (impl_->handle == 0) return nullptr;
        // -1 marks controls that nobody looks up, so many may share it; any other id must be new
        // on the page.
        if (control.id != -1) {
            for (const auto& each : impl_->controls) {
                if (each->id() == control.id) return nullptr;
            }
        }
        // The control's picture comes from the page's library, whoever calls this.
        ModuleStateScope scope(impl_->resources);
        made = addControlLocked(*this, *impl_, control);
    }
    emitModelEvent(ModelEvent::Kind::ControlChanged, impl_->handle, control.id);
    return made;
}

bool Dialog::setFocus(int controlId) {
    {
        Lock lock(model().mutex);
        if (impl_->handle == 0) return false;
        auto it = std::find_if(impl_->controls.begin(), impl_->controls.end(),
                               [&](const auto& control) { return control->id() == controlId; });
        if (it == impl_->controls.end()) return false;
        // Moving the focus to where it is already succeeds without an event.
        if (std::exchange(impl_->focus, controlId) == controlId) return true;
    }
    emitModelEvent(ModelEvent::Kind::WindowChanged, impl_->handle);
    return true;
}

int Dialog::focus() const {
    Lock lock(model().mutex);
    return impl_->focus;
}

bool Dialog::hasCloseCommand() const {
    Lock lock(model().mutex);
    return impl_->hasClose;
}

void Dialog::removeCloseCommand() {
    {
        Lock lock(model().mutex);
        if (!impl_->hasClose) return;
        impl_->hasClose = false;
    }
    emitModelEvent(ModelEvent::Kind::WindowChanged, impl_->handle);
}

void Dialog::enableCloseCommand(bool enabled) {
    {
        Lock lock(model().mutex);
        if (impl_->closeEnabled == enabled) return;
        impl_->closeEnabled = enabled;
    }
    emitModelEvent(ModelEvent::Kind::WindowChanged, impl_->handle);
}

bool Dialog::closeCommandEnabled() const {
    Lock lock(model().mutex);
    return impl_->hasClose && impl_->closeEnabled;
}

void Dialog::setTimer(std::uint32_t timerId, UiTime interval) {
    setTimerFor(handle(), timerId, interval, threadId());
}

bool Dialog::killTimer(std::uint32_t timerId) { return killTimerFor(handle(), timerId); }

bool Dialog::postMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                         std::shared_ptr<void> payload) {
    return postWindowMessage(handle(), message, wParam, lParam, std::move(payload));
}

bool Dialog::preTranslateMessage(const ThreadMessage& message) {
    // Acts on the key going down only; the up and character messages pass on to the page's other
    // handling.
    if (message.message != kMessageKeyDown) return false;
    if (message.wParam == kKeyEscape) {
        (void)onCommand(kIdCancel, kButtonClicked);
        return true;
    }
    if (message.wParam == kKeyReturn) {
        // Return presses the first enabled and visible default button. Without one it stands for
        // OK, even if the page has no such button.
        int command = kIdOk;
        {
            Lock lock(model().mutex);
            for (const auto& control : impl_->controls) {
                const ControlState& c = ModelAccess::impl(*control).data;
                if (isButton(c) && buttonType(c) == kButtonDefaultPush && c.enabled && c.visible) {
                    command = c.id;
                    break;
                }
            }
        }
        (void)onCommand(command, kButtonClicked);
        return true;
    }
    return false;
}

bool Dialog::userClick(int controlId) {
    std::wstring why;
    return ModelAccess::userClick(*this, controlId, {}, why);
}

bool Dialog::userSysCommand(std::uint32_t command) {
    std::wstring why;
    return ModelAccess::userSysCommand(*this, command, {}, why);
}

bool Dialog::userMove(int left, int top) {
    std::wstring why;
    return ModelAccess::userMove(*this, left, top, {}, why);
}

void Dialog::readyForInput() {
    {
        Lock lock(model().mutex);
        // The page counts as ready only after it has been announced as shown, so a call from
        // onInitDialog of a new page says nothing.
        if (impl_->handle == 0 || !impl_->everShown) return;
    }
    emitModelEvent(ModelEvent::Kind::ReadyForInput, impl_->handle);
}

const std::shared_ptr<void>& Dialog::currentPayload() {
    // Handed out between messages, so the reference is always valid. During a message it refers to
    // the payload in hand and must not be kept beyond it.
    static const std::shared_ptr<void> none;
    return t_payload != nullptr ? *t_payload : none;
}

bool Dialog::onInitDialog() { return true; }

bool Dialog::onCommand(int id, int /*code*/) {
    // OK and Cancel end up in endDialog through onOK and onCancel, which a page may override.
    // False tells the caller that the command was not handled.
    if (id == kIdOk) {
        onOK();
        return true;
    }
    if (id == kIdCancel) {
        onCancel();
        return true;
    }
    return false;
}

bool Dialog::onNotify(Notification& /*notification*/) { return false; }

void Dialog::onTimer(std::uint32_t /*timerId*/) {}

void Dialog::onSysCommand(std::uint32_t command) {
    // Close takes the same way as the Cancel button, so a page that overrides onCancel sees both.
    if (command == kSysCommandClose && closeCommandEnabled()) (void)onCommand(kIdCancel, kButtonClicked);
}

void Dialog::onOK() { endDialog(kIdOk); }

void Dialog::onCancel() { endDialog(kIdCancel); }

void Dialog::onDestroy() {}

bool Dialog::onMessage(std::uint32_t, std::uintptr_t, std::intptr_t, const std::shared_ptr<void>&) { return false; }

// ---- dispatch and the user's input ---------------------------------------------------------

Dialog* ModelAccess::page(WindowHandle window) {
    Model& m = model();
    Lock lock(m.mutex);
    auto it = m.windows.find(window);
    return it == m.windows.end() ? nullptr : it->second.page;
}

void ModelAccess::dispatch(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                           const std::shared_ptr<void>& payload, bool queued) {
    Model& m = model();
    Dialog* page = nullptr;
    Control* control = nullptr;
    auto find = [&] {
        Lock lock(m.mutex);
        auto it = m.windows.find(window);
        // Handlers run on the window's own thread only: a call from any other thread, or for a
        // window that is gone, does nothing.
        if (it == m.windows.end() || it->second.threadId != currentThreadId()) return false;
        page = it->second.page;
        control = it->second.control;
        return true;
    };
    if (!find()) return;
    // Makes the payload current for the whole call, including preTranslateMessage.
    PayloadScope scope(payload);
    const LibraryScope module(*page);
    if (queued) {
        // Messages queued for a control pass its page first as well; true means the page has dealt
        // with them.
        if (page->preTranslateMessage(ThreadMessage{message, wParam, lParam})) return;
        if (!find()) return;  // the page went while it looked at the message
    }
    // A control's messages, its timers included, go to its handler and not to the page; without a
    // handler they are dropped.
    if (control != nullptr) {
        ControlHandler* handler = nullptr;
        {
            Lock lock(m.mutex);
            handler = ModelAccess::impl(*control).handler;
        }
        if (handler != nullptr) (void)handler->onControlMessage(*control, message, wParam, lParam);
        return;
    }
    switch (message) {
        case kMessageTimer: page->onTimer(static_cast<std::uint32_t>(wParam)); break;
        // The signed 16-bit casts undo the packing, so an id of -1 sent as 0xFFFF arrives as -1
        // again.
        case kMessageCommand:
            (void)page->onCommand(static_cast<std::int16_t>(wParam & 0xFFFF), static_cast<std::int16_t>((wParam >> 16) & 0xFFFF));
            break;
        case kMessageSysCommand: page->onSysCommand(static_cast<std::uint32_t>(wParam)); break;
        case kMessageClose: (void)page->onCommand(kIdCancel, kButtonClicked); break;
        case kMessageNotify:
            // The page gets the sender's own object, not a copy, so a cancel set here is seen by
            // notifyPage's caller.
            if (auto notification = std::static_pointer_cast<Notification>(payload)) (void)page->onNotify(*notification);
            break;
        default: (void)page->onMessage(message, wParam, lParam, payload); break;
    }
}

namespace {

// The control the user aims at, when a person could reach it: the page has its window on
// this thread, is visible and active, and the control exists, shows and is enabled.
Control* reachable(Dialog& page, int controlId, ControlState& state, std::wstring& why) {
    Model& m = model();
    Lock lock(m.mutex);
    Dialog::Impl& d = implOf(page);
    if (d.handle == 0) {
        why = L"the page has no window";
        return nullptr;
    }
    if (d.threadId != currentThreadId()) {
        why = L"not on the page's thread";
        return nullptr;
    }
    if (!d.visible) {
        why = L"the page is hidden";
        return nullptr;
    }
    // Also refuses a page under a modal one of the same thread, as the innermost modal page is the
    // active one.
    if (activeLocked(m, d.threadId) != d.handle) {
        why = L"another page is in front of it";
        return nullptr;
    }
    for (const auto& control : d.controls) {
        if (control->id() != controlId) continue;
        // `state` is a copy from this moment; what the caller or a handler changes later does not
        // show in it.
        state = snapshotLocked(ModelAccess::impl(*control));
        if (!state.visible) {
            why = L"control " + std::to_wstring(controlId) + L" is hidden";
            return nullptr;
        }
        if (!state.enabled) {
            why = L"control " + std::to_wstring(controlId) + L" is disabled";
            return nullptr;
        }
        return control.get();
    }
    why = L"the page has no control " + std::to_wstring(controlId);
    return nullptr;
}

void accept(const Accepted& accepted) {
    if (accepted) accepted();
}

// Unchecks the other automatic radio buttons of the group that holds `chosen` (a group runs
// from a control with the group style to the next one).
void uncheckGroupOf(Dialog& page, Control* chosen) {
    std::vector<Control*> children = page.children();
    auto at = std::find(children.begin(), children.end(), chosen);
    if (at == children.end()) return;
    auto first = at;
    while (first != children.begin() && ((*first)->style() & kStyleGroup) == 0) --first;
    // With R1 (group), R2, R3 and X (group), choosing R2 walks back to R1, clears R1 and R3 and
    // stops at X. The first control is exempt from the stop, because it may carry the group style
    // itself.
    for (auto it = first; it != children.end(); ++it) {
        if (it != first && ((*it)->style() & kStyleGroup) != 0) break;
        if (*it == chosen || (*it)->className() != L"Button") continue;
        if (((*it)->style() & kButtonTypeMask) == kButtonAutoRadio) (*it)->setCheck(0);
    }
}

// The control's handler first, else the page's command.
void sendClick(Dialog& page, Control& control, int code) {
    ControlHandler* handler = nullptr;
    {
        Lock lock(model().mutex);
        handler = ModelAccess::impl(control).handler;
    }
    // A handler that answers true has used up the click, and the page hears nothing of it.
    if (handler != nullptr && handler->onControlMessage(control, kMessageCommand, static_cast<std::uintptr_t>(code), 0)) {
        return;
    }
    ModelAccess::dispatch(page.handle(), kMessageCommand, commandParameter(control.id(), code), 0, {});
}

}  // namespace

bool ModelAccess::userClick(Dialog& page, int controlId, const Accepted& accepted, std::wstring& why) {
    ControlState state;
    Control* control = reachable(page, controlId, state, why);
    if (control == nullptr) return false;
    if (isButton(state)) {
        switch (buttonType(state)) {
            case kButtonGroupBox: why = L"a group box takes no click"; return false;
            // Toggles between 0 and 1; any other state becomes 1.
            case kButtonAutoCheckBox: control->setCheck(state.check == 1 ? 0 : 1); break;
            // Runs 0, 1, 2 and back to 0 with each click.
            case kButtonAuto3State: control->setCheck((state.check + 1) % 3); break;
            case kButtonAutoRadio:
                control->setCheck(1);
                uncheckGroupOf(page, control);
                break;
            default: break;
        }
        // The check mark has changed by now, so the page's handler reads the new state. The caller
        // is told first, because that handler may open a modal page and return late.
        accept(accepted);
        sendClick(page, *control, kButtonClicked);
        return true;
    }
    if (state.className == L"Static") {
        bool subclassed = false;
        {
            Lock lock(model().mutex);
            subclassed = ModelAccess::impl(*control).handler != nullptr;
        }
        // A plain static text ignores clicks; it takes one as a link, with the notify style or
        // with a handler of its own.
        if (state.kind != ControlKind::Link && (state.style & kStaticNotify) == 0 && !subclassed) {
            why = L"control " + std::to_wstring(controlId) + L" is a static text";
            return false;
        }
        accept(accepted);
        sendClick(page, *control, kButtonClicked);
        return true;
    }
    accept(accepted);  // a click on an edit or a list only puts the focus there
    return true;
}

bool ModelAccess::userCheck(Dialog& page, int controlId, int state, const Accepted& accepted, std::wstring& why) {
    ControlState current;
    if (reachable(page, controlId, current, why) == nullptr) return false;
    if (!isButton(current)) {
        why = L"control " + std::to_wstring(controlId) + L" is not a button";
        return false;
    }
    const std::uint32_t type = buttonType(current);
    // Clicking a radio button can only turn it on, so a wish for any other state is refused before
    // anything is clicked.
    if ((type == kButtonRadio || type == kButtonAutoRadio) && state != 1) {
        why = L"a radio button is only checked by a click";
        return false;
    }
    bool first = true;
    // Three clicks pass through every state of a three-state box: from 1 to 0 takes two, by way of
    // 2. A button that does not follow the clicks ends the loop with its state unchanged and is
    // reported below.
    for (int clicks = 0; clicks < 3 && current.check != state; ++clicks) {
        // The caller is told of one action, however many clicks it takes.
        if (!userClick(page, controlId, first ? accepted : Accepted{}, why)) return false;
        first = false;
        if (reachable(page, controlId, current, why) == nullptr) return current.check == state;
    }
    if (first) accept(accepted);  // already as wanted: nothing to click
    if (current.check != state) {
        why = L"control " + std::to_wstring(controlId) + L" stays at " + std::to_wstring(current.check);
        return false;
    }
    return true;
}

bool ModelAccess::userType(Dialog& page, int controlId, std::wstring text, const Accepted& accepted, std::wstring& why) {
    ControlState state;
    Control* control = reachable(page, controlId, state, why);
    if (control == nullptr) return false;
    // The low two style bits hold the combo's type; the drop-down list has no field to type in.
    const bool editable = state.className == L"Edit" || state.kind == ControlKind::RichText ||
                          (state.kind == ControlKind::Combo && (state.style & 0x3) != kComboDropDownList);
    if (!editable || (state.style & kEditReadOnly) != 0) {
        why = L"control " + std::to_wstring(controlId) + L" takes no typing";
        return false;
    }
    if (state.className == L"Edit" && (state.style & kEditNumber) != 0) {
        // The field refuses each character that is not a digit; when none is left, the text
        // it holds stays (the refused characters never replaced the selection).
        const bool typedSomething = !text.empty();
        // "a1b2" becomes "12" and "abc" is refused. A text that was empty from the start passes
        // and clears the field.
        std::erase_if(text, [](wchar_t c) { return c < L'0' || c > L'9'; });
        if (typedSomething && text.empty()) {
            why = L"control " + std::to_wstring(controlId) + L" takes only digits";
            return false;
        }
    }
    accept(accepted);
    // The typed text replaces the whole content; for an edit this also sends the page its change
    // message.
    control->setText(std::move(text));
    return true;
}

bool ModelAccess::userSelect(Dialog& page, int controlId, int index, const std::wstring* text,
                             const Accepted& accepted, std::wstring& why) {
    ControlState state;
    Control* control = reachable(page, controlId, state, why);
    if (control == nullptr) return false;
    if (!isList(state)) {
        why = L"control " + std::to_wstring(controlId) + L" is not a list";
        return false;
    }
    // A given text takes the place of the index; when it is not found, the index is -1 and the
    // range check below refuses it.
    if (text != nullptr) index = control->findStringExact(*text);
    if (!inRange(state.items, index)) {
        why = text != nullptr ? L"no item \"" + *text + L"\" in control " + std::to_wstring(controlId)
                              : L"no item " + std::to_wstring(index) + L" in control " + std::to_wstring(controlId);
        return false;
    }
    accept(accepted);
    (void)control->setCurSel(index);
    // Sent even when the item was selected already. A list box tells its page only with the notify
    // style, a combo always does.
    if (state.kind == ControlKind::Combo || (state.style & kListNotify) != 0) {
        sendClick(page, *control, kListSelectionChange);
    }
    return true;
}

bool ModelAccess::userCheckItem(Dialog& page, int controlId, int index, bool checked, const Accepted& accepted,
                                std::wstring& why) {
    ControlState state;
    Control* control = reachable(page, controlId, state, why);
    if (control == nullptr) return false;
    if (state.kind != ControlKind::CheckList) {
        why = L"control " + std::to_wstring(controlId) + L" is not a check list";
        return false;
    }
    if (!inRange(state.items, index)) {
        why = L"no item " + std::to_wstring(index) + L" in control " + std::to_wstring(controlId);
        return false;
    }
    if (!state.items[static_cast<std::size_t>(index)].enabled) {
        why = L"item " + std::to_wstring(index) + L" of control " + std::to_wstring(controlId) + L" is disabled";
        return false;
    }
    accept(accepted);
    const int want = checked ? 1 : 0;
    // An item that already has the wanted mark sends no check message, but it may still become
    // selected below.
    if (state.items[static_cast<std::size_t>(index)].check != want) {
        (void)control->setItemCheck(index, want);
        sendClick(page, *control, kCheckListCheckChange);
    }
    // The click also selects the item.
    if (state.selection != index) {
        (void)control->setCurSel(index);
        if ((state.style & kListNotify) != 0) sendClick(page, *control, kListSelectionChange);
    }
    return true;
}

bool ModelAccess::userTree(Dialog& page, int controlId, std::wstring_view path, TreeInput input, std::uint32_t key,
                           const Accepted& accepted, std::wstring& why) {
    ControlState state;
    Control* control = reachable(page, controlId, state, why);
    if (control == nullptr) return false;
    if (state.kind != ControlKind::Tree) {
        why = L"control " + std::to_wstring(controlId) + L" is not a tree";
        return false;
    }
    // The item: texts from the top level down, joined by backslashes.
    TreeItem item = kTreeRoot;
    std::wstring_view rest = path;
    for (;;) {
        const auto cut = rest.find(L'\\');
        // For "A\B" the first round looks for "A" under the root and the second for "B" under A.
        // After the last backslash `cut` is npos, so substr takes all that is left.
        const std::wstring_view text = rest.substr(0, cut);
        TreeItem found = kTreeRoot;
        for (const auto& each : state.tree) {
            // Texts are compared exactly, case included, and the first of several equal siblings
            // wins.
            if (each.parent == item && each.text == text) {
                found = each.item;
                break;
            }
        }
        if (found == kTreeRoot) {
            why = L"no tree item \"" + std::wstring(path) + L"\" in control " + std::to_wstring(controlId);
            return false;
        }
        item = found;
        if (cut == std::wstring_view::npos) break;
        rest = rest.substr(cut + 1);
    }
    accept(accepted);
    if (input != TreeInput::Key) {
        {
            // Stored before the notifications, so that a page asking for lastHit in its handler
            // finds this click. The key branch below leaves the last hit alone.
            Lock lock(model().mutex);
            ModelAccess::impl(*control).lastHit =
                Control::Hit{item, -1, input == TreeInput::StateIcon ? kHitOnItemStateIcon : kHitOnItemLabel};
        }
        (void)control->selectTreeItem(item);
        (void)notifyPage(ModelAccess::impl(*control), kNotifyClick, item, -1,
                         input == TreeInput::StateIcon ? kHitOnItemStateIcon : kHitOnItemLabel);
        return true;
    }
    (void)control->selectTreeItem(item);
    (void)notifyPage(ModelAccess::impl(*control), kTreeKeyDown, item, -1, 0, key);
    return true;
}

bool ModelAccess::userRow(Dialog& page, int controlId, int row, const Accepted& accepted, std::wstring& why) {
    ControlState state;
    Control* control = reachable(page, controlId, state, why);
    if (control == nullptr) return false;
    if (state.kind != ControlKind::ListView || !inRange(state.items, row)) {
        why = L"no row " + std::to_wstring(row) + L" in control " + std::to_wstring(controlId);
        return false;
    }
    accept(accepted);
    {
        Lock lock(model().mutex);
        // Set before the page is notified, as for a tree, so its handlers can ask which row was
        // hit.
        ModelAccess::impl(*control).lastHit = Control::Hit{kTreeRoot, row, kHitOnItemLabel};
    }
    (void)control->selectRow(row);
    // The order a page sees is: the row changed (if it did), then the mark, then the click.
    control->setSelectionMark(row);
    (void)notifyPage(ModelAccess::impl(*control), kNotifyClick, kTreeRoot, row, kHitOnItemLabel);
    return true;
}

bool ModelAccess::userLink(Dialog& page, int controlId, std::wstring address, const Accepted& accepted,
                           std::wstring& why) {
    ControlState state;
    Control* control = reachable(page, controlId, state, why);
    if (control == nullptr) return false;
    if (state.kind != ControlKind::Browser) {
        why = L"control " + std::to_wstring(controlId) + L" is not a browser";
        return false;
    }
    accept(accepted);
    (void)control->navigate(std::move(address));
    // The click was carried out even if the page cancelled the navigation, so the answer is true
    // either way.
    return true;
}

namespace {

// Whether the user can reach the page itself (its system menu, its frame): a visible window of
// the calling thread with no other page in front of it. The model's lock is held.
bool pageTakesInputLocked(Model& m, const Dialog::Impl& d, std::wstring& why) {
    if (d.handle == 0 || d.threadId != currentThreadId() || !d.visible) {
        why = L"the page has no visible window on this thread";
        return false;
    }
    // A visible page still takes no input while a modal page of its thread, or one activated
    // later, is in front of it.
    if (activeLocked(m, d.threadId) != d.handle) {
        why = L"another page is in front of it";
        return false;
    }
    return true;
}

}  // namespace

bool ModelAccess::userMove(Dialog& page, int left, int top, const Accepted& accepted, std::wstring& why) {
    {
        Model& m = model();
        Lock lock(m.mutex);
        if (!pageTakesInputLocked(m, implOf(page), why)) return false;
    }
    // The lock was released at the end of the block above, as both the caller's function and the
    // listeners of the move run without it.
    accept(accepted);
    page.moveWindow(left, top);
    return true;
}

bool ModelAccess::userSysCommand(Dialog& page, std::uint32_t command, const Accepted& accepted, std::wstring& why) {
    {
        Model& m = model();
        Lock lock(m.mutex);
        Dialog::Impl& d = implOf(page);
        if (!pageTakesInputLocked(m, d, why)) return false;
        // Only Close can be missing or greyed here; other commands go to the page unchecked. The
        // two reasons are told apart for the user.
        if (command == kSysCommandClose && !(d.hasClose && d.closeEnabled)) {
            why = d.hasClose ? L"Close is greyed" : L"the page has no Close";
            return false;
        }
    }
    accept(accepted);
    // Sent straight to onSysCommand, not queued, so the page has handled the command when this
    // returns.
    ModelAccess::dispatch(page.handle(), kMessageSysCommand, command, 0, {});
    return true;
}

}  // namespace platform::ui
