// Renderer.cpp — the display choice, the presenter of boxes, and loading the renderer library.
#include <platform/ModuleFolder.h>
#include <platform/Renderer.h>
#include <platform/ScriptedUser.h>
#include <platform/SharedLibrary.h>

#include <cstdlib>
#include <mutex>

namespace platform::ui {
namespace {

// A variable that is set but empty counts as not set, so an empty DISPLAY does not select the
// drawn display.
bool variableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

struct PresenterSlot {
    std::mutex mutex;
    std::shared_ptr<BoxPresenter> presenter;
};

// Made on first use, so code that runs during static initialisation can already set or fetch a
// presenter.
PresenterSlot& presenterSlot() {
    static PresenterSlot slot;
    return slot;
}

// The renderer library's entry points (extern "C", see platform/wx/PageRenderer.h).
using StartEntry = int (*)(char* error, std::size_t errorSize);
using StopEntry = void (*)();
using RunningEntry = int (*)();

// The three pointers are stored together after all of them were found, so a non-null start means
// that stop and running are there too. The mutex also covers the calls through them.
struct RendererLibrary {
    std::mutex mutex;
    StartEntry start = nullptr;
    StopEntry stop = nullptr;
    RunningEntry running = nullptr;
};

RendererLibrary& rendererLibrary() {
    static RendererLibrary instance;
    return instance;
}

}  // namespace

bool hasDisplay() { return variableSet("DISPLAY") || variableSet("WAYLAND_DISPLAY"); }

bool hasUiScript() { return variableSet(kUiScriptVariable) || variableSet("ZAVREL_HEADLESS_PAGES_SCRIPT"); }

// The order decides when several apply: silent beats everything, and a real display beats a
// script. With both DISPLAY and a script variable set, the pages are drawn.
DisplayChoice chooseDisplay(bool silent) {
    if (silent) return DisplayChoice::Silent;
    if (hasDisplay()) return DisplayChoice::Drawn;
    return hasUiScript() ? DisplayChoice::Scripted : DisplayChoice::NoDisplay;
}

void setBoxPresenter(std::shared_ptr<BoxPresenter> presenter) {
    PresenterSlot& slot = presenterSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.presenter = std::move(presenter);
}

// The caller gets its own reference, so a presenter replaced by setBoxPresenter in the meantime
// lives until the caller is done with it.
std::shared_ptr<BoxPresenter> boxPresenter() {
    PresenterSlot& slot = presenterSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.presenter;
}

bool startRenderer(std::string* error) {
    RendererLibrary& r = rendererLibrary();
    std::lock_guard<std::mutex> lock(r.mutex);
    // The library is looked for once it is needed and until it loads: a failed attempt leaves
    // start null, so the next call tries again, while a later call after success goes straight to
    // r.start.
    if (r.start == nullptr) {
        // The address of this very function identifies the module whose folder is searched.
        const std::filesystem::path folder = moduleFolderOf(reinterpret_cast<const void*>(&startRenderer));
        std::uint32_t code = 0;
        SharedLibrary library = SharedLibrary::loadFromHostFolder(folder, L"zavrel_platform_wx.dll", code);
        if (!library.loaded()) {
            if (error != nullptr) {
                *error = "the renderer library libzavrel_platform_wx.so cannot be loaded from " + folder.string() +
                         " (error " + std::to_string(code) + ")";
            }
            return false;
        }
        auto start = reinterpret_cast<StartEntry>(library.findFunction("ZavrelRendererStart", code));
        auto stop = reinterpret_cast<StopEntry>(library.findFunction("ZavrelRendererStop", code));
        auto running = reinterpret_cast<RunningEntry>(library.findFunction("ZavrelRendererRunning", code));
        if (start == nullptr || stop == nullptr || running == nullptr) {
            if (error != nullptr) *error = "the renderer library lacks its entry points";
            return false;
        }
        // The toolkit cannot be unloaded once it opened a display: the library stays for the process.
        library.keepLoaded();
        r.start = start;
        r.stop = stop;
        r.running = running;
    }
    char reason[512] = {};
    // Zero means started. Any other result leaves its text in reason, which is zeroed beforehand
    // so that it reads as an empty string if nothing was written.
    if (r.start(reason, sizeof reason) != 0) {
        if (error != nullptr) *error = reason;
        return false;
    }
    return true;
}

void stopRenderer() {
    RendererLibrary& r = rendererLibrary();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Without a loaded library there is nothing to stop. The entry points remain stored, so
    // startRenderer can be called again afterwards.
    if (r.stop != nullptr) r.stop();
}

bool rendererRunning() {
    RendererLibrary& r = rendererLibrary();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.running != nullptr && r.running() != 0;
}

}  // namespace platform::ui
