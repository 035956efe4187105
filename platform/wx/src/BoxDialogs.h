// BoxDialogs.h — message boxes and the folder browser as the renderer's dialogs.
#pragma once

#include <platform/Renderer.h>

#include <memory>

class wxDialog;

namespace platform::ui::wx {

/// The presenter the renderer attaches while it runs (platform/Renderer.h): each box or browser
/// is a modal dialog on the renderer thread; the asking thread waits for the person's answer.
std::shared_ptr<BoxPresenter> makeBoxPresenter();

/// Renderer thread: the box or browser now open (null when none), for the layout a driver from
/// outside the process reads (PageRenderer.cpp).
void setOpenDialog(wxDialog* dialog);

}  // namespace platform::ui::wx
