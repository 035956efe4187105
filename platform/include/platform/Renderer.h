// Renderer.h — whether a run's pages are drawn, and the renderer that draws them.
//
// The pages are always the page model's (PageModel.h); a renderer only mirrors them on screen
// and hands a person's input back as UserInput.h describes. It lives in its own library
// ("libzavrel_platform_wx.so", wxWidgets over GTK) beside the platform library, loaded only by a
// run that draws, so nothing that does not draw needs a display or the toolkit.
//
// The choice at start (chooseDisplay): a silent run draws nothing; otherwise a display
// ("DISPLAY" or "WAYLAND_DISPLAY" set) draws the pages, and a script named by ZAVREL_UI_SCRIPT
// (ScriptedUser.h) drives them as it does without one; with neither a display nor a script an
// interactive run cannot go on (kNoDisplayMessage), since nobody could answer its pages.
//
// While a renderer is attached, message boxes (MessageBox.h) and folder browsers
// (FolderBrowser.h) that no script answers are asked through its BoxPresenter, on the calling
// thread, which waits for the person's answer; their standard-error lines stay as they are.
#pragma once

#include <platform/MessageBox.h>
#include <platform/PlatformExport.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

/// How a run meets its user.
enum class DisplayChoice {
    Silent,     ///< a silent run: nothing drawn, nothing asked
    Drawn,      ///< pages drawn on the display (a script, when named, drives them as well)
    Scripted,   ///< no display: the script drives the page model
    NoDisplay,  ///< interactive, with neither a display nor a script: the run must stop
};

/// What an interactive run without display or script prints before it stops (non-zero exit).
inline constexpr const char* kNoDisplayMessage = "no display: run with -q and a response file, or set DISPLAY";

/// True when "DISPLAY" or "WAYLAND_DISPLAY" names a display (set and not empty).
PLATFORM_API bool hasDisplay();
/// True when ZAVREL_UI_SCRIPT (or its older name ZAVREL_HEADLESS_PAGES_SCRIPT) names a script.
PLATFORM_API bool hasUiScript();
/// The choice for a run that is silent or not, from the environment (see the file's head).
PLATFORM_API DisplayChoice chooseDisplay(bool silent);

/// What a renderer shows besides the pages. Both calls run on the asking thread and return the
/// person's answer; they may be called from any thread but the renderer's own.
class PLATFORM_API BoxPresenter {
public:
    virtual ~BoxPresenter() = default;
    /// A message box: the pressed button's index, -1 when it was closed without a choice.
    virtual int askBox(const std::string& captionUtf8, const std::string& textUtf8, MessageBoxIcon icon,
                       const std::vector<std::string>& buttonsUtf8, int defaultButton) = 0;
    /// A folder browser: the chosen folder (a Windows path), nothing when cancelled.
    virtual std::optional<std::wstring> browseForFolder(const std::wstring& title, const std::wstring& startFolder,
                                                        std::uint32_t flags) = 0;
};

/// Attaches (null detaches) the presenter of boxes and folder browsers.
PLATFORM_API void setBoxPresenter(std::shared_ptr<BoxPresenter> presenter);
/// The attached presenter, or null.
PLATFORM_API std::shared_ptr<BoxPresenter> boxPresenter();

/// Loads the renderer library from the platform library's own folder and starts it: its thread
/// opens the display and from then on draws every page of the model. False, with the reason in
/// `error`, when the library cannot be loaded or the display cannot be opened. Starting twice
/// does nothing more.
[[nodiscard]] PLATFORM_API bool startRenderer(std::string* error = nullptr);
/// Closes the renderer's windows and ends its thread (the library stays loaded: a toolkit is
/// made once per process). Nothing when none runs.
PLATFORM_API void stopRenderer();
/// True while a renderer draws.
PLATFORM_API bool rendererRunning();

}  // namespace platform::ui
