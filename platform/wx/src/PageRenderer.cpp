// PageRenderer.cpp — the renderer's thread (the toolkit's application and event loop), the
// mirror of the model's pages, and the entry points the platform library loads.
//
// Invariants:
//   1. Every toolkit call happens on the renderer thread. Other threads reach it only through
//      CallAfter (queued to the toolkit's loop); the model listener only marks work to do.
//   2. The renderer thread never waits for a page's thread: snapshots are copies taken under
//      the model's lock, and input is queued (UserInput.h). A page busy with long work leaves
//      the windows free to repaint.
//   3. `requested` counts the changes seen by the listener, `drawn` the last count a flush
//      finished with; a flush takes the count before it reads the snapshots, so every change
//      counted before drawn was set is on screen.
#include <platform/wx/PageRenderer.h>

#include "BoxDialogs.h"
#include "PageWindow.h"

#include <platform/Renderer.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace platform::ui::wx {
namespace {

// The marks of a checked radio button and check box, as the toolkit's theme draws them from SVG
// files: the theme parses and renders the file again for every button and every state it passes
// through (checked, focused window, window in the back), which made it the costliest part of
// showing a page. The dot drawn as a gradient in the widget's own colour costs nothing to load;
// the tick from the icon theme is rendered once and kept by the icon theme's cache.
constexpr const char* kThemeOverrides =
    "radio:checked { -gtk-icon-source: radial-gradient(circle closest-side, currentColor 45%, transparent 60%); }"
    "check:checked { -gtk-icon-source: -gtk-icontheme('object-select-symbolic'); }";

// Installs kThemeOverrides above the theme for every window of the display (the toolkit's CSS
// entry points are looked up at run time, as the rest of this library reaches GTK).
void lightenTheme() {
    using NewProvider = void* (*)();
    using LoadData = int (*)(void*, const char*, long, void**);
    using DefaultScreen = void* (*)();
    using AddProvider = void (*)(void*, void*, unsigned);
    using Unref = void (*)(void*);
    auto newProvider = reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    auto loadData = reinterpret_cast<LoadData>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    auto defaultScreen = reinterpret_cast<DefaultScreen>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
    auto addProvider = reinterpret_cast<AddProvider>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider_for_screen"));
    auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    if (newProvider == nullptr || loadData == nullptr || defaultScreen == nullptr || addProvider == nullptr ||
        unref == nullptr) {
        return;
    }
    void* screen = defaultScreen();
    if (screen == nullptr) return;
    void* provider = newProvider();
    void* error = nullptr;
    constexpr unsigned kApplicationPriority = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
    if (loadData(provider, kThemeOverrides, -1, &error) != 0) {
        addProvider(screen, provider, kApplicationPriority);
    } else if (auto freeError = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_error_free")); freeError != nullptr) {
        freeError(error);  // a theme that cannot read the override keeps its own dot
    }
    unref(provider);
}

class RendererApp final : public wxApp {
public:
    bool OnInit() override {
        SetExitOnFrameDelete(false);  // the renderer ends when it is stopped, not with its last window
        wxInitAllImageHandlers();
        lightenTheme();
        return true;
    }
};

// The toolkit's assertions are our faults to read in standard error, never a box that waits.
void reportAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message) {
    std::fprintf(stderr, "[renderer] toolkit assertion %s at %s:%d (%s): %s\n", condition.utf8_str().data(),
                 file.utf8_str().data(), line, function.utf8_str().data(), message.utf8_str().data());
}

