// BoxDialogs.h — message boxes and the folder browser as the renderer's dialogs.
#pragma once

#include <platform/Renderer.h>

#include <memory>

namespace platform::ui::wx {

/// The presenter the renderer attaches while it runs (platform/Renderer.h): each box or browser
/// is a modal dialog on the renderer thread; the asking thread waits for the person's answer.
std::shared_ptr<BoxPresenter> makeBoxPresenter();

}  // namespace platform::ui::wx
