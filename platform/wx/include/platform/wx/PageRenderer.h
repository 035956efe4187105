// PageRenderer.h — the renderer of the page model (platform/PageModel.h) over wxWidgets: every
// page becomes a real top-level window on the renderer's own thread, laid out from its
// template's rectangles (dialog units scaled by the font), and a person's clicks, typing, keys
// and close box become the page model's user input (platform/UserInput.h).
//
// One source of truth: the windows only mirror the model. Each model change marks the pages to
// be drawn again on the renderer thread; a person's input is queued to the page's own thread and
// never waited for, so a page busy with its work never stops the windows from repainting.
//
// The engine loads this library only when it draws (platform/Renderer.h, startRenderer); tests
// link it and use the calls below. Widgets carry names a test can find: a page's frame
// "page:<handle>", a control "control:<id>", a message box "box" with buttons "box:<index>", the
// folder browser "folders" with its field "folders:path".
#pragma once

#include <platform/PageModel.h>
#include <platform/wx/PlatformWxExport.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::ui::wx {

/// Opens the display and starts the renderer's thread (once; later calls do nothing). False,
/// with the reason, when the display cannot be opened.
[[nodiscard]] PLATFORM_WX_API bool start(std::string* error = nullptr);
/// Closes every window and ends the thread.
PLATFORM_WX_API void stop();
PLATFORM_WX_API bool running();

/// Waits until every model change made before the call is drawn (the windows made, updated and
/// painted). False on time-out or when the renderer does not run.
PLATFORM_WX_API bool waitUntilDrawn(std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Runs `work` on the renderer thread and waits for it; false on time-out or when not running.
PLATFORM_WX_API bool runOnRendererThread(const std::function<void()>& work,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// A rectangle on the screen, in pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int centerX() const { return x + width / 2; }
    int centerY() const { return y + height / 2; }
};

/// Where a drawn page (controlId -1) or one of its controls lies on the screen.
PLATFORM_WX_API std::optional<ScreenRect> screenRect(WindowHandle page, int controlId = -1);
/// Where a tree item's state icon lies on the screen (the text path as UserInput names it).
PLATFORM_WX_API std::optional<ScreenRect> treeStateIconRect(WindowHandle page, int controlId, const std::wstring& itemPath);
/// Where the message box's button `index` (or the folder browser's field, index -1) lies.
PLATFORM_WX_API std::optional<ScreenRect> dialogControlRect(const std::string& name);

/// Writes what the screen shows of the page's window as a PNG file.
PLATFORM_WX_API bool saveScreenshot(WindowHandle page, const std::filesystem::path& pngFile);

}  // namespace platform::ui::wx

// The entry points the platform library looks up when it loads the renderer (Renderer.h).
extern "C" {
/// 0 when the renderer runs; else non-zero with the reason in `error`.
PLATFORM_WX_API int ZavrelRendererStart(char* error, std::size_t errorSize);
PLATFORM_WX_API void ZavrelRendererStop();
PLATFORM_WX_API int ZavrelRendererRunning();
}