struct Renderer {
    // A program that ends without stopping the renderer leaves its thread to the process's end.
    ~Renderer() {
        if (thread.joinable()) thread.detach();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool running = false;
    bool failed = false;
    std::string failure;
    int listener = 0;
    // Invariant 3.
    std::uint64_t requested = 0;
    std::uint64_t drawn = 0;
    bool flushQueued = false;
    // Renderer thread only.
    std::map<WindowHandle, PageWindow*> pages;
    std::map<WindowHandle, bool> shownBefore;      // whether the page was on screen at the last flush
    WindowHandle front = 0;                        // the page raised last (the model's active page)
    wxDialog* openDialog = nullptr;                // the box or folder browser open now
    std::map<std::wstring, int> showings;          // per page label: how often it came on screen
    int screenshots = 0;
    std::vector<std::unique_ptr<wxTimer>> timers;  // pending screenshots
    std::unique_ptr<wxTimer> endTimer;             // ending the loop once modal loops have returned
};

Renderer& renderer() {
    static Renderer instance;
    return instance;
}

void flush();

// Renderer thread: where a drawn tree item's state icon lies on the screen.
std::optional<ScreenRect> stateIconRect(PageWindow& window, int controlId, const std::wstring& itemPath) {
    auto* tree = dynamic_cast<wxTreeCtrl*>(window.controlWindow(controlId));
    if (tree == nullptr) return std::nullopt;
    const wxTreeItemId item = window.treeItem(controlId, itemPath);
    wxRect label;
    if (!item.IsOk() || !tree->IsVisible(item) || !tree->GetBoundingRect(item, label, true)) return std::nullopt;
    // The state icon lies left of the label; its size is the state images'.
    int width = 16, height = 16;
    if (wxImageList* images = tree->GetStateImageList()) images->GetSize(0, width, height);
    const wxPoint origin = tree->ClientToScreen(wxPoint(label.x - width - 2, label.y + (label.height - height) / 2));
    return ScreenRect{origin.x, origin.y, width, height};
}

std::wstring labelOf(const WindowState& page) {
    return page.name.empty() ? std::to_wstring(page.templateId) : page.name;
}

// The file and folder that a run's diagnostics name (ZAVREL_RENDERER_LAYOUT,
// ZAVREL_RENDERER_SCREENSHOTS); empty when unset.
std::filesystem::path diagnosticsPath(const char* variable) {
    const char* value = std::getenv(variable);
    return value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
}

// Renderer thread: where every drawn page and control lies on the screen, one line each, for a
// walk that drives a run's windows from outside the process (written whole, then renamed).
void writeLayout(const std::vector<WindowState>& now) {
    const std::filesystem::path file = diagnosticsPath("ZAVREL_RENDERER_LAYOUT");
    if (file.empty()) return;
    std::string text;
    auto line = [&](const std::wstring& label, const std::string& rest) {
        text += wxString(label).utf8_string() + "\t" + rest + "\n";
    };
    // A box or browser open now is in front of every page; its buttons are "<name>:<index>".
    if (wxDialog* dialog = renderer().openDialog) {
        const std::wstring name = dialog->GetName().ToStdWstring();
        line(L"front", wxString(name).utf8_string());
        for (wxWindow* child : dialog->GetChildren()) {
            const wxString childName = child->GetName();
            long index = 0;
            if (!childName.StartsWith(wxString(name) + ":") || !childName.AfterFirst(':').ToLong(&index)) continue;
            const wxRect r = child->GetScreenRect();
            line(name, wxString::Format("control\t%ld\t%d\t%d\t%d\t%d\t1\t%d", index, r.x, r.y, r.width, r.height,
                                        child->IsEnabled() ? 1 : 0)
                           .utf8_string());
        }
    } else if (auto front = windowState(activeWindow(0))) {
        line(L"front", wxString(labelOf(*front)).utf8_string());
    }
    for (const auto& page : now) {
        auto found = renderer().pages.find(page.handle);
        if (!page.visible || found == renderer().pages.end()) continue;
        const wxRect frame = found->second->GetScreenRect();
        line(labelOf(page), wxString::Format("page\t%d\t%d\t%d\t%d", frame.x, frame.y, frame.width, frame.height).utf8_string());
        for (const auto& control : page.controls) {
            wxWindow* widget = found->second->controlWindow(control.id);
            if (widget == nullptr || control.id == -1) continue;
            const wxRect r = widget->GetScreenRect();
            line(labelOf(page), wxString::Format("control\t%d\t%d\t%d\t%d\t%d\t%d\t%d", control.id, r.x, r.y, r.width,
                                                 r.height, control.visible ? 1 : 0, control.enabled ? 1 : 0)
                                    .utf8_string());
            // What a static text shows (a page's titles, a progress window's task); never an
            // edit's text, so nothing a person typed, and no password, reaches the file.
            if (control.className == L"Static" && !control.text.empty()) {
                std::wstring shown = control.text;
                for (auto& c : shown) {
                    if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
                }
                line(labelOf(page), "text\t" + std::to_string(control.id) + "\t" + wxString(shown).utf8_string());
            }
            // The picture a picture static shows: its size and where it came from.
            if (control.kind == ControlKind::Picture && control.image.loaded) {
                line(labelOf(page), wxString::Format("picture\t%d\t%d\t%d\t", control.id, control.image.width,
                                                     control.image.height)
                                            .utf8_string() +
                                        wxString(control.image.source).utf8_string());
            }
            for (const auto& item : control.tree) {
                const std::wstring path = PageWindow::treePath(control.tree, item.item);
                if (auto icon = stateIconRect(*found->second, control.id, path)) {
                    line(labelOf(page), "stateicon\t" + std::to_string(control.id) + "\t" + wxString(path).utf8_string() +
                                            wxString::Format("\t%d\t%d\t%d\t%d", icon->x, icon->y, icon->width, icon->height)
                                                .utf8_string());
                }
            }
        }
    }
    const std::filesystem::path partial = file.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::error_code ignored;
    std::filesystem::rename(partial, file, ignored);
}

// Renderer thread: a picture of each page as it comes on screen, once it has painted
// ("<n>-<page>-<showing>.png" in the screenshots folder).
void scheduleScreenshot(const WindowState& page) {
    const std::filesystem::path folder = diagnosticsPath("ZAVREL_RENDERER_SCREENSHOTS");
    if (folder.empty()) return;
    Renderer& r = renderer();
    const int showing = ++r.showings[labelOf(page)];
    std::wstring name = labelOf(page);
    for (auto& c : name) {
        if (c == L'/' || c == L'\\' || c == L' ') c = L'_';
    }
    const std::filesystem::path file =
        folder / (wxString::Format("%02d-", ++r.screenshots).ToStdWstring() + name + L"-" + std::to_wstring(showing) + L".png");
    auto timer = std::make_unique<wxTimer>();
    const WindowHandle handle = page.handle;
    timer->Bind(wxEVT_TIMER, [handle, file](wxTimerEvent&) {
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        if (!saveScreenshot(handle, file)) std::fprintf(stderr, "[renderer] no screenshot of %s\n", file.string().c_str());
    });
    timer->StartOnce(250);
    r.timers.push_back(std::move(timer));
}

// Any thread: the pages are to be drawn again.
void requestFlush() {
    Renderer& r = renderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.running) return;
    ++r.requested;
    if (r.flushQueued) return;
    r.flushQueued = true;
    wxTheApp->CallAfter([] { flush(); });
}

