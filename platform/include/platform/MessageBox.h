// MessageBox.h — message boxes owned by the desktop window.
//
// No renderer is attached on this platform: a box is written to standard error as its
// caption and text and returns at once as if the user had pressed OK, so an unattended
// run can never hang on a box.
#pragma once

#include <string_view>

namespace platform {

enum class MessageBoxIcon { None, Error, Warning, Information };

/// Shows a box with an OK button; texts are UTF-8 and shown literally.
void showMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxIcon icon);

}  // namespace platform