void inputCarriedOut(WindowHandle page, WindowHandle typedControl) {
    if (typedControl != 0) {
        Renderer& r = renderer();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.running) return;
        wxTheApp->CallAfter([page, typedControl] {
            auto found = renderer().pages.find(page);
            if (found != renderer().pages.end()) found->second->typingCarriedOut(typedControl);
        });
    }
    requestFlush();
}

// Renderer thread: every page of the model on screen as its snapshot says (invariant 3).
void flush() {
    Renderer& r = renderer();
    std::uint64_t upTo = 0;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.flushQueued = false;
        upTo = r.requested;
    }
    const std::vector<WindowState> now = windows();
    std::vector<WindowHandle> gone;
    for (const auto& [handle, window] : r.pages) {
        if (std::none_of(now.begin(), now.end(), [&](const WindowState& s) { return s.handle == handle; })) {
            gone.push_back(handle);
        }
    }
    for (WindowHandle handle : gone) {
        r.pages[handle]->Destroy();
        r.pages.erase(handle);
    }
    for (const auto& page : now) {
        auto found = r.pages.find(page.handle);
        if (found == r.pages.end()) {
            r.pages[page.handle] = new PageWindow(page, inputCarriedOut);
        } else {
            found->second->update(page);
        }
    }
    // The windows are painted before the flush counts as drawn.
    for (const auto& [handle, window] : r.pages) {
        if (window->IsShown()) window->Update();
    }
    // The page that takes the input is the one on top, as the system keeps its active window.
    const WindowHandle active = activeWindow(0);
    if (active != r.front) {
        auto found = r.pages.find(active);
        if (found != r.pages.end() && found->second->IsShown()) {
            found->second->Raise();
            r.front = active;
        }
    }
    for (const auto& page : now) {
        bool& before = r.shownBefore[page.handle];
        if (page.visible && !before) scheduleScreenshot(page);
        before = page.visible;
    }
    for (WindowHandle handle : gone) r.shownBefore.erase(handle);
    writeLayout(now);
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.drawn = std::max(r.drawn, upTo);
    }
    r.changed.notify_all();
}

// Renderer thread: ends the toolkit's loop. The toolkit ends only the innermost loop, so a box or
// browser still open (nobody answered it before the run ended) is closed first, without a choice,
// and the loop is ended once its modal loops have returned.
void endLoop() {
    bool closed = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal()) {
            dialog->EndModal(-1);
            closed = true;
        }
    }
    if (closed || wxEventLoopBase::GetActive() != wxTheApp->GetMainLoop()) {
        // Tried again from a timer: a call queued now would run before the modal loops return.
        Renderer& r = renderer();
        if (!r.endTimer) {
            r.endTimer = std::make_unique<wxTimer>();
            r.endTimer->Bind(wxEVT_TIMER, [](wxTimerEvent&) { endLoop(); });
        }
        r.endTimer->StartOnce(5);
        return;
    }
    wxTheApp->ExitMainLoop();
}

void runLoop(std::promise<void> ready) {
    Renderer& r = renderer();
    wxApp::SetInstance(new RendererApp);
    int argc = 1;
    char name[] = "zavrel";
    char* argv[] = {name, nullptr};
    wxSetAssertHandler(reportAssertion);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.failed = true;
            r.failure = "the display cannot be opened";
        }
        wxEntryCleanup();
        ready.set_value();
        return;
    }
    wxLog::SetActiveTarget(new wxLogStderr);
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.running = true;
    }
    setBoxPresenter(makeBoxPresenter());
    r.listener = addModelListener([](const ModelEvent&) { requestFlush(); });
    ready.set_value();
    requestFlush();  // the pages that exist already
    wxTheApp->OnRun();
    removeModelListener(r.listener);
    setBoxPresenter(nullptr);
    r.timers.clear();
    r.endTimer.reset();
    for (auto& [handle, window] : r.pages) window->Destroy();
    r.pages.clear();
    wxTheApp->ProcessIdle();  // windows destroyed with Destroy go at idle time
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace

void setOpenDialog(wxDialog* dialog) {
    renderer().openDialog = dialog;
    requestFlush();
}

bool start(std::string* error) {
    Renderer& r = renderer();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.running) return true;
        if (r.thread.joinable()) {
            if (error != nullptr) *error = "the renderer is stopping";
            return false;
        }
        r.failed = false;
    }
    if (!hasDisplay()) {
        if (error != nullptr) *error = kNoDisplayMessage;
        return false;
    }
    std::promise<void> ready;
    auto started = ready.get_future();
    r.thread = std::thread(runLoop, std::move(ready));
    started.wait();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.failed) {
        r.thread.join();
        if (error != nullptr) *error = r.failure;
        return false;
    }
    return true;
}

void stop() {
    Renderer& r = renderer();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.running) return;
        r.running = false;
        wxTheApp->CallAfter([] { endLoop(); });
    }
    r.thread.join();
    r.changed.notify_all();
}

bool running() {
    Renderer& r = renderer();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.running;
}

bool waitUntilDrawn(std::chrono::milliseconds timeout) {
    Renderer& r = renderer();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.running) return false;
    // Changes told before this call have been counted; one more flush covers the rest.
    const std::uint64_t target = ++r.requested;
    if (!r.flushQueued) {
        r.flushQueued = true;
        wxTheApp->CallAfter([] { flush(); });
    }
    return r.changed.wait_for(lock, timeout, [&] { return !r.running || r.drawn >= target; }) && r.running;
}

bool runOnRendererThread(const std::function<void()>& work, std::chrono::milliseconds timeout) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    {
        Renderer& r = renderer();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.running) return false;
        if (std::this_thread::get_id() == r.thread.get_id()) {
            work();
            return true;
        }
        wxTheApp->CallAfter([work, done] {
            work();
            done->set_value();
        });
    }
    return finished.wait_for(timeout) == std::future_status::ready;
}

namespace {

ScreenRect toScreenRect(const wxRect& r) { return ScreenRect{r.x, r.y, r.width, r.height}; }

// Renderer thread: the drawn page, or null.
PageWindow* pageWindow(WindowHandle page) {
    auto found = renderer().pages.find(page);
    return found == renderer().pages.end() ? nullptr : found->second;
}

}  // namespace

std::optional<ScreenRect> screenRect(WindowHandle page, int controlId) {
    std::optional<ScreenRect> out;
    (void)runOnRendererThread([&] {
        PageWindow* window = pageWindow(page);
        if (window == nullptr || !window->IsShown()) return;
        wxWindow* target = controlId == -1 ? window : window->controlWindow(controlId);
        if (target != nullptr) out = toScreenRect(target->GetScreenRect());
    });
    return out;
}

std::optional<ScreenRect> treeStateIconRect(WindowHandle page, int controlId, const std::wstring& itemPath) {
    std::optional<ScreenRect> out;
    (void)runOnRendererThread([&] {
        if (PageWindow* window = pageWindow(page)) out = stateIconRect(*window, controlId, itemPath);
    });
    return out;
}

std::optional<ScreenRect> dialogControlRect(const std::string& name) {
    std::optional<ScreenRect> out;
    (void)runOnRendererThread([&] {
        wxWindow* found = wxWindow::FindWindowByName(wxString::FromUTF8(name));
        if (found != nullptr && found->IsShownOnScreen()) out = toScreenRect(found->GetScreenRect());
    });
    return out;
}

bool saveScreenshot(WindowHandle page, const std::filesystem::path& pngFile) {
    bool saved = false;
    (void)runOnRendererThread([&] {
        PageWindow* window = pageWindow(page);
        if (window == nullptr || !window->IsShown()) return;
        window->Raise();
        window->Update();
        // The window's own pixels, read from its toolkit window (GDK), not what the screen shows
        // at its place: another window over it does not end up in its picture.
        using GetWindow = void* (*)(void*);
        using FromWindow = void* (*)(void*, int, int, int, int);
        using Save = int (*)(void*, const char*, const char*, void**, ...);
        using Unref = void (*)(void*);
        auto getWindow = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        auto fromWindow = reinterpret_cast<FromWindow>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_get_from_window"));
        auto save = reinterpret_cast<Save>(dlsym(RTLD_DEFAULT, "gdk_pixbuf_save"));
        auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
        void* gdkWindow = getWindow != nullptr ? getWindow(window->GetHandle()) : nullptr;
        if (gdkWindow == nullptr || fromWindow == nullptr || save == nullptr || unref == nullptr) return;
        const wxSize size = window->GetSize();
        void* pixbuf = fromWindow(gdkWindow, 0, 0, size.x, size.y);
        if (pixbuf == nullptr) return;
        void* error = nullptr;
        saved = save(pixbuf, pngFile.c_str(), "png", &error, nullptr) != 0;
        unref(pixbuf);
    });
    return saved;
}

}  // namespace platform::ui::wx

extern "C" int ZavrelRendererStart(char* error, std::size_t errorSize) {
    try {
        std::string reason;
        if (platform::ui::wx::start(&reason)) return 0;
        if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", reason.c_str());
    } catch (const std::exception& e) {
        if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "the renderer failed: %s", e.what());
    }
    return 1;
}

extern "C" void ZavrelRendererStop() {
    try {
        platform::ui::wx::stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[renderer] stopping failed: %s\n", e.what());
    }
}

extern "C" int ZavrelRendererRunning() { return platform::ui::wx::running() ? 1 : 0; }
